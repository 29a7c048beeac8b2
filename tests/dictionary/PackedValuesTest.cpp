// Packed decimal and BFloat field bytes: text both ways and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dictionary/BFloat.h"
#include "dictionary/OrdinaryReal.h"
#include "dictionary/PackedDecimal.h"

namespace kvx {
namespace {

// Lets cases list bytes as ints. Each int is narrowed to its low byte.
std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Display text puts the sign after the digits with a space for positive values. Edit text puts a
// leading '-' and nothing for positive values.
struct DecimalTextCase {
    std::vector<unsigned char> bytes;
    int decimals;
    const char* display;
    const char* edit;
};

TEST(PackedDecimal, TextInBothModes) {
    const DecimalTextCase cases[] = {
        {bytesOf({0x00, 0x15, 0x0D}), 2, "1.50-", "-1.50"},
        {bytesOf({0x00, 0x00, 0x0F}), 2, "0.00 ", "0.00"},
        {bytesOf({0x12, 0x34, 0x5F}), 2, "123.45 ", "123.45"},
        {bytesOf({0x12, 0x34, 0x5C}), 0, "12345 ", "12345"},  // any sign but 0xD is positive
        {bytesOf({0x00, 0x00, 0x5D}), 0, "5-", "-5"},
        {bytesOf({0x00, 0x00, 0x0F}), 0, "0 ", "0"},
        {bytesOf({0x00, 0x5F}), 3, "0.005 ",
         "0.005"},                        // fewer digits than decimals + 1: zeros in front
        {bytesOf({0x0C}), 0, "0 ", "0"},  // size 1 holds one digit
    };
    for (const DecimalTextCase& c : cases) {
        int size = static_cast<int>(c.bytes.size());
        SCOPED_TRACE(testing::Message() << "display " << c.display);
        // Each byte holds two digits except the last, whose low nibble is the sign. Three bytes
        // therefore hold five digits: {0x00, 0x15, 0x0D} is 00150, or 1.50 negative with two
        // decimals.
        EXPECT_STREQ(packedDecimalText(c.bytes.data(), size, c.decimals, true), c.display);
        EXPECT_STREQ(packedDecimalText(c.bytes.data(), size, c.decimals, false), c.edit);
    }
}

struct DecimalStoreCase {
    const char* text;
    bool stored;
    std::vector<unsigned char> bytes;  // expected when stored
};

TEST(PackedDecimal, FromTextSizeThreeTwoDecimals) {
    const DecimalStoreCase cases[] = {
        {"123.456", true, bytesOf({0x12, 0x34, 0x5F})},  // cut, not rounded
        {"-1.5", true, bytesOf({0x00, 0x15, 0x0D})},
        {"1.5-", true, bytesOf({0x00, 0x15, 0x0D})},
        {"  7  ", true, bytesOf({0x00, 0x70, 0x0F})},
        {"", true, bytesOf({0x00, 0x00, 0x0F})},
        {".05", true, bytesOf({0x00, 0x00, 0x5F})},
        {"1234", false, {}},  // 4 integer digits, the field holds 3
        {"999.99", true, bytesOf({0x99, 0x99, 0x9F})},
    };
    for (const DecimalStoreCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The field is prefilled so that a refused text can be seen to leave every byte unchanged.
        unsigned char field[3] = {0xAA, 0xBB, 0xCC};
        // Positive values are stored with sign nibble 0xF and negative ones with 0xD. Extra
        // decimals are cut, an empty text stores zero, and size 3 with 2 decimals leaves room for
        // only 3 integer digits.
        EXPECT_EQ(packedDecimalFromText(c.text, field, 3, 2), c.stored);
        if (c.stored) {
            EXPECT_EQ(std::vector<unsigned char>(field, field + 3), c.bytes);
        } else {
            EXPECT_EQ(std::vector<unsigned char>(field, field + 3), bytesOf({0xAA, 0xBB, 0xCC}));
        }
    }
}

TEST(PackedDecimal, EditTextReadsBack) {
    const char* texts[] = {"-0.01", "12.34", "0.00", "-999.99", "5.00"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        unsigned char field[3];
        ASSERT_TRUE(packedDecimalFromText(text, field, 3, 2));
        // Storing edit text and formatting it again must give the same text, with "0.00" staying
        // unsigned.
        EXPECT_STREQ(packedDecimalText(field, 3, 2, false), text);
    }
}

// The value from the digits is the double the edit text reads as, for every
// size and decimal count it answers; nibbles above 9 and numbers beyond the
// exact doubles are left to the text.
TEST(PackedDecimal, ValueMatchesTheEditText) {
    std::uint64_t state = 12345;
    // Each step advances a 64-bit state by multiply-and-add and returns its top byte, so every run
    // sees the same bytes from seed 12345.
    auto nextByte = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned char>(state >> 56);
    };
    int answered = 0;
    for (int size = 1; size <= 12; ++size) {
        // Decimals run from -1 to 2·size, past the 2·size - 1 digits a field holds, so the
        // zero-filling in front and the negative count are both exercised. There are 180 size and
        // decimal pairs with 400 rounds each, 72000 patterns in all.
        for (int decimals = -1; decimals <= 2 * size; ++decimals) {
            for (int round = 0; round < 400; ++round) {
                unsigned char bytes[12];
                for (int i = 0; i < size; ++i) {
                    bytes[i] = nextByte();
                    // Mostly proper digits, so that most patterns are answered.
                    if (round % 4 != 0)
                        bytes[i] = static_cast<unsigned char>(((bytes[i] >> 4) % 10) << 4 |
                                                              (bytes[i] & 0x0F) % 10);
                    // Every third round zeroes the front half of the bytes, giving leading zeros
                    // and small values.
                    if (round % 3 == 0 && i < size / 2) bytes[i] = 0;
                }
                // Even rounds force a proper sign nibble, 0xF on every eighth round and 0xD
                // otherwise. Odd rounds keep whatever the random byte left there.
                if (round % 2 == 0)
                    bytes[size - 1] = static_cast<unsigned char>((bytes[size - 1] & 0xF0) |
                                                                 (round % 8 == 0 ? 0x0F : 0x0D));
                Estring text = packedDecimalText(bytes, size, decimals, false);
                double fromText = ordinaryTextToDouble(text.c_str());
                double value = 12.5;
                // When the digits can't be answered, the value must stay at its preset 12.5.
                if (!packedDecimalValue(bytes, size, decimals, value)) {
                    EXPECT_EQ(value, 12.5);
                    continue;
                }
                ++answered;
                SCOPED_TRACE(text.c_str());
                // The comparison is by bytes, so a zero whose sign differs from the text's reading
                // fails.
                EXPECT_EQ(std::memcmp(&value, &fromText, sizeof value), 0)
                    << value << " " << fromText;
            }
        }
    }
    // At least 10000 answered patterns keep the comparison above from passing with too few
    // answered.
    EXPECT_GT(answered, 10000);
    // Negative zero keeps its sign, as "-0.00" reads.
    const unsigned char negativeZero[] = {0x00, 0x0D};
    double value = 0;
    ASSERT_TRUE(packedDecimalValue(negativeZero, 2, 2, value));
    EXPECT_TRUE(std::signbit(value));
    // Nibble 0xA is not a digit, so the value is refused.
    const unsigned char notDigits[] = {0x1A, 0x0F};
    EXPECT_FALSE(packedDecimalValue(notDigits, 2, 0, value));
}

TEST(BFloat, KnownBitPatterns) {
    // 1.0 and -1.0 as the engine's worked examples give them.
    EXPECT_EQ(singleToBFloat(1.0f), 0x81000000u);
    // The patterns for 1.0 and -1.0 differ only in bit 0x00800000, just after the first byte.
    EXPECT_EQ(singleToBFloat(-1.0f), 0x81800000u);
    EXPECT_EQ(bfloatToSingle(0x81000000u), 1.0f);
    EXPECT_EQ(bfloatToSingle(0x81800000u), -1.0f);
    EXPECT_EQ(bfloatToSingle(0), 0.0f);
    EXPECT_EQ(singleToBFloat(0.0f), 0u);
    EXPECT_EQ(doubleToBFloat(1.0), 0x8100000000000000ull);
    EXPECT_EQ(bfloatToDouble(0x8100000000000000ull), 1.0);
    EXPECT_EQ(bfloatToDouble(0x8180000000000000ull), -1.0);
    EXPECT_EQ(doubleToBFloat(0.0), 0ull);
}

TEST(BFloat, RoundTrips) {
    const double values[] = {1.0, -1.0, 0.5, 3.14159, -12345.678, 1e-10, 1e20, 0.1};
    for (double v : values) {
        SCOPED_TRACE(v);
        float single = static_cast<float>(v);
        // A float survives the 4-byte form exactly, and a double survives the 8-byte form.
        EXPECT_EQ(bfloatToSingle(singleToBFloat(single)), single);
        // The 8-byte form keeps 52 mantissa bits (3 extra bits are zero).
        EXPECT_EQ(bfloatToDouble(doubleToBFloat(v)), v);
    }
}

TEST(BFloat, DoubleDropsTheLowestThreeMantissaBits) {
    uint64_t bits = 0x8100000000000007ull;  // 1.0 with the lowest 3 BFloat bits set
    // Setting the three lowest bits of the 8-byte form still reads as 1.0, so those bits are
    // dropped on conversion.
    EXPECT_EQ(bfloatToDouble(bits), 1.0);
}

}  // namespace
}  // namespace kvx
