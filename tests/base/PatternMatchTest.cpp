// matchPattern as a table of {pattern, text, expected}.
#include <gtest/gtest.h>

#include "base/PatternMatch.h"

namespace kvx {
namespace {

// One match call and the result it should give.
struct PatternCase {
    const char* pattern;
    const char* text;
    bool expected;
};

// Only ASCII letters fold, so "@" and "`" differ, and so do bytes above 127. An unclosed "[" or
// "{" is taken literally. A leading '-' in a class reaches from the lowest byte up to 'b', and
// with letter folding "[-b]" also matches 'c'. A trailing '-' runs to the highest byte. A '^'
// after the first position excludes what follows it. An empty alternative or "{}" matches nothing
// in the text.
const PatternCase kPatternCases[] = {
    // empty pattern and text
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"?", "", false},
    {"a", "", false},
    // plain characters, case folding of letters only
    {"abc", "ABC", true},
    {"abc", "abcd", false},
    {"abcd", "abc", false},
    {"\xE4", "\xC4", false},
    {"@", "`", false},
    // ?
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"???", "ab", false},
    // *
    {"A*", "Abc", true},
    {"A*", "a", true},
    {"*c", "abc", true},
    {"*c", "abd", false},
    {"a*b*c", "axxbyyc", true},
    {"a*b*c", "axxbyy", false},
    {"*.*", "file", false},
    {"**", "x", true},
    {"*?", "", false},
    {"sm*", "Smith", true},
    // classes
    {"[A-C]??", "bat", true},
    {"[A-C]??", "dat", false},
    {"[a-z]", "Q", true},
    {"[^0-9]*", "x1", true},
    {"[^0-9]*", "1x", false},
    {"[abc]", "", false},
    {"[abc", "[abc", true},
    {"[abc", "a", false},
    {"[-b]", "\x01", true},
    {"[-b]", "~", false},
    {"[-b]", "c", true},  // 'C' lies in the range and letters fold
    {"[^-b]", "~", true},
    {"[^-b]", "a", false},
    {"[y-]", "\xFF", true},
    {"[y-]", "x", false},
    {"[a-z^m]", "m", false},
    {"[a-z^m]", "n", true},
    {"[^a-z^m]", "m", true},
    {"[^a-z^m]", "n", false},
    {"[]]", "]", false},
    {"x]", "x]", true},
    {"[\x80-\xFF]", "\x90", true},
    {"[\x80-\xFF]", "a", false},
    // alternatives
    {"*.{ddf,btr}", "FILE.DDF", true},
    {"*.{ddf,btr}", "x.btr", true},
    {"*.{ddf,btr}", "x.dat", false},
    {"a{,b}c", "ac", true},
    {"a{,b}c", "abc", true},
    {"a{,b}c", "abbc", false},
    {"{a*,b}x", "aQQx", true},
    {"{abc", "{abc", true},
    {"{a,b}{c,d}", "bd", true},
    {"{a,b}{c,d}", "be", false},
    {"{}", "", true},
    {"x{[0-9],-}y", "x5y", true},
    {"x{[0-9],-}y", "x-y", true},
    {"x{[0-9],-}y", "xay", false},
};

TEST(MatchPattern, Table) {
    for (const PatternCase& c : kPatternCases) {
        EXPECT_EQ(matchPattern(c.pattern, c.text), c.expected)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(MatchPattern, NullCountsAsEmpty) {
    // A null pattern or text counts as empty, so "*" matches a null text and a null pattern
    // matches only empty text.
    EXPECT_TRUE(matchPattern(nullptr, nullptr));
    EXPECT_TRUE(matchPattern("*", nullptr));
    EXPECT_FALSE(matchPattern(nullptr, "a"));
}

TEST(MatchPattern, AlternativesOverLongRest) {
    // The spliced pattern outgrows the small buffer and must still match.
    std::string rest(2000, 'z');
    // There are 2000 characters after the braces, so each alternative spliced in front makes a
    // long pattern.
    std::string pattern = "{a,b}" + rest;
    EXPECT_TRUE(matchPattern(pattern.c_str(), ("b" + rest).c_str()));
    EXPECT_FALSE(matchPattern(pattern.c_str(), ("c" + rest).c_str()));
}

}  // namespace
}  // namespace kvx
