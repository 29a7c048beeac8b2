// Variant: bringing kinds together, equality, order, text and accumulation,
// with the messages an expression receives.
#include <gtest/gtest.h>

#include <string>

#include "dictionary/DateTime.h"
#include "expr/Variant.h"

using namespace kvx;

namespace {

// Stands in for the Expression: records the message it is given.
struct RecordingErrors {
    // message keeps only the latest failure text, while failures counts every call, so a test can
    // check that no error was reported at all.
    std::string message;
    int failures = 0;
    void fail(const char* m) {
        message = m;
        ++failures;
    }
};

// Each helper starts from a default Variant and sets a single kind through its setter, so the
// other members keep their defaults.
Variant logicalV(bool b) {
    Variant v;
    v.setLogical(b);
    return v;
}
Variant integerV(int64_t i) {
    Variant v;
    v.setInteger(i);
    return v;
}
Variant realV(long double r) {
    Variant v;
    v.setReal(r);
    return v;
}
Variant textV(const char* t) {
    Variant v;
    v.setText(t);
    return v;
}
// Arguments are day, month, year, stored into DateValue in that order and narrowed to 8, 8 and 16
// bits.
Variant dateV(int d, int m, int y) {
    Variant v;
    v.setDate(
        DateValue{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint16_t>(y)});
    return v;
}
// Arguments are hours, minutes, seconds, but TimeValue takes them in reverse order after a leading
// member that is always 0 here.
Variant timeV(int h, int m, int s) {
    Variant v;
    v.setTime(
        TimeValue{0, static_cast<uint8_t>(s), static_cast<uint8_t>(m), static_cast<uint8_t>(h)});
    return v;
}

// Indexes by the enum's integer value, so it holds only for these six kinds in this order. It is
// used only to label failure output.
const char* kindName(VariantKind k) {
    static const char* names[] = {"logical", "integer", "real", "string", "date", "time"};
    return names[static_cast<int>(k)];
}

// A fresh Variant is the integer 0, with zero date and time keys and empty text. Accumulate relies
// on this as a starting total.
TEST(Variant, NewValueIsIntegerZero) {
    Variant v;
    EXPECT_EQ(v.kind, VariantKind::Integer);
    EXPECT_EQ(v.integer, 0);
    EXPECT_EQ(dateKey(v.date), 0u);
    EXPECT_EQ(timeKey(v.time), 0u);
    EXPECT_TRUE(v.text.isEmpty());
}

// After copyFrom, changing the source text must leave the copy's text unchanged.
TEST(Variant, CopyFromIsDeep) {
    Variant a = textV("a text long enough to live in a heap block");
    Variant b;
    b.copyFrom(a);
    a.text = "changed";
    EXPECT_STREQ(b.text.c_str(), "a text long enough to live in a heap block");
    EXPECT_EQ(b.kind, VariantKind::String);
}

// Each case gives both operands, whether unification succeeds, and the kind both operands must
// share afterwards. A date with an integer succeeds in either order and both become integers.
// Every other mixed pair except integer with real fails.
TEST(UnifyKinds, Combinations) {
    struct {
        const char* name;
        Variant left, right;
        bool ok;
        VariantKind kind;
    } cases[] = {
        {"int+real", integerV(2), realV(0.5), true, VariantKind::Real},
        {"real+int", realV(0.5), integerV(2), true, VariantKind::Real},
        {"date+int", dateV(1, 3, 1980), integerV(1), true, VariantKind::Integer},
        {"int+date", integerV(30), dateV(2, 3, 1980), true, VariantKind::Integer},
        {"same", textV("a"), textV("b"), true, VariantKind::String},
        {"string+int", textV("1"), integerV(1), false, VariantKind::String},
        {"date+real", dateV(1, 3, 1980), realV(1), false, VariantKind::Date},
        {"time+int", timeV(1, 0, 0), integerV(1), false, VariantKind::Time},
        {"logical+int", logicalV(true), integerV(1), false, VariantKind::Logical},
        {"date+time", dateV(1, 1, 2000), timeV(1, 0, 0), false, VariantKind::Date},
    };
    // A fresh recorder for each case, so failures counts only this call.
    for (auto& c : cases) {
        RecordingErrors errors;
        bool ok = unifyKinds(c.left, c.right, errors);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(c.left.kind, c.kind) << c.name << " " << kindName(c.left.kind);
            EXPECT_EQ(c.right.kind, c.kind) << c.name << " " << kindName(c.right.kind);
            EXPECT_EQ(errors.failures, 0) << c.name;
        } else {
            EXPECT_EQ(errors.message, "Incompatible types") << c.name;
        }
    }
    // Integer 2 paired with real 0.5 becomes the real 2.0, and the real operand keeps its value.
    Variant a = integerV(2), b = realV(0.5);
    RecordingErrors errors;
    unifyKinds(a, b, errors);
    EXPECT_EQ(a.real, 2.0L);
    EXPECT_EQ(b.real, 0.5L);
    // The date becomes a day count with 1 March 1980 as day 0. The integer operand keeps its
    // value.
    Variant d = dateV(1, 3, 1980), one = integerV(1);
    unifyKinds(d, one, errors);
    EXPECT_EQ(d.integer, 0);
    EXPECT_EQ(one.integer, 1);
    // The date is on the right here. 1 March 1980 to 1 March 1999 is 19×365 plus 4 leap days, or
    // 6939 days. Adding 305 days to 31 December gives 7244.
    Variant later = dateV(31, 12, 1999), n = integerV(30);
    unifyKinds(n, later, errors);
    EXPECT_EQ(later.integer, 7244);
}

// Texts compare without regard to ASCII case, but bytes above 0x7F are not folded. Reals must
// match exactly. Operands of different kinds are unequal, because equals does no unification.
TEST(Equals, SameKinds) {
    struct {
        const char* name;
        Variant a, b;
        bool equal;
    } cases[] = {
        {"texts ignore case", textV("abc"), textV("ABC"), true},
        {"texts differ", textV("abc"), textV("abd"), false},
        {"accented bytes are not folded", textV("\x82"), textV("\x90"), false},
        {"integers", integerV(-5), integerV(-5), true},
        {"reals", realV(0.1L), realV(0.1L), true},
        {"reals differ in the last bit", realV(1.0L), realV(1.0L + 1e-18L), false},
        {"logicals", logicalV(true), logicalV(false), false},
        {"dates", dateV(1, 2, 2000), dateV(1, 2, 2000), true},
        {"times", timeV(1, 2, 3), timeV(1, 2, 4), false},
        {"different kinds", integerV(1), realV(1), false},
    };
    // equals takes no error sink, so a kind mismatch just yields false.
    for (const auto& c : cases) EXPECT_EQ(equals(c.a, c.b), c.equal) << c.name;
}

// Texts order without regard to ASCII case, so "Z" > "a" and "abc" is not greater than "ABC". High
// bytes compare as unsigned, so 0xE9 > 'z'. Times order by hour, then minute, then second; dates
// by year, then month, then day.
TEST(GreaterThan, SameKinds) {
    struct {
        const char* name;
        Variant a, b;
        bool greater;
    } cases[] = {
        {"b > A", textV("b"), textV("A"), true},
        {"Z > a", textV("Z"), textV("a"), true},
        {"abc !> ABC", textV("abc"), textV("ABC"), false},
        {"high bytes unsigned", textV("\xE9"), textV("z"), true},
        {"negative integers", integerV(-1), integerV(-2), true},
        {"64-bit integers", integerV(INT64_MAX), integerV(INT64_MAX - 1), true},
        {"reals", realV(-0.5), realV(-0.25), false},
        {"23:00 > 08:00", timeV(23, 0, 0), timeV(8, 0, 0), true},
        {"time minutes over seconds", timeV(8, 1, 0), timeV(8, 0, 59), true},
        {"dates by year first", dateV(1, 1, 2000), dateV(31, 12, 1999), true},
        {"dates by month before day", dateV(1, 2, 2000), dateV(31, 1, 2000), true},
    };
    for (const auto& c : cases) {
        RecordingErrors errors;
        EXPECT_EQ(greaterThan(c.a, c.b, errors), c.greater) << c.name;
        EXPECT_EQ(errors.failures, 0) << c.name;
    }
    // Logicals have no order: the result is false and the recorder gets the message.
    RecordingErrors errors;
    EXPECT_FALSE(greaterThan(logicalV(true), logicalV(false), errors));
    EXPECT_EQ(errors.message, "Logical values cannot be compared as scalars");
}

// "dmy/" forces day-month-year with slashes, so 7 March 1995 prints as 07/03/1995. The EXPECT
// macros do not return early, so the reset at the end always runs.
TEST(ToText, EveryKind) {
    overrideCountryDateOrder("dmy/");
    struct {
        const char* name;
        Variant v;
        int width, decimals;
        const char* text;
    } cases[] = {
        {"real free", realV(2.5), 80, -1, "2.5"},
        {"real fixed", realV(2.5), 10, 2, "2.50 "},
        {"real negative width", realV(2.5), -10, 2, "2.50 "},
        {"real as a double", realV(1.0L / 3.0L), 80, -1, "0.33333333333333"},
        {"integer ignores width", integerV(-7), 1, 2, "-7"},
        {"logical true", logicalV(true), 80, -1, "Y"},
        {"logical false", logicalV(false), 80, -1, "N"},
        {"string", textV(" as is "), 2, 0, " as is "},
        {"date", dateV(7, 3, 1995), 80, -1, "07/03/1995"},
        {"time", timeV(15, 5, 7), 80, -1, "3:05:07p"},
    };
    // Width 80 with decimals -1 prints freely. Width 10 with 2 decimals gives "2.50 " with one
    // trailing space, and a negative width gives the same. Integers and strings ignore width and
    // decimals. Times print in 12-hour form with a suffix.
    for (const auto& c : cases)
        EXPECT_STREQ(c.v.toText(c.width, c.decimals).c_str(), c.text) << c.name;
    overrideCountryDateOrder(nullptr);
}

// Adding integers turns the total into a real: 1+2+3 gives the real 6, shown as "6".
TEST(Accumulate, Totals) {
    Variant total;  // the integer 0, as totals start
    EXPECT_STREQ(total.toText(80, -1).c_str(), "0");
    for (int i = 1; i <= 3; ++i) accumulate(total, integerV(i));
    EXPECT_EQ(total.kind, VariantKind::Real);
    EXPECT_EQ(total.real, 6.0L);
    EXPECT_STREQ(total.toText(80, -1).c_str(), "6");

    // A real first, then an integer: 0.5 + 2 gives 2.5.
    Variant mixed;
    accumulate(mixed, realV(0.5));
    EXPECT_EQ(mixed.kind, VariantKind::Real);
    accumulate(mixed, integerV(2));
    EXPECT_EQ(mixed.real, 2.5L);

    // A string and then a date leave a real total of 0, so neither added anything.
    Variant texts;
    accumulate(texts, textV("12"));
    accumulate(texts, dateV(1, 1, 2000));
    EXPECT_EQ(texts.kind, VariantKind::Real);
    EXPECT_STREQ(texts.toText(80, -1).c_str(), "0");

    // Integers beyond 32 bits are added in full.
    Variant big;
    // 5000000000 needs more than 32 bits. The total 4999999999 shows that no bits are lost.
    accumulate(big, integerV(5000000000LL));
    accumulate(big, integerV(-1));
    EXPECT_EQ(big.real, 4999999999.0L);
}

}  // namespace
