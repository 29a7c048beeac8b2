// Dates, times and numbers: the text forms both ways with several date orders,
// day numbers, the date order from locale formats, formatReal's digit
// generation and rounding, and the number readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "dictionary/Formats.h"

using namespace kvx;

namespace {

// Takes plain ints and narrows them into the one-byte day and month and the two-byte year. No
// century is added, so date(1, 2, 95) keeps year 95, which the "0095" case of FormatDate relies
// on.
DateValue date(int day, int month, int year) {
    DateValue d;
    d.day = static_cast<uint8_t>(day);
    d.month = static_cast<uint8_t>(month);
    d.year = static_cast<uint16_t>(year);
    return d;
}

// Hundredths default to 0. ParseTime passes 77 and then checks that parseTime left that field
// alone.
TimeValue timeOf(int h, int m, int s, int hundredths = 0) {
    TimeValue t;
    t.hours = static_cast<uint8_t>(h);
    t.minutes = static_cast<uint8_t>(m);
    t.seconds = static_cast<uint8_t>(s);
    t.hundredths = static_cast<uint8_t>(hundredths);
    return t;
}

// Prints day.month.year without padding. It only labels failures and is not the formatDate layout.
std::string show(const DateValue& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

TEST(DateValue, RecordBytesAndChronologicalKey) {
    // The record bytes are the day, then the month, then the year as a little-endian 16-bit value:
    // 0xD0 + 0x07·256 = 2000.
    const unsigned char bytes[4] = {29, 2, 0xD0, 0x07};  // 29 Feb 2000
    DateValue d = dateFromBytes(bytes);
    EXPECT_EQ(show(d), "29.2.2000");
    unsigned char back[4] = {};
    dateToBytes(d, back);
    EXPECT_EQ(0, std::memcmp(bytes, back, 4));
    // The keys must order dates in time, even across a year end and across the end of February.
    EXPECT_GT(dateKey(date(1, 1, 2000)), dateKey(date(31, 12, 1999)));
    EXPECT_GT(dateKey(date(1, 3, 1999)), dateKey(date(28, 2, 1999)));

    // Time bytes run in reverse of reading order: hundredths, seconds, minutes, hours. So {99, 59,
    // 30, 23} is 23:30:59.99.
    const unsigned char timeBytes[4] = {99, 59, 30, 23};
    TimeValue t = timeFromBytes(timeBytes);
    EXPECT_EQ(t, timeOf(23, 30, 59, 99));
    EXPECT_GT(timeKey(timeOf(23, 0, 0)), timeKey(timeOf(8, 59, 59, 99)));
}

TEST(DayNumber, BothWays) {
    struct {
        DateValue d;
        int32_t n;
    } cases[] = {
        {date(1, 3, 1980), 0},      {date(2, 3, 1980), 1},       {date(1, 1, 1981), 306},
        {date(31, 12, 1999), 7244}, {date(1, 1, 2000), 7245},    {date(29, 2, 2000), 7304},
        {date(1, 3, 2000), 7305},   {date(31, 12, 2099), 43769},
    };
    // Day 0 is 1 March 1980. 1 January 1981 is 306 because March to December 1980 holds 306 days.
    // 29 February 2000 (7304) and 1 March 2000 (7305) show that the leap day is counted.
    for (const auto& c : cases) {
        EXPECT_EQ(dayNumber(c.d), c.n) << show(c.d);
        EXPECT_EQ(dateFromDayNumber(c.n), c.d) << c.n;
    }
    // Every day from 1 March 1980 round-trips and consecutive days differ by one.
    DateValue previous = dateFromDayNumber(0);
    // 80000 days reach beyond the year 2199. ASSERT stops at the first bad day instead of
    // reporting thousands of failures.
    for (int32_t n = 1; n < 80000; ++n) {
        DateValue d = dateFromDayNumber(n);
        ASSERT_EQ(dayNumber(d), n);
        ASSERT_GT(dateKey(d), dateKey(previous)) << n;
        previous = d;
    }
}

TEST(DateOrder, FromLocaleFormats) {
    struct {
        const char* format;
        const char* order;
    } cases[] = {
        {"%m/%d/%y", "mdy/"},  {"%d.%m.%Y", "dmy."},     {"%Y-%m-%d", "ymd-"},
        {"%d/%m/%Y", "dmy/"},  {"%F", "ymd-"},           {"%D", "mdy/"},
        {"%e.%-m.%Y", "dmy."}, {"%Y年%m月%d日", "mdy/"}, {"%a %d %b %Y", "dmy "},
        {"", "mdy/"},          {"%d%m%Y", "mdy/"},       {"%Y/%m", "mdy/"},
    };
    // An order is three letters naming the field sequence plus the separator. Formats with no
    // separator, with a missing field, with non-ASCII separators, or that are empty all fall back
    // to "mdy/". %e, %-m, %F and %D are recognised, and %b counts as the month.
    for (const auto& c : cases)
        EXPECT_STREQ(dateOrderFromFormat(c.format).c_str(), c.order) << c.format;
    // A null format gives the same fallback as an empty one.
    EXPECT_STREQ(dateOrderFromFormat(nullptr).c_str(), "mdy/");
}

TEST(DateOrder, ComesFromTheEnvironmentLocale) {
    // A fresh process, since the locale's order is read once.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("LC_ALL", "C", 1);
        _exit(countryDateOrder() == "mdy/" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DateOrder, OverrideAndValidation) {
    // A valid order has the letters d, m and y once each plus a fourth character that is not a
    // digit. A repeated letter, a missing separator or a digit separator is refused.
    EXPECT_TRUE(isValidDateOrder("dmy."));
    EXPECT_FALSE(isValidDateOrder("ddy."));
    EXPECT_FALSE(isValidDateOrder("dmy"));
    EXPECT_FALSE(isValidDateOrder("dmy1"));
    // The override replaces the country order for every call that gives none. Passing nullptr
    // drops it again, and the test then only checks that the order in force is valid.
    overrideCountryDateOrder("dmy.");
    EXPECT_STREQ(countryDateOrder().c_str(), "dmy.");
    // Day and month are padded to two digits and the year to four.
    EXPECT_STREQ(formatDate(date(7, 3, 1995)).c_str(), "07.03.1995");
    overrideCountryDateOrder(nullptr);
    EXPECT_TRUE(isValidDateOrder(countryDateOrder().c_str()));
}

TEST(FormatDate, Orders) {
    struct {
        DateValue d;
        const char* order;
        const char* text;
    } cases[] = {
        {date(7, 3, 1995), "dmy/", "07/03/1995"},  {date(7, 3, 1995), "mdy-", "03-07-1995"},
        {date(29, 2, 2000), "ymd-", "2000-02-29"}, {date(5, 1, 1999), "mdy/", "01/05/1999"},
        {date(1, 2, 95), "dmy.", "01.02.0095"},    {date(0, 0, 0), "mdy/", "00/00/0000"},
    };
    // The year is never given a century: year 95 prints as 0095, and an all-zero date prints as
    // zeros.
    for (const auto& c : cases) EXPECT_STREQ(formatDate(c.d, c.order).c_str(), c.text) << c.text;
}

TEST(FormatTime, TwelveHourClock) {
    struct {
        TimeValue t;
        const char* text;
    } cases[] = {
        {timeOf(15, 5, 7), "3:05:07p"},    {timeOf(0, 30, 0), "12:30:00a"},
        {timeOf(12, 0, 0), "12:00:00p"},   {timeOf(0, 0, 0), "12:00:00a"},
        {timeOf(23, 59, 59), "11:59:59p"}, {timeOf(11, 1, 2, 99), "11:01:02a"},
    };
    // The hour is unpadded and runs 1 to 12, with hour 0 shown as 12a and hour 12 as 12p. Minutes
    // and seconds take two digits, and hundredths are not shown.
    for (const auto& c : cases) EXPECT_STREQ(formatTime(c.t).c_str(), c.text) << c.text;
}

TEST(ParseDate, OrdersAndYears) {
    struct {
        const char* text;
        const char* order;
        DateValue want;
    } cases[] = {
        {"12/25/95", "mdy/", date(25, 12, 1995)},   {"1995/12/25", "mdy/", date(25, 12, 1995)},
        {"1/2/3", "mdy/", date(2, 1, 2003)},        {"25.12.95", "dmy.", date(25, 12, 1995)},
        {"25-12-1995", "dmy.", date(25, 12, 1995)}, {"95-12-25", "ymd-", date(25, 12, 1995)},
        {"2024.1.31", "dmy/", date(31, 1, 2024)},   {"1/1/69", "mdy/", date(1, 1, 2069)},
        {"1/1/70", "mdy/", date(1, 1, 1970)},       {"1/1/070", "mdy/", date(1, 1, 1970)},
        {"1/1/0005", "mdy/", date(1, 1, 5)},        {"31/02/95", "dmy/", date(31, 2, 1995)},
        {"12//95", "mdy/", date(0, 12, 1995)},      {"1 2 2003", "dmy/", date(1, 2, 2003)},
    };
    for (const auto& c : cases) {
        // Each field starts at 9 so that a field the parser skips shows up. The cases show that a
        // four-digit first field is read as the year whatever the order, and that two- and
        // three-digit years 70 and above get 19, lower ones 20. Four digits are kept as written,
        // separators need not match the order, day and month are not checked against each other,
        // and an empty field gives 0.
        DateValue got = date(9, 9, 9);
        parseDate(c.text, got, c.order);
        EXPECT_EQ(got, c.want) << c.text << " as " << c.order << " gave " << show(got);
    }
}

TEST(ParseDate, ShortTextsKeepTheMissingParts) {
    DateValue got = date(9, 9, 1999);
    // Fields the text does not reach keep their old values: "12/25" leaves the year and "3" leaves
    // month and year.
    parseDate("12/25", got, "mdy/");
    EXPECT_EQ(got, date(25, 12, 1999));
    got = date(9, 9, 1999);
    parseDate("", got, "mdy/");
    EXPECT_EQ(got, date(9, 9, 1999));
    got = date(9, 9, 1999);
    parseDate("3", got, "dmy/");
    EXPECT_EQ(got, date(3, 9, 1999));
}

TEST(ParseTime, Rules) {
    struct {
        const char* text;
        TimeValue want;
    } cases[] = {
        {"3:05p", timeOf(15, 5, 0, 77)},  {"12:10a", timeOf(0, 10, 0, 77)},
        {"15:05", timeOf(15, 5, 0, 77)},  {"3:05 pm", timeOf(3, 5, 0, 77)},
        {"10.30", timeOf(10, 0, 0, 77)},  {"10 30", timeOf(10, 30, 30, 77)},
        {"12:30a", timeOf(0, 30, 0, 77)}, {"12:30p", timeOf(12, 30, 0, 77)},
        {"1:02:03", timeOf(1, 2, 3, 77)}, {"11:59:59P", timeOf(23, 59, 59, 77)},
        {"", timeOf(0, 0, 0, 77)},        {"0930", timeOf(162, 0, 0, 77)},
    };
    for (const auto& c : cases) {
        // Hundredths start at 77 and stay 77 in every case. An empty text clears hours, minutes
        // and seconds, unlike parseDate, which keeps them. A/p must follow the digits directly:
        // "3:05 pm" stays hour 3, while "12:30a" gives 0 and "11:59:59P" gives 23. Missing seconds
        // become 0.
        TimeValue got = timeOf(5, 5, 5, 77);
        parseTime(c.text, got);
        EXPECT_EQ(got, c.want) << "'" << c.text << "' gave " << int(got.hours) << ":"
                               << int(got.minutes) << ":" << int(got.seconds) << "."
                               << int(got.hundredths);
    }
}

// Precision is the mantissa bit count of the source type (24, 53 or 64) and width the widest text
// allowed. Decimals of -1 asks for free form. Otherwise that many places are printed, followed by
// a sign position holding a space or '-'.
struct RealCase {
    long double x;
    int precision, width, decimals;
    const char* text;
};

TEST(FormatReal, Examples) {
    const long double pi = 3.14159265358979323846L;
    // 53 bits keep 14 significant digits, 64 keep 18 and 24 keep 6: 2/3 as a float gives 0.666667.
    // Free form switches to an exponent when the digits don't fit, so 1234567 in width 5 becomes
    // 1.2e6. Fixed form that overflows gives asterisks. Halves round away from zero, as -2.5 with
    // 0 places gives "3-".
    const RealCase cases[] = {
        {123.45, 53, 10, 1, "123.5 "},
        {99.999, 53, 10, 2, "100.00 "},
        {-0.5, 53, 10, 2, "0.50-"},
        {static_cast<double>(pi), 53, 10, -1, "3.14159265"},
        {1.0 / 3.0, 53, 20, -1, "0.33333333333333"},
        {1234567.0, 53, 5, -1, "1.2e6"},
        {123456789.0, 53, 8, -1, "1.2346e8"},
        {-3.25, 53, 20, -1, "-3.25"},
        {2.0f / 3.0f, 24, 11, -1, "0.666667"},
        {0, 53, 10, 3, "0.000 "},
        {0, 53, 10, 0, "0 "},
        {0, 53, 10, -1, "0"},
        {1e20, 53, 30, -1, "100000000000000000000"},
        {1e20, 53, 10, -1, "1e20"},
        {12.5, 53, 3, 2, "* "},
        {0.006, 53, 10, 2, "0.01 "},
        {0.004, 53, 10, 2, "0.00 "},
        // Beyond the examples: extended and single sources, carries, small values.
        {pi, 64, 30, -1, "3.14159265358979324"},
        {1.0L / 3.0L, 64, 30, -1, "0.333333333333333333"},
        {0.1f, 24, 20, -1, "0.1"},
        {0.1, 53, 20, -1, "0.1"},
        {0.1L, 64, 30, -1, "0.1"},
        {2.5, 53, 80, -1, "2.5"},
        {2.5, 53, 10, 2, "2.50 "},
        {-2.5, 53, 10, 0, "3-"},
        {0.96, 53, 10, 0, "1 "},
        {0.001234, 53, 20, -1, "0.001234"},
        {1.5e-10, 53, 20, -1, "0.00000000015"},
        {1.5e-10, 53, 8, -1, "1.5e-10"},
        {-1.5e-10, 53, 8, -1, "-1.5e-10"},
        {-1.5e-10, 53, 7, -1, "-2.e-10"},  // a trailing "." stays after a cut,
        {123456.0, 53, 6, -1, "123456"},
        {-123456.0, 53, 6, -1, "-1.2e5"},
        {1234.5678, 53, 6, -1, "1234.6"},
        {1234.5678, 53, 10, 2, "1234.57 "},
        {1234.5678, 53, 5, 2, "*** "},
        {100.0, 53, 10, 0, "100 "},
        {0.0004, 53, 10, 2, "0.00 "},
        {0.0006, 53, 10, 3, "0.001 "},
        {5e-7, 53, 10, 2, "0.00 "},
        {12345678901234567.0, 53, 40, -1, "12345678901235000"},  // 14 digits kept
        {12.5, 53, 2, 0, "* "},
        {12.5, 53, 1, 0, "*"},
        {12.5, 53, 0, 2, "*"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(formatReal(c.x, c.precision, c.width, c.decimals).c_str(), c.text)
            << static_cast<double>(c.x) << " p " << c.precision << " W " << c.width << " D "
            << c.decimals;
    }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FormatReal, RunsAtFullPrecisionAndRestoresTheControlWord) {
    unsigned short saved = 0;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    // Bits 8 and 9 of the x87 control word pick the precision, and 0x0200 selects 53-bit double.
    // The call must still give 18 digits and put back the word it found.
    unsigned short doublePrecision = static_cast<unsigned short>((saved & ~0x0300) | 0x0200);
    __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
    Estring text = formatReal(1.0L / 3.0L, 64, 30, -1);
    unsigned short after = 0;
    __asm__ volatile("fnstcw %0" : "=m"(after));
    // The test process's own word is restored before the checks, so a failure cannot leave double
    // precision behind.
    __asm__ volatile("fldcw %0" : : "m"(saved));
    EXPECT_EQ(after, doublePrecision);
    EXPECT_STREQ(text.c_str(), "0.333333333333333333");
}
#endif

TEST(FormatReal, NonFiniteValues) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    // A non-finite value ignores width. It keeps a trailing sign position in fixed form ("Inf-")
    // and a leading '-' in free form.
    const RealCase cases[] = {
        {nan, 53, 10, -1, "NaN"},   {nan, 53, 10, 2, "NaN "}, {inf, 53, 10, -1, "Inf"},
        {-inf, 53, 10, -1, "-Inf"}, {inf, 53, 10, 2, "Inf "}, {-inf, 53, 2, 2, "Inf-"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(formatReal(c.x, c.precision, c.width, c.decimals).c_str(), c.text);
}

TEST(FormatReal, WideAndExtremeValues) {
    Estring wide = formatReal(1.0 / 3.0, 53, 999, 990);
    // Digits beyond the 14 that 53 bits keep are written as zeros rather than the binary value's
    // own digits.
    EXPECT_EQ(wide.length(), 993);  // "0." + 990 places + sign position
    EXPECT_STREQ(wide.left(18).c_str(), "0.3333333333333300");
    Estring big = formatReal(1e300, 53, 999, 2);
    // 1e300 fills 301 integer digits, then "." and 2 places, then the sign position, for 305
    // characters.
    EXPECT_EQ(big.length(), 301 + 3 + 1);
    EXPECT_STREQ(big.left(2).c_str(), "10");
    Estring large = formatReal(std::numeric_limits<long double>::max(), 64, 30, -1);
    // With 64 bits, even the largest long double gives exactly 18 significant digits in exponent
    // form.
    EXPECT_STREQ(large.c_str(), "1.18973149535723177e4932");
    Estring tiny = formatReal(std::numeric_limits<long double>::denorm_min(), 64, 30, -1);
    EXPECT_STREQ(tiny.left(4).c_str(), "3.64");
    EXPECT_STREQ(formatReal(std::numeric_limits<double>::min(), 53, 30, -1).c_str(),
                 "2.2250738585072e-308");
}

TEST(ParseReal, Readers) {
    struct {
        const char* text;
        long double want;
    } cases[] = {
        {"  -12.5e2", -1250.0L},
        {"1.2.3", 123.0L * (1 / 100.0L)},
        {"abc", 0},
        {"+5", 0},
        {"3.25", 325.0L * (1 / 100.0L)},
        {"  7", 7},
        {"1e3", 1000},
        {"2E-2", 2.0L * (1 / 100.0L)},
        {"0.5x", 0.5L},
        {"\t5", 0},
        {"0e999999", 0},
        {"-", 0},
        {"123456789012345678999", 123456789012345678.0L * 1000},
        {"0.1234567890123456789", 12345678901234567.0L * (1 / 1e17L)},
    };
    // Each expected value is an integer times a reciprocal power of ten, and EXPECT_EQ demands
    // that exact long double. Leading spaces are skipped but not a tab, and '+' gives 0. A second
    // '.' is passed over, so "1.2.3" reads 1.23. Only the first 18 digits count, the leading 0 of
    // "0.1234…" among them, and further integer digits only scale the value.
    for (const auto& c : cases) EXPECT_EQ(parseReal(c.text), c.want) << c.text;
    EXPECT_EQ(static_cast<double>(parseReal("1.2.3")), 1.23);
    // A zero mantissa with a huge exponent stays 0, while "1e99999" overflows to infinity.
    EXPECT_TRUE(std::isinf(parseReal("1e99999")));
}

TEST(ParseIntegers, Readers) {
    struct {
        const char* text;
        int64_t want;
    } signedCases[] = {
        {"  -7", -7},
        {"7-", -7},
        {"x7", 0},
        {"\t\n42", 42},
        {"", 0},
        {"-", 0},
        {"12-", -12},
        {"+3", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MIN},
        {"12a3", 12},
    };
    // Any whitespace is skipped, and a '-' after the digits also makes the value negative. '+'
    // gives 0. One past INT64_MAX comes back as INT64_MIN, and reading stops at the first
    // non-digit.
    for (const auto& c : signedCases) EXPECT_EQ(parseInteger(c.text), c.want) << c.text;
    struct {
        const char* text;
        uint64_t want;
    } unsignedCases[] = {
        {" 18446744073709551615", UINT64_MAX},
        {"-5", 0},
        {"18446744073709551616", 0},
        {"77x", 77},
    };
    // Unlike parseInteger, a '-' gives 0 and one past UINT64_MAX gives 0.
    for (const auto& c : unsignedCases) EXPECT_EQ(parseUnsigned(c.text), c.want) << c.text;
    struct {
        const char* text;
        int32_t want;
    } decimalCases[] = {
        {"  +12", 12}, {" -12", -12}, {"", 0}, {"-x", 0}, {".30", 0}, {"2147483648", INT32_MIN},
        {"05p", 5},
    };
    // readDecimal accepts a leading '+'. One past INT32_MAX comes back as INT32_MIN, and text
    // starting with '.' gives 0.
    for (const auto& c : decimalCases) EXPECT_EQ(readDecimal(c.text), c.want) << c.text;
}

TEST(FormatIntegers, Writers) {
    EXPECT_STREQ(formatInteger(0).c_str(), "0");
    EXPECT_STREQ(formatInteger(-7).c_str(), "-7");
    EXPECT_STREQ(formatInteger(INT64_MIN).c_str(), "-9223372036854775808");
    EXPECT_STREQ(formatInteger(INT64_MAX).c_str(), "9223372036854775807");
    EXPECT_STREQ(formatUnsigned(UINT64_MAX).c_str(), "18446744073709551615");
    struct {
        int64_t value;
        int width;
        const char* text;
    } pads[] = {{7, 2, "07"},       {1995, 4, "1995"}, {95, 4, "0095"},
                {12345, 4, "2345"}, {0, 3, "000"},     {5, 0, ""}};
    // A value wider than the width keeps only its low digits (12345 in 4 gives "2345"), and width
    // 0 gives an empty text.
    for (const auto& p : pads)
        EXPECT_STREQ(zeroPad(p.value, p.width).c_str(), p.text) << p.value << "/" << p.width;
}

}  // namespace
