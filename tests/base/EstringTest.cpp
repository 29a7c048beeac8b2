// Estring: storage rules, substrings, trimming and padding, comparisons, path helpers.
#include "base/Estring.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

using kvx::Estring;

TEST(Estring, NullPointersGiveEmptyTextsAndAppendNothing) {
    // A null pointer is treated as empty in the constructor, in assignment and in +=.
    Estring a(static_cast<const char*>(nullptr));
    EXPECT_EQ(a.length(), 0);
    Estring b("abc");
    b = static_cast<const char*>(nullptr);
    EXPECT_STREQ(b.c_str(), "");
    Estring c("x");
    c += static_cast<const char*>(nullptr);
    EXPECT_STREQ(c.c_str(), "x");
}

TEST(Estring, Substrings) {
    const Estring abc("abc");
    // From the table: a negative left count gives empty, and one past the length gives all. A mid
    // count of 0 or below runs to the end. A mid start past the end or below zero gives empty.
    // right(-1) gives all, and dropRight removes characters from the end.
    struct Case {
        Estring got;
        const char* want;
    } cases[] = {
        {abc.left(-5), ""},       {abc.left(100), "abc"}, {abc.mid(1, 0), "bc"},
        {abc.mid(1, 1), "b"},     {abc.mid(5, 0), ""},    {abc.mid(-1, 2), ""},
        {abc.mid(1, -3), "bc"},   {abc.right(2), "bc"},   {abc.right(-1), "abc"},
        {abc.dropRight(1), "ab"}, {abc.dropRight(3), ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.got.c_str(), c.want);
}

TEST(Estring, FindOfNulIsMinusOne) {
    Estring s("a.b.c");
    // The terminating NUL is never found, even though it sits at the end of the text.
    EXPECT_EQ(s.find(0), -1);
    EXPECT_EQ(s.findLast(0), -1);
    EXPECT_EQ(s.find('.'), 1);
    EXPECT_EQ(s.findLast('.'), 3);
    EXPECT_EQ(s.find('z'), -1);
}

TEST(Estring, ComparisonsFoldOnlyAsciiLetters) {
    EXPECT_TRUE(Estring("File.DDF") == Estring("file.ddf"));
    EXPECT_FALSE(Estring("abc") != "ABC");
    EXPECT_TRUE(Estring("a") < "B");
    EXPECT_TRUE(Estring("Z") > "a");
    EXPECT_TRUE("file.ddf" == Estring("FILE.DDF"));
    // A shorter text that is a prefix sorts first, as "ab" before "abc".
    EXPECT_FALSE(Estring("\x81") == "\x9a");  // bytes above 127 are never folded
    EXPECT_TRUE(Estring("ab") < "abc");
}

TEST(Estring, InlineAreaAndGrowthRule) {
    // Twenty characters plus the terminator fit the 21-byte inline area. The 21st character grows
    // it to 27.
    Estring s(Estring('x', 20));
    EXPECT_EQ(s.capacity(), 21);
    s += 'y';
    EXPECT_EQ(s.capacity(), 27);
    EXPECT_EQ(s.length(), 21);
    // A size request above the inline area reserves that size plus one. A smaller request keeps
    // 21.
    Estring big(30);
    EXPECT_EQ(big.capacity(), 31);
    Estring small(5);
    EXPECT_EQ(small.capacity(), 21);
}

TEST(Estring, IndexingClampsAndWritingNulCuts) {
    Estring s("abc");
    // Reading at the length gives the terminator.
    EXPECT_EQ(static_cast<char>(s[3]), 0);
    s[100] = 'Q';  // clamped to the last byte of the inline area (index 20)
    Estring t("abcdef");
    // Writing a NUL cuts the text there, and the length follows.
    t[2] = 0;
    EXPECT_STREQ(t.c_str(), "ab");
    EXPECT_EQ(t.length(), 2);
    Estring u("ab");
    u[2] = 'c';  // writing at the length appends
    EXPECT_STREQ(u.c_str(), "abc");
}

TEST(Estring, TrimAndPad) {
    EXPECT_STREQ(Estring(" \t x \r\n").trim().c_str(), "x");
    EXPECT_STREQ(Estring("  x ").trimLeft().c_str(), "x ");
    EXPECT_STREQ(Estring("7").padLeft(2, ' ').c_str(), " 7");
    // padLeft keeps the rightmost characters of a longer text. padRight keeps the leftmost ones.
    EXPECT_STREQ(Estring("123").padLeft(2, ' ').c_str(), "23");
    EXPECT_STREQ(Estring("abcdefg").padRight(5, '.').c_str(), "abcde");
    EXPECT_STREQ(Estring("ab").padRight(4, '.').c_str(), "ab..");
}

TEST(Estring, Conversions) {
    EXPECT_STREQ(kvx::fromInt(0).c_str(), "0");
    EXPECT_STREQ(kvx::fromInt(-2147483647 - 1).c_str(), "-2147483648");
    // fromFixed stops at the first NUL and drops trailing spaces, but keeps leading ones.
    const char field[8] = {'A', 'B', ' ', ' ', 0, 'x', 'y', 'z'};
    EXPECT_STREQ(kvx::fromFixed(field, 8).c_str(), "AB");
    EXPECT_STREQ(kvx::fromFixed("  X   ", 6).c_str(), "  X");
}

TEST(Estring, ConcatenationAndSelfAppend) {
    Estring a("0123456789");
    // Appending a text to itself doubles it. Assigning a copy to itself leaves it unchanged.
    a += a;
    EXPECT_STREQ(a.c_str(), "01234567890123456789");
    Estring b = "<" + a + ">";
    EXPECT_EQ(b.length(), 22);
    Estring c(a);
    c = c;
    EXPECT_STREQ(c.c_str(), a.c_str());
}

TEST(Estring, AddTrailingSeparator) {
    // An empty text stays empty, an existing '/' or '\\' is kept, and otherwise '/' is appended.
    EXPECT_STREQ(kvx::addTrailingBackslash("").c_str(), "");
    EXPECT_STREQ(kvx::addTrailingBackslash("dir/").c_str(), "dir/");
    EXPECT_STREQ(kvx::addTrailingBackslash("c:\\ddf\\").c_str(), "c:\\ddf\\");
    EXPECT_STREQ(kvx::addTrailingBackslash("data").c_str(), "data/");
}

TEST(Estring, FindOnPathTakesFirstDirectoryHoldingTheFile) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("kvx_path_" + std::to_string(::getpid()));
    fs::create_directories(root / "work");
    fs::create_directories(root / "ddf");
    std::ofstream(root / "ddf" / "file.ddf") << "x";
    fs::path old = fs::current_path();
    fs::current_path(root / "work");
    // Searched from work: "." and "ddf" (work/ddf) do not hold the file, "../ddf" does. The result
    // is that directory joined with the file name.
    Estring list(".;ddf;../ddf"), result("unchanged");
    EXPECT_TRUE(kvx::findOnPath("file.ddf", list, result));
    EXPECT_STREQ(result.c_str(), "../ddf/file.ddf");
    // ':' also separates directories in the list.
    Estring colonList(".:../ddf");
    EXPECT_TRUE(kvx::findOnPath("file.ddf", colonList, result));
    Estring missing("a;;b"), keep("keep");
    // Empty entries are passed over. When nothing is found, the result is left as it was.
    EXPECT_FALSE(kvx::findOnPath("file.ddf", missing, keep));
    EXPECT_STREQ(keep.c_str(), "keep");
    fs::current_path(old);
    fs::remove_all(root);
}
