// The directory listing over a real temporary directory: which entries a
// search returns for a pattern and an attribute mask, their attributes, size
// and date words, the end and error statuses; and making paths absolute.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tui/StdDirectory.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Fixture over a fresh directory from mkdtemp. It holds a plain directory, a dot directory, a
// five-byte file, an empty dot file and a three-byte file with an upper-case extension.
class StdDirectoryTest : public ::testing::Test {
  protected:
    StdDirectoryTest() {
        // mkdtemp rewrites the X's in place, so the name has to be a writable array.
        char name[] = "/tmp/kvxdir-XXXXXX";
        root_ = mkdtemp(name);
        fs::create_directory(root_ + "/Sub");
        fs::create_directory(root_ + "/.hiddendir");
        std::ofstream(root_ + "/data.kvx") << "12345";
        std::ofstream(root_ + "/.profile") << "";
        std::ofstream(root_ + "/readme.TXT") << "abc";
    }
    // remove_all with an error_code reports failure there instead of throwing out of the
    // destructor.
    ~StdDirectoryTest() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // name -> attributes of every entry the search returns.
    std::map<std::string, int> list(const char* pattern, int mask) {
        std::map<std::string, int> found;
        StdDirectory dir(root_.c_str());
        // Status 0 means an entry was filled in; any other value ends the loop and must be the end
        // status.
        int status = dir.findFirst(pattern, mask);
        for (; status == 0; status = dir.findNext()) found[dir.entry.name] = dir.entry.attributes;
        EXPECT_EQ(status, dirstatus::kNoMoreFiles);
        EXPECT_EQ(dir.findNext(), dirstatus::kNoMoreFiles);  // stays at the end
        return found;
    }

    std::string root_;
};

TEST_F(StdDirectoryTest, MaskAndPatternChooseTheEntries) {
    using Listing = std::map<std::string, int>;
    // In the expectations 0x10 marks each directory and 0x02 each name starting with a dot, "."
    // and ".." included. The mask admits those kinds, and entries with neither bit are listed in
    // every case.
    struct Case {
        const char* pattern;
        int mask;
        Listing expected;
    } cases[] = {
        {"*",
         fileattr::kListAll,
         {{".", 0x10 | 0x02},
          {"..", 0x10 | 0x02},
          {".hiddendir", 0x10 | 0x02},
          {".profile", 0x02},
          {"Sub", 0x10},
          {"data.kvx", 0},
          {"readme.TXT", 0}}},
        // Without the directory and hidden bits only plain files come.
        {"*", 0, {{"data.kvx", 0}, {"readme.TXT", 0}}},
        {"*", fileattr::kDirectory, {{"Sub", 0x10}, {"data.kvx", 0}, {"readme.TXT", 0}}},
        // Letter case is ignored by the pattern.
        {"*.txt", fileattr::kListAll, {{"readme.TXT", 0}}},
        {"s*", fileattr::kListAll, {{"Sub", 0x10}}},
        {"*.none", fileattr::kListAll, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pattern << " mask " << c.mask);
        EXPECT_EQ(list(c.pattern, c.mask), c.expected);
    }
}

TEST_F(StdDirectoryTest, EntryCarriesSizeAndTheDateAndTimeOfLastWrite) {
    struct tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;  // March
    when.tm_mday = 15;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 31;
    when.tm_isdst = -1;
    // utimes sets access and write times. mktime reads the fields as local time, and tm_isdst -1
    // lets it work out daylight saving itself.
    struct timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(utimes((root_ + "/data.kvx").c_str(), times), 0);

    StdDirectory dir(root_.c_str());
    ASSERT_EQ(dir.findFirst("data.kvx", fileattr::kListAll), 0);
    EXPECT_EQ(dir.entry.size, 5u);
    // Date word: years since 1980 from bit 9, month from bit 5, day below it, giving (44 << 9) |
    // (3 << 5) | 15.
    EXPECT_EQ(dir.entry.writeDate, ((2024 - 1980) << 9) | (3 << 5) | 15);
    // The seconds are stored halved: 31 / 2 = 15.
    EXPECT_EQ(dir.entry.writeTime, (13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(dir.findNext(), dirstatus::kNoMoreFiles);

    ASSERT_EQ(dir.findFirst("Sub", fileattr::kListAll), 0);
    EXPECT_EQ(dir.entry.size, 0u);  // directories have no size
}

TEST_F(StdDirectoryTest, NotWritableEntriesAreReadOnly) {
    // Writes by root are not refused, so a read-only file cannot be made for it.
    if (geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
    // With no write bits the entry gets 0x01 and no other bit.
    chmod((root_ + "/data.kvx").c_str(), 0444);
    EXPECT_EQ(list("data.kvx", fileattr::kListAll),
              (std::map<std::string, int>{{"data.kvx", 0x01}}));
}

TEST_F(StdDirectoryTest, LinksAreDescribedByWhatTheyPointTo) {
    fs::create_directory_symlink(root_ + "/Sub", root_ + "/linkdir");
    fs::create_symlink(root_ + "/gone", root_ + "/dangling");
    // "*link*" matches only linkdir, which takes the directory attribute of its target; the
    // dangling link is still listed by its own name.
    std::map<std::string, int> found = list("*link*", fileattr::kListAll);
    EXPECT_EQ(found, (std::map<std::string, int>{{"linkdir", 0x10}}));
    EXPECT_EQ(list("dangling", fileattr::kListAll).count("dangling"), 1u);
}

TEST_F(StdDirectoryTest, AMissingDirectoryGivesTheSystemError) {
    StdDirectory dir((root_ + "/missing").c_str());
    int status = dir.findFirst("*", fileattr::kListAll);
    // A failed search gives a status that is neither success nor the end; a findNext after it only
    // reports the end.
    EXPECT_NE(status, 0);
    EXPECT_NE(status, dirstatus::kNoMoreFiles);
    EXPECT_EQ(dir.findNext(), dirstatus::kNoMoreFiles);
}

TEST(FullPathName, ResolvesRelativeNamesDotsAndBackslashes) {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    const std::string cwd = buffer;
    // Cuts the working directory at its last '/', keeping at least the root, so "/a" gives "/".
    const std::string parent =
        cwd == "/" ? "/" : cwd.substr(0, std::max<size_t>(1, cwd.rfind('/')));
    // Absolute names are reduced on their own: empty and "." parts go, ".." drops one part but
    // stops at the root, a trailing slash goes, and backslashes become slashes. Empty and relative
    // names are joined to the working directory without a doubled slash at the root.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"/", "/"},
        {"/a/b/../c", "/a/c"},
        {"/a//b/./", "/a/b"},
        {"/..", "/"},
        {"\\data\\sub", "/data/sub"},
        {"", cwd},
        {".", cwd},
        {"rel/x", (cwd == "/" ? "" : cwd) + "/rel/x"},
        {"..", parent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // fullPathName gives an Estring, made a std::string here for comparison.
        EXPECT_EQ(std::string(fullPathName(c.in.c_str()).c_str()), c.out);
    }
}

}  // namespace
}  // namespace kvx
