// Fixture for tests against the real record manager, loaded the way the
// program loads it (libbtrcalls.so beside the test): a scratch directory and
// a small two-key test file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "btrieve/EngineLibrary.h"

namespace kvx::test {

// The test record: a 4-byte id (key 0, unique) and a 10-byte name (key 1,
// duplicates allowed, modifiable), padded to kRecordLength.
constexpr int kRecordLength = 32;

struct TestRecord {
    std::int32_t id;
    char name[10];
    char rest[kRecordLength - 14];
};
static_assert(sizeof(TestRecord) == kRecordLength);

inline TestRecord makeRecord(std::int32_t id, const char* name) {
    TestRecord r{};
    r.id = id;
    std::strncpy(r.name, name, sizeof(r.name));
    return r;
}

// One key segment in the engine's 16-byte layout.
inline void putSegment(std::vector<unsigned char>& spec, int position, int length, int flags,
                       int type) {
    unsigned char s[16] = {};
    s[0] = static_cast<unsigned char>(position);
    s[1] = static_cast<unsigned char>(position >> 8);
    s[2] = static_cast<unsigned char>(length);
    s[4] = static_cast<unsigned char>(flags);
    s[5] = static_cast<unsigned char>(flags >> 8);
    s[10] = static_cast<unsigned char>(type);
    spec.insert(spec.end(), s, s + 16);
}

// File specification: the header, then key 0 (Integer id) and key 1 (String
// name with duplicates).
inline std::vector<unsigned char> testFileSpec(int recordLength = kRecordLength,
                                               int fileFlags = 0) {
    std::vector<unsigned char> spec(16, 0);
    spec[0] = static_cast<unsigned char>(recordLength);
    spec[1] = static_cast<unsigned char>(recordLength >> 8);
    spec[2] = 0x00;  // page size 512
    spec[3] = 0x02;
    spec[4] = 2;  // two indexes
    spec[10] = static_cast<unsigned char>(fileFlags);
    spec[11] = static_cast<unsigned char>(fileFlags >> 8);
    constexpr int kExtendedType = 0x100, kDuplicates = 0x01, kModifiable = 0x02;
    putSegment(spec, 1, 4, kExtendedType, 1);
    putSegment(spec, 5, 10, kExtendedType | kDuplicates | kModifiable, 0);
    return spec;
}

class RealEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("KVX_ENGINE");
        resetEngine();
        std::string pattern = (std::filesystem::temp_directory_path() / "kvx-btr-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const char* name) const {
        return (std::filesystem::path(dir_) / name).string();
    }

    // Creates name with the test layout and the given records (in this order).
    void createWith(const std::string& name, const std::vector<TestRecord>& records) {
        const std::vector<unsigned char> spec = testFileSpec();
        ASSERT_EQ(
            BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), name.c_str(), true), 0);
        BtrieveFile file;
        ASSERT_EQ(file.open(name.c_str()), 0);
        for (TestRecord r : records) {
            file.setDataLength(kRecordLength);
            ASSERT_EQ(file.insert(&r, 0), 0) << r.id;
        }
        ASSERT_EQ(file.close(), 0);
    }

    std::string dir_;
};

}  // namespace kvx::test
