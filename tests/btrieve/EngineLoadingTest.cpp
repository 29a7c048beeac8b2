// Loading the engine: a missing library answers 20 everywhere and is tried
// again on the next call; BTRCALL stands in for a missing BTRCALL32; a
// library without either entry counts as missing.
#include <gtest/gtest.h>

#include <functional>

#include "btrieve/BtrieveFile.h"
#include "btrieve/EngineLibrary.h"
#include "tests/btrieve/FakeEngineFixture.h"

namespace {

using kvx::BtrieveFile;
using kvx::test::useEngine;

class EngineLoading : public kvx::test::FakeEngineTest {};

// Each operation, including the static create, must answer 20 with no engine loaded. Each case
// carries a name so a failing entry point shows up in the message.
TEST_F(EngineLoading, MissingLibraryGivesTwentyFromEveryOperation) {
    useEngine("/nonexistent/libbtrcalls.so");
    BtrieveFile file;
    unsigned char key[256] = {};
    unsigned char record[256] = {};
    unsigned char statBuffer[BtrieveFile::kStatBufferSize] = {};
    // percent starts at a known value so the end of the test can tell whether findPercentage wrote
    // to it while failing.
    float percent = 42.0f;
    file.setDataLength(sizeof(record));

    struct Case {
        const char* name;
        std::function<std::uint16_t()> run;
    } cases[] = {
        {"open", [&] { return file.open("x.dat"); }},
        {"close", [&] { return file.close(); }},
        {"insert", [&] { return file.insert(record, 0); }},
        {"update", [&] { return file.update(record, 0); }},
        {"deleteRecord", [&] { return file.deleteRecord(0); }},
        {"getEqual", [&] { return file.getEqual(key, record, 0); }},
        {"getFirst", [&] { return file.getFirst(key, record, 0); }},
        {"getLast", [&] { return file.getLast(key, record, 0); }},
        {"stepFirst", [&] { return file.stepFirst(key, record); }},
        {"stepNext", [&] { return file.stepNext(key, record); }},
        {"getDirect", [&] { return file.getDirect(1, key, record, -1); }},
        {"stat", [&] { return file.stat(statBuffer); }},
        {"setOwner", [&] { return file.setOwner("own", 0); }},
        {"clearOwner", [&] { return file.clearOwner(); }},
        {"createIndex", [&] { return file.createIndex(key, 1); }},
        {"dropIndex", [&] { return file.dropIndex(0); }},
        {"findPercentage", [&] { return file.findPercentage(percent, key, 0); }},
        {"create", [&] { return BtrieveFile::create(record, 32, "x.dat", true); }},
    };
    // create is static and has no position block, so only the instance calls are checked against
    // file.status(). After the loop, status() still holds 20 from the last instance call.
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), 20) << c.name;
        if (std::string(c.name) != "create") {
            EXPECT_EQ(file.status(), 20) << c.name;
        }
    }
    // Even after every failure, the object reports no position, no flags and not open. calls() of
    // 0 shows that no call reached the fake library set up by the fixture.
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.status(), 20);
    EXPECT_EQ(file.fileFlags(), 0);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FLOAT_EQ(percent, 42.0f) << "percent is left alone on failure";
    EXPECT_STREQ(kvx::statusText(file.status()).c_str(), "20: MKDE Inactive");
    EXPECT_EQ(calls(), 0);
}

// The first open fails and leaves the loader with nothing loaded. The variable is then set without
// resetEngine, so the second open succeeds only if a failed load is tried again on the next call.
TEST_F(EngineLoading, NextCallTriesAgainOnceTheLibraryAppears) {
    useEngine("/nonexistent/libbtrcalls.so");
    BtrieveFile file;
    EXPECT_EQ(file.open("a.dat"), 20);
    EXPECT_FALSE(kvx::engineLoaded());
    // The library becomes available without a reset: the loader must look again.
    setenv("KVX_ENGINE", KVX_FAKE_ENGINE, 1);
    EXPECT_EQ(file.open("a.dat"), 0);
    EXPECT_TRUE(kvx::engineLoaded());
    // lastEntry 32 shows the fake was reached through BTRCALL32, the entry preferred when both
    // exist.
    EXPECT_EQ(fake_->lastEntry, 32);
}

// This library exports only BTRCALL. It is a separate library with its own state, so the test
// opens its own handle to reach that state; fake_ points at the other build.
TEST_F(EngineLoading, UsesBtrcallWhenBtrcall32IsMissing) {
    useEngine(KVX_FAKE_ENGINE_OLD_ENTRY);
    void* old = dlopen(KVX_FAKE_ENGINE_OLD_ENTRY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(old, nullptr);
    auto* oldState = reinterpret_cast<FakeEngineStateFunction>(dlsym(old, "fakeEngineState"))();
    // Reset so the check below counts only this test's calls into the old-entry library.
    oldState->callCount = 0;
    BtrieveFile file;
    EXPECT_EQ(file.open("a.dat"), 0);
    // lastEntry 16 means the call went through BTRCALL.
    EXPECT_EQ(oldState->lastEntry, 16);
    EXPECT_GE(oldState->callCount, 1);
    file.close();
    // The loader's entry into this library is forgotten before the test's own handle is closed.
    useEngine(nullptr);
    dlclose(old);
}

// The build with neither entry still loads as a file, but it must count as missing: 20 and
// engineLoaded() false.
TEST_F(EngineLoading, LibraryWithoutEntryCountsAsMissing) {
    useEngine(KVX_FAKE_ENGINE_NO_ENTRY);
    BtrieveFile file;
    EXPECT_EQ(file.open("a.dat"), 20);
    EXPECT_FALSE(kvx::engineLoaded());
}

TEST_F(EngineLoading, WithoutTheVariableLoadsTheLibraryBesideTheExecutable) {
    // The build directory holds the test and, once built, the real engine.
    useEngine(nullptr);
    BtrieveFile file;
    unsigned char statBuffer[BtrieveFile::kStatBufferSize];
    // stat on a block that was never opened; the real engine answers 3, while a missing engine
    // would give 20.
    const std::uint16_t status = file.stat(statBuffer);
#ifndef KVX_HAVE_ENGINE
    // Only builds without the engine may skip here; with KVX_HAVE_ENGINE, the assertion below must
    // hold.
    if (!kvx::engineLoaded()) GTEST_SKIP() << "the engine is not part of this build";
#endif
    ASSERT_TRUE(kvx::engineLoaded());
    EXPECT_EQ(status, 3) << "the engine answers 'File Not Open' for a fresh block";
    EXPECT_EQ(calls(), 0) << "the fake must not have been used";
}

}  // namespace
