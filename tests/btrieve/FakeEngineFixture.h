// Test fixture that points the engine loader at the scripted fake engine.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "btrieve/EngineLibrary.h"
#include "btrieve/LockWaitUi.h"
#include "tests/btrieve/FakeEngine.h"
#include "tests/btrieve/RecordingLockWait.h"

namespace kvx::test {

// Makes the loader load `path` on the next call (the variable set, the entry
// forgotten); nullptr puts back the normal search.
inline void useEngine(const char* path) {
    if (path)
        setenv("KVX_ENGINE", path, 1);
    else
        unsetenv("KVX_ENGINE");
    resetEngine();
}

class FakeEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Our own handle keeps the library (and its recorded calls) loaded
        // across the loader's resets.
        handle_ = dlopen(KVX_FAKE_ENGINE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto get = reinterpret_cast<FakeEngineStateFunction>(dlsym(handle_, "fakeEngineState"));
        ASSERT_NE(get, nullptr);
        fake_ = get();
        std::memset(fake_, 0, sizeof(*fake_));
        useEngine(KVX_FAKE_ENGINE);
    }
    void TearDown() override {
        setLockWaitUi(nullptr);
        useEngine(nullptr);
        if (handle_) dlclose(handle_);
    }

    // Appends a reply: status, then optional bytes for the data buffer and a
    // new data length.
    void reply(int status, std::vector<unsigned char> out = {}, int newDataLength = -1) {
        FakeReply& r = fake_->replies[fake_->replyCount++];
        std::memset(&r, 0, sizeof(r));
        r.status = status;
        r.outBytes = static_cast<int>(out.size());
        if (!out.empty()) std::memcpy(r.out, out.data(), out.size());
        r.newDataLength = newDataLength;
    }
    const FakeCall& call(int i) const { return fake_->calls[i]; }
    int calls() const { return fake_->callCount; }

    void* handle_ = nullptr;
    FakeEngineState* fake_ = nullptr;
};

}  // namespace kvx::test
