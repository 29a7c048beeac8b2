// Resolving DOS/OS2 dictionary locations to paths on this system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dictionary/DictionaryPath.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Normalizing drops a leading drive letter and colon and turns backslashes into slashes. A drive
// with nothing after it gives an empty path, and a digit before the colon is not taken as a drive.
TEST(DictionaryPath, Normalize) {
    struct Case {
        const char* location;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\DATA\\CUST.DAT", "/DATA/CUST.DAT"},
        {"d:cust.dat", "cust.dat"},
        {"DATA\\CUST.DAT", "DATA/CUST.DAT"},
        {"/srv/data/cust.dat", "/srv/data/cust.dat"},
        {"C:", ""},
        {"1:x", "1:x"},  // not a drive letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_STREQ(normalizeDictionaryPath(c.location), c.expected);
    }
}

class DictionaryPathFiles : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX. The mixed-case names ddf/Data/Cust.Dat make every lookup
        // below depend on ignoring letter case.
        char pattern[] = "/tmp/kvx-dictpath-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "ddf" / "Data");
        // Each temporary ofstream writes one byte and closes at the end of its statement, so the
        // files exist before the test body runs.
        std::ofstream(root_ / "ddf" / "Data" / "Cust.Dat") << "x";
        std::ofstream(root_ / "top.dat") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }

    Estring path(const fs::path& p) const { return Estring(p.string().c_str()); }

    fs::path root_;
};

// A path that already exists is returned as written, without looking in the dictionary directory.
TEST_F(DictionaryPathFiles, ExistingPathAsWritten) {
    Estring absolute = path(root_ / "top.dat");
    EXPECT_STREQ(resolveDictionaryPath(absolute, path(root_ / "ddf")), absolute);
}

// A drive path, a backslash path and a slash path, each in a different letter case, all resolve
// inside the dictionary directory to the names as they are on disk.
TEST_F(DictionaryPathFiles, RelativeToTheDictionaryWithLetterCaseIgnored) {
    Estring dictionary = path(root_ / "ddf");
    Estring expected = path(root_ / "ddf" / "Data" / "Cust.Dat");
    EXPECT_STREQ(resolveDictionaryPath("C:\\DATA\\CUST.DAT", dictionary), expected);
    EXPECT_STREQ(resolveDictionaryPath("data\\cust.dat", dictionary), expected);
    EXPECT_STREQ(resolveDictionaryPath("Data/Cust.Dat", dictionary), expected);
}

// With an empty dictionary directory, the all-upper-case absolute path is matched against the real
// names down to Cust.Dat.
TEST_F(DictionaryPathFiles, AbsolutePathMatchedWithoutLetterCase) {
    std::string upper = (root_ / "DDF" / "DATA" / "CUST.DAT").string();
    EXPECT_STREQ(resolveDictionaryPath(upper.c_str(), ""),
                 path(root_ / "ddf" / "Data" / "Cust.Dat"));
}

TEST_F(DictionaryPathFiles, MissingFileGoesIntoTheExistingDirectory) {
    Estring dictionary = path(root_ / "ddf");
    // A file about to be created: the directory is found, the name is kept.
    EXPECT_STREQ(resolveDictionaryPath("C:\\DATA\\NEW.DAT", dictionary),
                 path(root_ / "ddf" / "Data" / "NEW.DAT"));
    // Nothing found at all: the normalized text.
    EXPECT_STREQ(resolveDictionaryPath("C:\\NOWHERE\\X.DAT", dictionary), "/NOWHERE/X.DAT");
}

}  // namespace
}  // namespace kvx
