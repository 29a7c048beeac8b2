// The field conversions type by type: text both ways (display and edit mode),
// rejections that leave the bytes alone, Decimal and Currency amounts, BFloat
// and Float round trips, expression values both ways and record ordering.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/DictionaryMessages.h"
#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldDef.h"
#include "dictionary/FieldList.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValueHooks.h"
#include "dictionary/FieldValues.h"
#include "dictionary/Formats.h"
#include "expr/Variant.h"

namespace kvx {
namespace {

// Each field sits at byte 2 of the record. Bytes 0 and 1, and the byte just after the field, act
// as guards.
constexpr int kOffset = 2;  // fields start after two guard bytes

// Encodes a field.ddf-style record (field id 1, file id 1, name F, offset kOffset) and builds the
// FieldDef from it. Conversions thus see the field as a loaded dictionary would give it.
std::unique_ptr<FieldDef> makeField(int type, int size, int decimals = 0) {
    unsigned char record[32];
    encodeFieldRecord(record, 1, 1, "F", type, kOffset, size, decimals, 0);
    return std::make_unique<FieldDef>(record);
}

// A record buffer filled with a marker byte, so writes outside the field show.
struct Record {
    // 0xEE is the marker: any byte still holding it was not written.
    Record() { std::memset(bytes, 0xEE, sizeof bytes); }
    unsigned char* field() { return bytes + kOffset; }
    std::vector<unsigned char> fieldBytes(int size) const {
        return std::vector<unsigned char>(bytes + kOffset, bytes + kOffset + size);
    }
    // Overwrites the field's first bytes in order; bytes past the list keep the marker.
    void set(std::initializer_list<int> values) {
        int i = 0;
        for (int v : values) bytes[kOffset + i++] = static_cast<unsigned char>(v);
    }
    // Checks the two bytes before the field and the one just after it. For size 5 that is bytes 0,
    // 1 and 7.
    bool guardsIntact(int size) const {
        return bytes[0] == 0xEE && bytes[1] == 0xEE && bytes[kOffset + size] == 0xEE;
    }
    // 48 bytes covers kOffset, the largest field used with Record (12 bytes) and its trailing
    // guard.
    unsigned char bytes[48];
};

std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Fixing the date order at month-day-year with slashes makes texts such as 12/25/95 parse the same
// on every system. TearDown restores the order and resets the hooks, so an evaluator or join
// fetcher installed by one test does not reach the next.
class FieldConversion : public testing::Test {
  protected:
    void SetUp() override {
        overrideCountryDateOrder("mdy/");
        clearDictionaryMessage();
    }
    void TearDown() override {
        overrideCountryDateOrder(nullptr);
        fieldValueHooks() = FieldValueHooks();
    }
};

// One text stored into a field: whether it is taken and the bytes it gives
// (the field starts as 0xEE bytes; a rejection must leave them).
struct StoreCase {
    int type;
    int size;
    int decimals;
    const char* text;
    bool stored;
    std::vector<unsigned char> bytes;
};

// Integers accept a trailing minus, so 5- stores -5 (0xFB), and are range-checked by size: 127
// fits one byte, 128 does not. Decimal(3) holds five digits and a sign nibble, F for plus and D
// for minus. With 2 decimals, 123.456 keeps 123.45, giving 12 34 5F. 1234 would need 123400, six
// digits, and is refused.
TEST_F(FieldConversion, TextToFieldByType) {
    // Logical takes a single letter after trimming, so T is true and Yes is false. LString keeps a
    // length byte and ZString a closing NUL, so each holds one byte less than its size. Date
    // stores day, month and a little-endian year, and 95 reads as 1995 (0x07CB). Currency stores
    // the amount times 10000 in 64 bits, dropping further digits: 12.34567 gives 123456 (0x01E240)
    // and -1.5 gives -15000. Leading zeros do not count against the limit.
    const StoreCase cases[] = {
        {kTypeString, 5, 0, "abc", true, bytesOf({'a', 'b', 'c', ' ', ' '})},
        {kTypeString, 5, 0, "abcdef", false, {}},
        {kTypeInteger, 1, 0, "127", true, bytesOf({0x7F})},
        {kTypeInteger, 1, 0, "128", false, {}},
        {kTypeInteger, 1, 0, "-128", true, bytesOf({0x80})},
        {kTypeInteger, 1, 0, "5-", true, bytesOf({0xFB})},
        {kTypeInteger, 2, 0, "-32769", false, {}},
        {kTypeInteger, 2, 0, "-32768", true, bytesOf({0x00, 0x80})},
        {kTypeInteger, 4, 0, "2147483648", false, {}},
        {kTypeInteger, 4, 0, "-2", true, bytesOf({0xFE, 0xFF, 0xFF, 0xFF})},
        {kTypeInteger, 8, 0, "-1", true, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {kTypeAutoIncrement, 2, 0, "300", true, bytesOf({0x2C, 0x01})},
        {kTypeUnsigned, 2, 0, "65535", true, bytesOf({0xFF, 0xFF})},
        {kTypeUnsigned, 2, 0, "65536", false, {}},
        {kTypeUnsigned, 2, 0, "-1", true, bytesOf({0x00, 0x00})},  // no sign is read
        {kTypeUnsigned, 1, 0, "256", false, {}},
        {kTypeDecimal, 3, 2, "123.456", true, bytesOf({0x12, 0x34, 0x5F})},
        {kTypeDecimal, 3, 2, "-1.5", true, bytesOf({0x00, 0x15, 0x0D})},
        {kTypeDecimal, 3, 2, "1234", false, {}},
        {kTypeLogical, 1, 0, "y", true, bytesOf({1})},
        {kTypeLogical, 1, 0, " T ", true, bytesOf({1})},
        {kTypeLogical, 1, 0, "Yes", true, bytesOf({0})},
        {kTypeBit, 1, 0, "t", true, bytesOf({1})},
        {kTypeLString, 10, 0, "abc", true, bytesOf({3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0})},
        {kTypeLString, 10, 0, "abcdefghij", false, {}},
        {kTypeLString, 10, 0, "abcdefghi", true,
         bytesOf({9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'})},
        {kTypeZString, 5, 0, "abcd", true, bytesOf({'a', 'b', 'c', 'd', 0})},
        {kTypeZString, 5, 0, "abcde", false, {}},
        {kTypeNote, 4, 0, "ab", true, bytesOf({'a', 'b', 0, 0})},
        {kTypeDate, 4, 0, "12/25/95", true, bytesOf({25, 12, 0xCB, 0x07})},
        {kTypeDate, 4, 0, "1995/12/25", true, bytesOf({25, 12, 0xCB, 0x07})},
        {kTypeCurrency, 8, 0, "12.34", true, bytesOf({0x08, 0xE2, 0x01, 0, 0, 0, 0, 0})},  // 123400
        {kTypeCurrency, 8, 0, "12.34567", true,
         bytesOf({0x40, 0xE2, 0x01, 0, 0, 0, 0, 0})},  // 123456
        {kTypeCurrency, 8, 0, "-1.5", true,
         bytesOf({0x68, 0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {kTypeCurrency, 8, 0, "1.50-", true,
         bytesOf({0x68, 0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {kTypeCurrency, 8, 0, "-0.5", true,
         bytesOf({0x78, 0xEC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {kTypeCurrency, 8, 0, " 7 ", true, bytesOf({0x70, 0x11, 0x01, 0, 0, 0, 0, 0})},  // 70000
        {kTypeCurrency, 8, 0, "922337203685477.5807", true,
         bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {kTypeCurrency, 8, 0, "922337203685477.5808", false, {}},  // beyond 64 bits
        {kTypeCurrency, 8, 0, "99999999999999999999", false, {}},
        {kTypeCurrency, 8, 0, "-000000000000000001.5", true,
         bytesOf({0x68, 0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {kTypeMoney, 8, 0, "1.00", false, {}},
        {kTypeNumeric, 4, 0, "1", false, {}},
        {kTypeLvar, 4, 0, "1", false, {}},
        {kTypeNumericSTS, 4, 0, "1", false, {}},
        {kTypeNumericSA, 4, 0, "1", false, {}},
        {kTypeCalculated, 0, 0, "1", false, {}},
        {99, 4, 0, "1", false, {}},
    };
    // SCOPED_TRACE names the failing case in each message, since all cases share one loop.
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " size " << c.size << " text '" << c.text << "'");
        auto field = makeField(c.type, c.size, c.decimals);
        if (c.type == kTypeCalculated) field->type = kTypeCalculated;
        Record record;
        EXPECT_EQ(textToField(*field, record.bytes, c.text), c.stored);
        // A refused text must leave every field byte at 0xEE. The guards are checked for both
        // outcomes.
        std::vector<unsigned char> expected =
            c.stored ? c.bytes : std::vector<unsigned char>(c.size, 0xEE);
        EXPECT_EQ(record.fieldBytes(c.size), expected);
        EXPECT_TRUE(record.guardsIntact(c.size));
    }
}

// Field bytes and the texts they show in display mode (before and after
// fitting to the column) and in edit mode.
struct TextCase {
    int type;
    int size;
    int decimals;
    std::vector<unsigned char> bytes;
    const char* edit;
    const char* display;  // fitted to the field's default width
};

// Edit mode gives the bare value; display mode pads or cuts it to the field's default column.
// Numbers are right-aligned: Integer(2) shows -2 in a column of 6. Decimal puts its sign after the
// number, with a blank for plus. Currency always shows four decimals, so 1234500 is 123.4500.
TEST_F(FieldConversion, FieldToTextByType) {
    // A String stops at its first NUL. Logical shows Y for any nonzero byte, here 2. Time bytes
    // are hundredths, seconds, minutes and hours, so 15 hours shows as 3 with p. Integer(3), Money
    // and Numeric give an empty edit text. In display mode Integer(3) gets 20 blanks and the two
    // width-0 types get one.
    const TextCase cases[] = {
        {kTypeString, 5, 0, bytesOf({'a', 'b', 0, 'x', 'y'}), "ab", "ab   "},
        {kTypeString, 5, 0, bytesOf({'a', 'b', 'c', ' ', ' '}), "abc", "abc  "},
        {kTypeInteger, 2, 0, bytesOf({0xFE, 0xFF}), "-2", "    -2"},
        {kTypeInteger, 3, 0, bytesOf({1, 0, 0}), "", "                    "},
        {kTypeUnsigned, 2, 0, bytesOf({0xFE, 0xFF}), "65534", " 65534"},
        {kTypeAutoIncrement, 1, 0, bytesOf({0x80}), "-128",
         "128"},  // a longer text keeps its last 3
        {kTypeDecimal, 3, 2, bytesOf({0x00, 0x15, 0x0D}), "-1.50", "   1.50-"},
        {kTypeDecimal, 3, 2, bytesOf({0x00, 0x00, 0x0F}), "0.00", "   0.00 "},
        {kTypeLogical, 1, 0, bytesOf({2}), "Y", "Y"},
        {kTypeBit, 1, 0, bytesOf({0}), "N", "N"},
        {kTypeLString, 10, 0, bytesOf({3, 'a', 'b', 'c', 'x', 'x', 'x', 'x', 'x', 'x'}), "abc",
         "abc      "},
        {kTypeLString, 4, 0, bytesOf({200, 'a', 'b', 'c'}), "abc",
         "abc"},  // length cut to size - 1
        {kTypeZString, 4, 0, bytesOf({'a', 'b', 'c', 'd'}), "abcd",
         "abc"},  // no NUL: all 4; column of 3
        {kTypeNote, 6, 0, bytesOf({'h', 'i', 0, 'x', 0, 0}), "hi", "hi   "},
        {kTypeCurrency, 8, 0, bytesOf({0x08, 0xE2, 0x01, 0, 0, 0, 0, 0}), "12.3400",
         "              12.3400"},
        {kTypeCurrency, 8, 0, bytesOf({5, 0, 0, 0, 0, 0, 0, 0}), "0.0005", "               0.0005"},
        {kTypeCurrency, 8, 0, bytesOf({0x68, 0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1.5000",
         "              -1.5000"},
        {kTypeCurrency, 8, 0, bytesOf({0x44, 0xD6, 0x12, 0, 0, 0, 0, 0}), "123.4500",
         "             123.4500"},
        {kTypeDate, 4, 0, bytesOf({7, 3, 0xCB, 0x07}), "03/07/1995", "03/07/1995"},
        {kTypeTime, 4, 0, bytesOf({0, 7, 5, 15}), "3:05:07p", " 3:05:07p"},
        {kTypeMoney, 8, 0, bytesOf({1, 2, 3, 4, 5, 6, 7, 8}), "",
         " "},  // width 0 widened to the heading
        {kTypeNumeric, 3, 0, bytesOf({'1', '2', '3'}), "", " "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " size " << c.size << " edit '" << c.edit << "'");
        auto field = makeField(c.type, c.size, c.decimals);
        Record record;
        // Only the case's bytes are copied; the rest of the record keeps 0xEE.
        std::memcpy(record.field(), c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(fieldToText(*field, record.bytes, false), c.edit);
        EXPECT_STREQ(fieldToText(*field, record.bytes, true), c.display);
    }
}

// A positive displayWidth right-aligns and cuts from the front, keeping 345 of -12345. A negative
// one left-aligns and keeps the first 3 characters, abc.
TEST_F(FieldConversion, DisplayFittingKeepsTheEndOfRightAlignedAndTheStartOfLeftAligned) {
    auto number = makeField(kTypeInteger, 4);
    number->displayWidth = 3;
    Record record;
    textToField(*number, record.bytes, "-12345");
    EXPECT_STREQ(fieldToText(*number, record.bytes, true), "345");

    auto text = makeField(kTypeString, 8);
    text->displayWidth = -3;
    textToField(*text, record.bytes, "abcdefgh");
    EXPECT_STREQ(fieldToText(*text, record.bytes, true), "abc");
}

// Float(8) holds a double. With width 10 and 2 decimals, 3.14159 displays as 3.14 followed by a
// blank for the sign, while edit mode keeps every digit.
TEST_F(FieldConversion, FloatTextAndRoundTrips) {
    auto field = makeField(kTypeFloat, 8);
    field->displayWidth = 10;
    field->decimals = 2;
    Record record;
    ASSERT_TRUE(textToField(*field, record.bytes, "3.14159"));
    EXPECT_STREQ(fieldToText(*field, record.bytes, true), "     3.14 ");
    EXPECT_STREQ(fieldToText(*field, record.bytes, false), "3.14159");

    ASSERT_TRUE(
        textToField(*field, record.bytes, "12.5-"));  // the display form of a negative value
    double stored;
    std::memcpy(&stored, record.field(), 8);
    EXPECT_EQ(stored, -12.5);

    struct Case {
        int size;
        const char* text;
    };
    // Each size in use, 4, 8 and 10, must give back exactly the text it took, and write only its
    // own bytes.
    const Case roundTrips[] = {{4, "0.666667"}, {8, "-1250"}, {10, "1.5"}, {8, "0.001"}, {4, "0"}};
    for (const Case& c : roundTrips) {
        SCOPED_TRACE(testing::Message() << "Float(" << c.size << ") " << c.text);
        auto f = makeField(kTypeFloat, c.size);
        Record r;
        ASSERT_TRUE(textToField(*f, r.bytes, c.text));
        EXPECT_STREQ(fieldToText(*f, r.bytes, false), c.text);
        EXPECT_TRUE(r.guardsIntact(c.size));
    }

    // Sizes without a real format store nothing and show nothing.
    auto odd = makeField(kTypeFloat, 6);
    Record r;
    EXPECT_TRUE(textToField(*odd, r.bytes, "1.5"));
    EXPECT_EQ(r.fieldBytes(6), std::vector<unsigned char>(6, 0xEE));
    EXPECT_STREQ(fieldToText(*odd, r.bytes, false), "");
}

// BFloat accepts a trailing minus and an exponent. Text that is not a number stores 0 and still
// succeeds, as abc shows.
TEST_F(FieldConversion, BFloatTextRoundTrips) {
    struct Case {
        int size;
        const char* text;
        const char* edit;
    };
    const Case cases[] = {
        {4, "1.5", "1.5"},  {8, "1.5", "1.5"}, {4, "2.5-", "-2.5"}, {8, " -0.125", "-0.125"},
        {8, "1e3", "1000"}, {4, "abc", "0"},   {8, "0", "0"},       {8, "123456.789", "123456.789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "BFloat(" << c.size << ") " << c.text);
        auto field = makeField(kTypeBFloat, c.size);
        Record record;
        ASSERT_TRUE(textToField(*field, record.bytes, c.text));
        EXPECT_TRUE(record.guardsIntact(c.size));
        EXPECT_STREQ(fieldToText(*field, record.bytes, false), c.edit);
    }
    // The exact four bytes for 1 pin down the stored layout.
    auto one = makeField(kTypeBFloat, 4);
    Record record;
    textToField(*one, record.bytes, "1");
    EXPECT_EQ(record.fieldBytes(4), bytesOf({0, 0, 0, 0x81}));
}

// The first byte holds hundredths and is kept from the record, 42 here, since neither text gives
// any. Bytes 1 to 3 take seconds, minutes and hours, so 3:05p is 15 hours with 0 seconds.
TEST_F(FieldConversion, TimeKeepsItsHundredths) {
    auto field = makeField(kTypeTime, 4);
    Record record;
    record.set({42, 0, 0, 0});
    ASSERT_TRUE(textToField(*field, record.bytes, "1:02:03"));
    EXPECT_EQ(record.fieldBytes(4), bytesOf({42, 3, 2, 1}));
    ASSERT_TRUE(textToField(*field, record.bytes, "3:05p"));
    EXPECT_EQ(record.fieldBytes(4), bytesOf({42, 0, 5, 15}));
}

// Integer types give Integer kind: Unsigned(2) FE FF is 65534. Decimal and Currency give Real. Any
// nonzero Logical byte becomes 1. Date and Time give their parts in the order they are stored.
TEST_F(FieldConversion, FieldToVariantByType) {
    Variant v;
    Record record;

    auto text = makeField(kTypeString, 5);
    textToField(*text, record.bytes, "ab");
    ASSERT_TRUE(fieldToVariant(*text, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::String);
    EXPECT_STREQ(v.text, "ab");

    auto integer = makeField(kTypeInteger, 2);
    record.set({0xFE, 0xFF});
    ASSERT_TRUE(fieldToVariant(*integer, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Integer);
    EXPECT_EQ(v.integer, -2);

    auto oddInteger = makeField(kTypeInteger, 3);  // sign-extended from any size up to 8
    record.set({0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(fieldToVariant(*oddInteger, record.bytes, v));
    EXPECT_EQ(v.integer, -1);

    auto unsignedField = makeField(kTypeUnsigned, 2);
    record.set({0xFE, 0xFF});
    ASSERT_TRUE(fieldToVariant(*unsignedField, record.bytes, v));
    EXPECT_EQ(v.integer, 65534);

    auto decimal = makeField(kTypeDecimal, 3, 2);
    record.set({0x00, 0x15, 0x0D});
    ASSERT_TRUE(fieldToVariant(*decimal, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Real);
    EXPECT_EQ(v.real, -1.5L);

    auto currency = makeField(kTypeCurrency, 8);
    textToField(*currency, record.bytes, "-12.25");
    ASSERT_TRUE(fieldToVariant(*currency, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Real);
    EXPECT_EQ(v.real, -12.25L);

    auto logical = makeField(kTypeLogical, 1);
    record.set({5});
    ASSERT_TRUE(fieldToVariant(*logical, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Logical);
    EXPECT_EQ(v.logical, 1);

    auto date = makeField(kTypeDate, 4);
    record.set({31, 12, 0xCF, 0x07});
    ASSERT_TRUE(fieldToVariant(*date, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Date);
    EXPECT_EQ(v.date, (DateValue{31, 12, 1999}));

    auto time = makeField(kTypeTime, 4);
    record.set({9, 8, 7, 6});
    ASSERT_TRUE(fieldToVariant(*time, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::Time);
    EXPECT_EQ(v.time, (TimeValue{9, 8, 7, 6}));

    auto extended = makeField(kTypeFloat, 10);
    textToField(*extended, record.bytes, "0.1");
    ASSERT_TRUE(fieldToVariant(*extended, record.bytes, v));
    EXPECT_EQ(v.real, parseReal("0.1"));  // the extended value itself, not through a double

    auto lstring = makeField(kTypeLString, 6);
    textToField(*lstring, record.bytes, "hey");
    ASSERT_TRUE(fieldToVariant(*lstring, record.bytes, v));
    EXPECT_EQ(v.kind, VariantKind::String);
    EXPECT_STREQ(v.text, "hey");

    // Currency gives a value only at 8 bytes. Four bytes fails, as do the unsupported types below.
    auto shortCurrency = makeField(kTypeCurrency, 4);
    EXPECT_FALSE(fieldToVariant(*shortCurrency, record.bytes, v));

    for (int type : {int{kTypeMoney}, int{kTypeNumeric}, int{kTypeLvar}, int{kTypeNumericSTS},
                     int{kTypeNumericSA}, 77}) {
        SCOPED_TRACE(type);
        auto unsupported = makeField(type, 4);
        EXPECT_FALSE(fieldToVariant(*unsupported, record.bytes, v));
    }

    // Without a record every type reads as its zero.
    ASSERT_TRUE(fieldToVariant(*date, nullptr, v));
    EXPECT_EQ(v.date, (DateValue{0, 0, 0}));
    ASSERT_TRUE(fieldToVariant(*text, nullptr, v));
    EXPECT_STREQ(v.text, "");
    ASSERT_TRUE(fieldToVariant(*decimal, nullptr, v));
    EXPECT_EQ(v.real, 0.0L);
}

// Each helper returns a Variant of a single kind, for building the table rows below.
Variant integerValue(int64_t n) {
    Variant v;
    v.setInteger(n);
    return v;
}

Variant realValue(long double r) {
    Variant v;
    v.setReal(r);
    return v;
}

Variant textValue(const char* s) {
    Variant v;
    v.setText(s);
    return v;
}

Variant logicalValue(bool b) {
    Variant v;
    v.setLogical(b);
    return v;
}

Variant dateValue(DateValue d) {
    Variant v;
    v.setDate(d);
    return v;
}

struct VariantStoreCase {
    const char* label;
    int type;
    int size;
    int decimals;
    Variant value;
    bool stored;
    std::vector<unsigned char> bytes;
};

// Reals go into integers rounded half to even, so 2.5 gives 2 and 3.5 gives 4, and -1.6 rounds to
// -2. A logical counts as 0 or 1 in an integer, while text is never turned into a number.
// Unsigned(1) refuses -1, but Unsigned(8) takes it as all FF.
TEST_F(FieldConversion, VariantToFieldByType) {
    // An Integer is read as a day number for a Date, 7244 being 31 December 1999, while a Real is
    // refused. Decimal(3) with 2 decimals turns 12 into 01 20 0F and refuses 1000, which would
    // need 100000. A logical field takes any nonzero integer as 1, so -3 gives 1.
    const VariantStoreCase cases[] = {
        {"string", kTypeString, 4, 0, textValue("ab"), true, bytesOf({'a', 'b', ' ', ' '})},
        {"string too long", kTypeString, 2, 0, textValue("abc"), false, {}},
        {"integer into string", kTypeString, 4, 0, integerValue(1), false, {}},
        {"integer", kTypeInteger, 2, 0, integerValue(-2), true, bytesOf({0xFE, 0xFF})},
        {"integer range", kTypeInteger, 1, 0, integerValue(128), false, {}},
        {"real halves to even 2.5", kTypeInteger, 2, 0, realValue(2.5L), true, bytesOf({2, 0})},
        {"real halves to even 3.5", kTypeInteger, 2, 0, realValue(3.5L), true, bytesOf({4, 0})},
        {"real negative", kTypeInteger, 2, 0, realValue(-1.6L), true, bytesOf({0xFE, 0xFF})},
        {"real beyond 32 bits", kTypeInteger, 8, 0, realValue(1e12L), false, {}},
        {"logical into integer", kTypeInteger, 1, 0, logicalValue(true), true, bytesOf({1})},
        {"text into integer", kTypeInteger, 1, 0, textValue("1"), false, {}},
        {"unsigned", kTypeUnsigned, 1, 0, integerValue(255), true, bytesOf({0xFF})},
        {"unsigned negative", kTypeUnsigned, 1, 0, integerValue(-1), false, {}},
        {"unsigned 8 any", kTypeUnsigned, 8, 0, integerValue(-1), true,
         std::vector<unsigned char>(8, 0xFF)},
        {"float from integer", kTypeFloat, 4, 0, integerValue(1), true,
         bytesOf({0, 0, 0x80, 0x3F})},
        {"float from text", kTypeFloat, 4, 0, textValue("1"), false, {}},
        {"date", kTypeDate, 4, 0, dateValue(DateValue{1, 1, 2000}), true,
         bytesOf({1, 1, 0xD0, 0x07})},
        {"date from day number", kTypeDate, 4, 0, integerValue(7244), true,
         bytesOf({31, 12, 0xCF, 0x07})},
        {"date from real", kTypeDate, 4, 0, realValue(7244), false, {}},
        {"time from date", kTypeTime, 4, 0, dateValue(DateValue{1, 1, 2000}), false, {}},
        {"decimal from real", kTypeDecimal, 3, 2, realValue(-1.5L), true,
         bytesOf({0x00, 0x15, 0x0D})},
        {"decimal from integer", kTypeDecimal, 3, 2, integerValue(12), true,
         bytesOf({0x01, 0x20, 0x0F})},
        {"decimal too large", kTypeDecimal, 3, 2, integerValue(1000), false, {}},
        {"decimal from text", kTypeDecimal, 3, 2, textValue("1"), false, {}},
        {"currency from real", kTypeCurrency, 8, 0, realValue(-1.5L), true,
         bytesOf({0x68, 0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"currency from integer", kTypeCurrency, 8, 0, integerValue(7), true,
         bytesOf({0x70, 0x11, 0x01, 0, 0, 0, 0, 0})},
        {"logical from string", kTypeLogical, 1, 0, textValue("t"), true, bytesOf({1})},
        {"logical from Yes", kTypeLogical, 1, 0, textValue("Yes"), true, bytesOf({0})},
        {"logical from integer", kTypeBit, 1, 0, integerValue(-3), true, bytesOf({1})},
        {"logical from real", kTypeLogical, 1, 0, realValue(1), false, {}},
        {"bfloat", kTypeBFloat, 4, 0, integerValue(1), true, bytesOf({0, 0, 0, 0x81})},
        {"bfloat from logical", kTypeBFloat, 4, 0, logicalValue(true), false, {}},
        {"lstring from integer", kTypeLString, 4, 0, integerValue(-12), true,
         bytesOf({3, '-', '1', '2'})},
        {"zstring from real", kTypeZString, 5, 0, realValue(2.5L), true,
         bytesOf({'2', '.', '5', 0, 0})},
        {"zstring too long", kTypeZString, 3, 0, textValue("abc"), false, {}},
        {"note from date", kTypeNote, 12, 0, dateValue(DateValue{1, 1, 2000}), false, {}},
        {"money", kTypeMoney, 8, 0, integerValue(1), false, {}},
        {"currency of 4 bytes", kTypeCurrency, 4, 0, integerValue(1), false, {}},
    };
    // Each case runs twice: once storing into a record of markers, and once with no record to
    // check the result alone.
    for (const VariantStoreCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto field = makeField(c.type, c.size, c.decimals);
        Record record;
        EXPECT_EQ(variantToField(*field, record.bytes, c.value), c.stored);
        std::vector<unsigned char> expected =
            c.stored ? c.bytes : std::vector<unsigned char>(c.size, 0xEE);
        EXPECT_EQ(record.fieldBytes(c.size), expected);
        EXPECT_TRUE(record.guardsIntact(c.size));
        // Without a record only the result is given; Decimal and Currency
        // take any number then, as their text is only checked on storing.
        bool decimalKind = c.type == kTypeDecimal || (c.type == kTypeCurrency && c.size == 8);
        bool withoutRecord = decimalKind ? c.value.isNumber() : c.stored;
        EXPECT_EQ(variantToField(*field, nullptr, c.value), withoutRecord) << "without a record";
    }
}

// Text into a field, out to a Variant, then back into a fresh record must reproduce the same
// bytes. fieldToVariant must therefore keep everything variantToField needs.
TEST_F(FieldConversion, VariantRoundTripsThroughFields) {
    struct Case {
        int type;
        int size;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {kTypeInteger, 4, 0, "-123456"},   {kTypeUnsigned, 4, 0, "4000000000"},
        {kTypeDecimal, 5, 3, "-1234.567"}, {kTypeCurrency, 8, 0, "-98.7654"},
        {kTypeDate, 4, 0, "02/29/2000"},   {kTypeTime, 4, 0, "11:59:59p"},
        {kTypeLString, 8, 0, "hello"},     {kTypeString, 6, 0, "abc"},
        {kTypeBFloat, 8, 0, "-0.375"},     {kTypeFloat, 8, 0, "6.02e23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto field = makeField(c.type, c.size, c.decimals);
        Record source, target;
        ASSERT_TRUE(textToField(*field, source.bytes, c.text));
        Variant v;
        ASSERT_TRUE(fieldToVariant(*field, source.bytes, v));
        ASSERT_TRUE(variantToField(*field, target.bytes, v));
        EXPECT_EQ(target.fieldBytes(c.size), source.fieldBytes(c.size));
    }
}

// Each case also runs with a and b swapped and must give the negated result. Strings compare bytes
// with blank padding, so abc is above ABD ('a' 0x61 over 'A' 0x41) and ab is below abc. Flag 0x400
// ignores case, putting abc below ABD. Currency and Note always compare equal. 0x20 with no table
// falls back to bytes, so a is above B.
TEST_F(FieldConversion, CompareOrders) {
    struct Case {
        const char* label;
        int type;
        int size;
        uint16_t flags;
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"date across the year", kTypeDate, 4, 0, "12/31/1999", "1/1/2000", -1},
        {"date equal", kTypeDate, 4, 0, "1/1/2000", "1/1/2000", 0},
        {"time", kTypeTime, 4, 0, "11:00p", "8:00a", 1},
        {"currency never orders", kTypeCurrency, 8, 0, "1", "2", 0},
        {"integer signed", kTypeInteger, 2, 0, "-1", "1", -1},
        {"auto increment", kTypeAutoIncrement, 4, 0, "10", "9", 1},
        {"unsigned", kTypeUnsigned, 2, 0, "65535", "1", 1},
        {"logical", kTypeLogical, 1, 0, "N", "Y", -1},
        {"float", kTypeFloat, 8, 0, "-2.5", "-2.25", -1},
        {"bfloat", kTypeBFloat, 4, 0, "-1", "0.5", -1},
        {"decimal", kTypeDecimal, 3, 0, "-5", "3", -1},
        {"string bytes", kTypeString, 4, 0, "abc", "ABD", 1},
        {"string prefix first", kTypeString, 4, 0, "ab", "abc", -1},
        {"string case-insensitive", kTypeString, 4, 0x400, "abc", "ABD", -1},
        {"string case-insensitive equal", kTypeString, 4, 0x400, "abc", "ABC", 0},
        {"zstring", kTypeZString, 4, 0, "b", "a", 1},
        {"lstring", kTypeLString, 4, 0x400, "B", "a", 1},
        {"note never orders", kTypeNote, 4, 0, "b", "a", 0},
        {"collating flag without a table: bytes", kTypeString, 4, 0x20, "a", "B", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto field = makeField(c.type, c.size);
        field->flags = c.flags;
        Record a, b;
        ASSERT_TRUE(textToField(*field, a.bytes, c.a));
        ASSERT_TRUE(textToField(*field, b.bytes, c.b));
        EXPECT_EQ(compareFieldValues(*field, a.bytes, b.bytes), c.expected);
        EXPECT_EQ(compareFieldValues(*field, b.bytes, a.bytes), -c.expected);
    }
}

TEST_F(FieldConversion, CompareThroughTheListsCollatingTable) {
    // A sequence that sorts 'z' first and otherwise keeps byte order.
    unsigned char table[256];
    // Starts from the identity table, so only z is moved.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    table['z'] = 0;
    // The table is found through the list the field is added to. With 0x20, z maps to 0 and za
    // sorts before aa; with flag 0 the plain bytes put za after aa.
    FieldList segments;
    segments.collatingTable = table;
    FieldDef* field = makeField(kTypeString, 4).release();
    field->flags = 0x20;
    segments.add(field);
    Record a, b;
    textToField(*field, a.bytes, "za");
    textToField(*field, b.bytes, "aa");
    EXPECT_EQ(compareFieldValues(*field, a.bytes, b.bytes), -1);
    field->flags = 0;
    EXPECT_EQ(compareFieldValues(*field, a.bytes, b.bytes), 1);
}

// The length byte caps an LString at 255 characters, even though 300 bytes could hold more. 256
// characters are refused without touching the length byte; 255 are stored with 255 as the length.
TEST_F(FieldConversion, LStringLongerThanItsLengthByteIsRejected) {
    auto field = makeField(kTypeLString, 300);
    std::vector<unsigned char> record(320, 0xEE);
    EXPECT_FALSE(textToField(*field, record.data(), std::string(256, 'x').c_str()));
    EXPECT_EQ(record[kOffset], 0xEE);
    ASSERT_TRUE(textToField(*field, record.data(), std::string(255, 'x').c_str()));
    EXPECT_EQ(record[kOffset], 255);
    EXPECT_EQ(fieldToText(*field, record.data(), false).length(), 255);
}

// Every call must give an empty text, a zero value or an equal comparison, and every byte of the
// record must keep its marker.
TEST_F(FieldConversion, DamagedOffsetTouchesNoBytes) {
    auto field = makeField(kTypeInteger, 2);
    field->position = -4;  // an offset above 32767 read as signed
    Record record;
    EXPECT_STREQ(fieldToText(*field, record.bytes, false), "");
    EXPECT_FALSE(textToField(*field, record.bytes, "1"));
    variantToField(*field, record.bytes, integerValue(1));  // only tried, as without a record
    Variant v;
    ASSERT_TRUE(fieldToVariant(*field, record.bytes, v));
    EXPECT_EQ(v.integer, 0);
    EXPECT_EQ(compareFieldValues(*field, record.bytes, record.bytes), 0);
    EXPECT_EQ(std::vector<unsigned char>(record.bytes, record.bytes + sizeof record.bytes),
              std::vector<unsigned char>(sizeof record.bytes, 0xEE));
}

// A marker join that fetchFromJoin recognises by its address.
Join* const kSomeJoin = reinterpret_cast<Join*>(0x1000);

// With no fetch hook, a joined field has no record to work on. Reads give an empty text, a blank
// column of 6 or zero. A store reports success without writing into the viewed record. A
// comparison reports a program error.
TEST_F(FieldConversion, JoinedFieldWithoutJoinedRecord) {
    auto field = makeField(kTypeInteger, 2);
    field->joinLink = kSomeJoin;
    Record record;
    record.set({5, 0});
    EXPECT_STREQ(fieldToText(*field, record.bytes, false), "");
    EXPECT_STREQ(fieldToText(*field, record.bytes, true), "      ");
    EXPECT_TRUE(textToField(*field, record.bytes, "7"));
    EXPECT_EQ(record.fieldBytes(2), bytesOf({5, 0}));  // nothing written into the viewed record
    Variant v;
    ASSERT_TRUE(fieldToVariant(*field, record.bytes, v));
    EXPECT_EQ(v.integer, 0);

    EXPECT_EQ(compareFieldValues(*field, record.bytes, record.bytes), 0);
    EXPECT_STREQ(lastDictionaryMessageHeading(), "Program error");
    EXPECT_STREQ(lastDictionaryMessageDetail(), "Join field in Compare()");
}

// The joined record the hook hands out; the field reads and writes its bytes at kOffset within it.
unsigned char joinedRecord[16];

// Returns joinedRecord only for kSomeJoin, so any other join has no record.
void* fetchFromJoin(Join* join, const void*) {
    return join == kSomeJoin ? joinedRecord : nullptr;
}

// With the hook installed, the field works on joinedRecord instead of the viewed record. 300 lands
// there as 2C 01, and the viewed record keeps its markers.
TEST_F(FieldConversion, JoinedFieldWorksOnTheJoinedRecord) {
    fieldValueHooks().fetchJoinedRecord = fetchFromJoin;
    std::memset(joinedRecord, 0, sizeof joinedRecord);
    auto field = makeField(kTypeInteger, 2);
    field->joinLink = kSomeJoin;
    Record record;
    ASSERT_TRUE(textToField(*field, record.bytes, "300"));
    EXPECT_EQ(joinedRecord[kOffset], 0x2C);
    EXPECT_EQ(joinedRecord[kOffset + 1], 0x01);
    EXPECT_TRUE(record.guardsIntact(2));
    EXPECT_EQ(record.fieldBytes(2), std::vector<unsigned char>(2, 0xEE));
    EXPECT_STREQ(fieldToText(*field, record.bytes, false), "300");
    ASSERT_TRUE(variantToField(*field, record.bytes, integerValue(-1)));
    EXPECT_EQ(joinedRecord[kOffset], 0xFF);
}

// Ignores the formula text, reads the Int16 at kOffset and multiplies it by 2.5, so a record
// holding 3 evaluates to 7.5.
bool evaluateDouble(const FieldDef&, const void* record, Variant& result) {
    int16_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + kOffset, 2);
    result.setReal(value * 2.5L);
    return true;
}

bool evaluateFails(const FieldDef&, const void*, Variant&) {
    return false;
}

// Calculated fields get their value only through fieldValueHooks().evaluateFormula. With no
// evaluator, or a failing one, the text is ** Error ** and no Variant is given. They can never be
// stored into.
TEST_F(FieldConversion, CalculatedFieldsGoThroughTheFormulaHook) {
    FieldDef calc("Calc", "Qty * 2.5", 8, 2);
    Record record;
    record.set({3, 0});
    Variant v;
    EXPECT_STREQ(fieldToText(calc, record.bytes, false), "** Error **");  // no evaluator yet
    EXPECT_FALSE(fieldToVariant(calc, record.bytes, v));

    fieldValueHooks().evaluateFormula = evaluateDouble;
    // Width 8 with 2 decimals shows 7.50 right-aligned, with a blank after it for the sign.
    EXPECT_STREQ(fieldToText(calc, record.bytes, true), "   7.50 ");
    EXPECT_STREQ(fieldToText(calc, record.bytes, false), "7.5");
    ASSERT_TRUE(fieldToVariant(calc, record.bytes, v));
    EXPECT_EQ(v.real, 7.5L);
    EXPECT_FALSE(textToField(calc, record.bytes, "1"));
    EXPECT_FALSE(variantToField(calc, record.bytes, v));

    fieldValueHooks().evaluateFormula = evaluateFails;
    EXPECT_STREQ(fieldToText(calc, record.bytes, false), "** Error **");
    // The 11-character error text keeps its last 8 characters, as right-aligned text does.
    EXPECT_STREQ(fieldToText(calc, record.bytes, true), "Error **");  // fitted to the column of 8
}

// Accumulating makes the total Real even from integers, so 1 + 2 + 3 shows as 6. Resetting makes
// it Integer 0 again.
TEST_F(FieldConversion, Totals) {
    auto field = makeField(kTypeInteger, 2);
    resetFieldTotal(*field);
    EXPECT_STREQ(fieldTotalText(*field), "0");
    for (int n : {1, 2, 3}) accumulate(field->total, integerValue(n));
    EXPECT_EQ(field->total.kind, VariantKind::Real);
    EXPECT_STREQ(fieldTotalText(*field), "6");
    resetFieldTotal(*field);
    EXPECT_EQ(field->total.kind, VariantKind::Integer);
    EXPECT_STREQ(fieldTotalText(*field), "0");
}

}  // namespace
}  // namespace kvx
