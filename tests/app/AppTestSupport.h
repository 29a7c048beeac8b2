// Shared pieces of the application tests: keys typed a millisecond apart (so
// repeated cursor keys are not collapsed as the queued repeats of a held key,
// and a key is not yet waiting while the screen before it skips filtered
// records, which would take it as the stop key), and a small data file of
// numbered records made through the real record manager.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "btrieve/EngineLibrary.h"
#include "tests/btrieve/EngineFixture.h"
#include "tui/InputEvent.h"
#include "tui/MemoryConsole.h"

namespace kvx::apptest {

inline void typeKeys(MemoryConsole& console, const std::vector<int>& keys) {
    for (int k : keys) {
        console.pushDelay(1);
        console.pushKey(k);
    }
}

// The numbered record: a 4-byte id (key 0, Integer) and a 12-byte name
// (key 1, String, duplicates allowed).
struct NumberedRecord {
    std::int32_t id;
    char name[12];
};
constexpr int kNumberedLength = sizeof(NumberedRecord);

// Creates path with the numbered layout; names(id) gives each record's name.
// Answers the first failing engine status, or 0.
inline int createNumberedFile(const std::string& path, int count,
                              const std::function<std::string(int)>& names) {
    std::vector<unsigned char> spec(16, 0);
    spec[0] = kNumberedLength;
    spec[3] = 0x04;  // page size 1024
    spec[4] = 2;
    test::putSegment(spec, 1, 4, 0x100, 1);
    test::putSegment(spec, 5, 12, 0x100 | 0x01 | 0x02, 0);
    int status =
        BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), path.c_str(), true);
    if (status != 0) return status;
    BtrieveFile file;
    status = file.open(path.c_str());
    if (status != 0) return status;
    for (int id = 1; id <= count && status == 0; ++id) {
        NumberedRecord r{};
        r.id = id;
        std::string name = names(id);
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        file.setDataLength(kNumberedLength);
        status = file.insert(&r, 0);
    }
    file.close();
    return status;
}

inline std::string defaultName(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "N%04d", id);
    return text;
}

// A fresh scratch directory, removed at the end.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvx-app-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace kvx::apptest
