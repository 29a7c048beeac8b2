// Helpers for tests that read the legacy fixtures and scratch files.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvx::test {

inline std::string fixturePath(const std::string& name) {
    // KVX_FIXTURES_DIR is a string literal defined at build time; the name is appended after a
    // slash.
    return std::string(KVX_FIXTURES_DIR) + "/" + name;
}

inline bool fixturesPresent() {
    struct stat st {};
    // True only if the path exists and is a directory; a regular file at that path counts as
    // absent.
    return ::stat(KVX_FIXTURES_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

inline std::vector<uint8_t> readWholeFile(const std::string& path) {
    // A missing or unreadable file gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The do/while(0) makes the macro one statement. GTEST_SKIP returns from the enclosing function,
// so it must be used directly in a test body.
#define KVX_REQUIRE_FIXTURES()                                                \
    do {                                                                      \
        if (!::kvx::test::fixturesPresent())                                  \
            GTEST_SKIP() << "legacy fixtures not found at " KVX_FIXTURES_DIR; \
    } while (0)

}  // namespace kvx::test
