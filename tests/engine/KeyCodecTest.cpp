// The key encoder: the worked examples, and for each key type that byte order of
// the encodings equals the order of the values they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/KeyCodec.h"

namespace kvx::engine {
namespace {

// Renders each byte as two uppercase hex digits separated by spaces, so bytes 0x01 and 0xAB become
// "01 AB"; comparing these strings instead of raw bytes makes a failed expectation print a
// readable difference.
std::string hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each int becomes one char by truncation, so 0xFF is stored as the byte 0xFF even where char is
// signed; this lets the tables below spell out bytes above 127.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// Builds a one-segment definition on the fly; raw points at the segment's own bytes, and 0x100 is
// always added to the caller's flags, so callers pass only the bits under test.
std::string encode(int type, int length, const std::string& raw, int flags = 0,
                   const AcsTable* acs = nullptr) {
    SegmentDef seg;
    seg.length = length;
    seg.flags = flags | 0x100;
    seg.keyType = type;
    std::string out;
    encodeSegment(seg, acs, reinterpret_cast<const uint8_t*>(raw.data()), out);
    return out;
}

// Each case gives key type, segment length, flags, raw input and the expected encoding; the hex
// comparison prints c.what so a failure names its case.
TEST(KeyCodec, WorkedExamples) {
    struct Case {
        const char* what;
        int type, length, flags;
        std::string raw;
        std::string expected;
    };
    // The last case, "int 1 descending", expects 7F FE, which is 80 01 from "int 1" with every bit
    // inverted (0x80 ^ 0xFF = 0x7F, 0x01 ^ 0xFF = 0xFE).
    const Case cases[] = {
        {"int 1", 1, 2, 0, bytes({0x01, 0x00}), bytes({0x80, 0x01})},
        {"int -1", 1, 2, 0, bytes({0xFF, 0xFF}), bytes({0x7F, 0xFF})},
        {"float 1.0", 2, 4, 0, bytes({0, 0, 0x80, 0x3F}), bytes({0xBF, 0x80, 0, 0})},
        {"float -1.0", 2, 4, 0, bytes({0, 0, 0x80, 0xBF}), bytes({0x40, 0x7F, 0xFF, 0xFF})},
        {"float -0.0", 2, 4, 0, bytes({0, 0, 0, 0x80}), bytes({0x80, 0, 0, 0})},
        {"date 1999-12-31", 3, 4, 0, bytes({0x1F, 0x0C, 0xCF, 0x07}),
         bytes({0x07, 0xCF, 0x0C, 0x1F})},
        {"date 2000-01-01", 3, 4, 0, bytes({0x01, 0x01, 0xD0, 0x07}),
         bytes({0x07, 0xD0, 0x01, 0x01})},
        {"decimal +12", 5, 2, 0, bytes({0x01, 0x2F}), bytes({0x02, 0x01, 0x20})},
        {"decimal -12", 5, 2, 0, bytes({0x01, 0x2D}), bytes({0x01, 0xFE, 0xD0})},
        {"decimal -5", 5, 2, 0, bytes({0x00, 0x5D}), bytes({0x01, 0xFF, 0xA0})},
        {"decimal -0", 5, 2, 0, bytes({0x00, 0x0D}), bytes({0x02, 0x00, 0x00})},
        {"bfloat 1.0", 9, 4, 0, bytes({0, 0, 0, 0x81}), bytes({0x03, 0x81, 0, 0, 0})},
        {"bfloat -1.0", 9, 4, 0, bytes({0, 0, 0x80, 0x81}), bytes({0x01, 0x7E, 0xFF, 0xFF, 0xFF})},
        {"zstring AB", 11, 4, 0, bytes({0x41, 0x42, 0x00, 0x78}), bytes({0x41, 0x42, 0x00, 0x00})},
        {"zstring A", 11, 4, 0, bytes({0x41, 0x00, 0x33, 0x44}), bytes({0x41, 0x00, 0x00})},
        {"lstring a NUL", 10, 4, 0, bytes({0x02, 0x61, 0x00, 0x7A}),
         bytes({0x61, 0x00, 0xFF, 0x00, 0x00})},
        {"int 1 descending", 1, 2, 0x40, bytes({0x01, 0x00}), bytes({0x7F, 0xFE})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(encode(c.type, c.length, c.raw, c.flags)), hex(c.expected)) << c.what;
    }
}

// Sorts raw values by their encodings and checks the result against the order
// of the numbers they mean.
template <typename T>
void expectOrder(int type, int length, const std::vector<std::pair<std::string, T>>& values,
                 int flags = 0) {
    // The input is const, so it is sorted as a copy; stable_sort keeps values with equal encodings
    // in input order, and the comparator re-encodes both sides on every comparison.
    auto sorted = values;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        return encode(type, length, a.first, flags) < encode(type, length, b.first, flags);
    });
    // Only adjacent pairs are checked, which is enough once the whole run is sorted by encoding.
    for (size_t i = 1; i < sorted.size(); ++i) {
        bool descending = (flags & 0x40) != 0;
        const T& prev = sorted[i - 1].second;
        const T& cur = sorted[i].second;
        // The check is non-strict: equal values, such as repeated random draws or +0.0 next to
        // -0.0, pass in either order, while a smaller value after a larger one fails.
        EXPECT_TRUE(descending ? !(prev < cur) : !(cur < prev))
            << "type " << type << ": " << hex(sorted[i - 1].first) << " before "
            << hex(sorted[i].first);
    }
}

// Copies the value's bytes in host order into a string of sizeof(T) bytes, giving the raw field
// image the encoder reads.
template <typename T>
std::string rawOf(T v) {
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &v, sizeof(T));
    return s;
}

TEST(KeyCodec, SignedIntegersFloatsAndCurrencySortNumerically) {
    // Fixed seeds make every run draw the same values, so a failure reproduces.
    std::mt19937_64 rng(7);
    std::vector<std::pair<std::string, int64_t>> i16, i64;
    std::vector<std::pair<std::string, double>> f64;
    std::vector<std::pair<std::string, float>> f32;
    for (int i = 0; i < 400; ++i) {
        // The cast keeps the low 16 bits of the draw, covering negative and positive int16 values
        // alike.
        auto v = static_cast<int16_t>(rng());
        i16.emplace_back(rawOf(v), v);
        auto w = static_cast<int64_t>(rng());
        i64.emplace_back(rawOf(w), w);
        // An int32 mantissa scaled by 2^-100 to 2^99 spreads the doubles over a wide range. At the
        // top, 2^31 * 2^99 = 2^130 is beyond float's range, so the float copies can become
        // infinities, and tiny ones can become zero or subnormal; the float order must still hold
        // for them.
        double d = std::ldexp(static_cast<double>(static_cast<int32_t>(rng())),
                              static_cast<int>(rng() % 200) - 100);
        f64.emplace_back(rawOf(d), d);
        f32.emplace_back(rawOf(static_cast<float>(d)), static_cast<float>(d));
    }
    for (double special : {0.0, -0.0, double(INFINITY), -double(INFINITY), 1e-300, -1e-300})
        f64.emplace_back(rawOf(special), special);
    expectOrder(1, 2, i16);
    expectOrder(1, 2, i16, 0x40);
    expectOrder(1, 8, i64);
    // The same int64 values are checked under types 19 and 15 as well, so those encodings must
    // also order them numerically.
    expectOrder(19, 8, i64);
    expectOrder(15, 8, i64);
    expectOrder(2, 8, f64);
    expectOrder(2, 4, f32);
    expectOrder(2, 8, f64, 0x40);
    // Positive and negative zero must encode to identical bytes, not merely sort next to each
    // other.
    EXPECT_EQ(encode(2, 8, rawOf(0.0)), encode(2, 8, rawOf(-0.0)));
}

// Packs |value| as 2*length-1 decimal digits, two per byte with the high nibble first, then puts
// the sign nibble (0x0D negative, 0x0C otherwise) into the low half of the last byte. For example,
// -12 with length 2 pads to "012" and gives 0x01 0x2D, the raw input of the "decimal -12" case.
std::string packDecimal(int64_t value, int length) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    digits.insert(0, static_cast<size_t>(2 * length - 1) - digits.size(), '0');
    std::string out(static_cast<size_t>(length), '\0');
    for (int i = 0; i < 2 * length - 1; ++i) {
        int d = digits[static_cast<size_t>(i)] - '0';
        out[static_cast<size_t>(i / 2)] =
            static_cast<char>(out[static_cast<size_t>(i / 2)] | (i % 2 == 0 ? d << 4 : d));
    }
    out.back() = static_cast<char>(out.back() | (value < 0 ? 0x0D : 0x0C));
    return out;
}

// Zero-pads |value| to fill the field and marks the sign per type. For -5 and length 7: type 8
// replaces the last digit 5 with 'J' + 4 = 'N' (a final 0 becomes '}'), type 18 replaces it with
// 'p' + 5 = 'u', and type 17 with length 8 gives "0000005-".
std::string numericText(int64_t value, int length, int type) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (type == 17) {  // digits, then the sign byte
        digits.insert(0, static_cast<size_t>(length - 1) - digits.size(), '0');
        return digits + (value < 0 ? "-" : "+");
    }
    digits.insert(0, static_cast<size_t>(length) - digits.size(), '0');
    int last = digits.back() - '0';
    if (type == 8)
        digits.back() =
            value < 0 ? (last == 0 ? '}' : static_cast<char>('J' + last - 1)) : digits.back();
    if (type == 18) digits.back() = value < 0 ? static_cast<char>('p' + last) : digits.back();
    return digits;
}

TEST(KeyCodec, DecimalAndNumericTextSortNumerically) {
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, int64_t>> dec, num, sts, sa;
    for (int i = 0; i < 300; ++i) {
        // Values run from -100000 to 100000. Six digits fit the seven nibbles of a 4-byte packed
        // field, the 7-character fields of types 8 and 18, and the seven digits plus sign of the
        // 8-character type 17 field.
        int64_t v = static_cast<int64_t>(rng() % 200001) - 100000;
        dec.emplace_back(packDecimal(v, 4), v);
        num.emplace_back(numericText(v, 7, 8), v);
        sts.emplace_back(numericText(v, 8, 17), v);
        sa.emplace_back(numericText(v, 7, 18), v);
    }
    expectOrder(5, 4, dec);
    // Type 6 must order the same packed bytes numerically as well.
    expectOrder(6, 4, dec);
    expectOrder(8, 7, num);
    expectOrder(17, 8, sts);
    expectOrder(18, 7, sa);
    expectOrder(5, 4, dec, 0x40);
}

TEST(KeyCodec, StringsCaseFoldingAndCollatingSequences) {
    // LString and ZString: shorter prefix first; embedded NUL below every byte.
    EXPECT_LT(encode(11, 4, bytes({'A', 0, 0, 0})), encode(11, 4, bytes({'A', 1, 0, 0})));
    // The leading byte is the LString length, so this compares "A" with "A" followed by a NUL: the
    // shorter string sorts first.
    EXPECT_LT(encode(10, 4, bytes({1, 'A', 0, 0})), encode(10, 4, bytes({2, 'A', 0, 0})));
    // An embedded NUL sorts below byte 0x01 at the same position.
    EXPECT_LT(encode(10, 4, bytes({2, 'A', 0, 0})), encode(10, 4, bytes({2, 'A', 1, 0})));
    // Bytes past an LString's length do not count.
    EXPECT_EQ(encode(10, 4, bytes({1, 'A', 'x', 'y'})), encode(10, 4, bytes({1, 'A', 'q', 'r'})));
    // Case-insensitive strings fold only ASCII letters.
    EXPECT_EQ(encode(0, 3, "abc", 0x400), encode(0, 3, "ABC", 0x400));
    // Without the 0x400 flag, case is significant and the encodings differ.
    EXPECT_NE(encode(0, 3, "abc"), encode(0, 3, "ABC"));
    // Folding stops at the ZString terminator, so the differing bytes 'z' and 'q' after the NUL do
    // not matter.
    EXPECT_EQ(encode(11, 4, std::string("ab\0z", 4), 0x400),
              encode(11, 4, std::string("AB\0q", 4), 0x400));
    // An ACS replaces folding: here it reverses the byte order.
    AcsTable reverse;
    // The table maps each byte i to 255 - i, so 'a' maps above 'b' and the encodings invert the
    // usual letter order.
    for (int i = 0; i < 256; ++i) reverse[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    EXPECT_GT(encode(0, 1, "a", 0x20 | 0x400, &reverse), encode(0, 1, "b", 0x20 | 0x400, &reverse));
    // Descending string segments followed by another segment stay prefix-free.
    KeyDef key;
    SegmentDef zs;
    zs.position = 1;
    zs.length = 3;
    zs.flags = 0x100 | 0x40 | 0x10;
    zs.keyType = 11;
    SegmentDef tail;
    tail.position = 4;
    tail.length = 1;
    tail.flags = 0x100;
    tail.keyType = 14;
    key.segments = {zs, tail};
    // Encodes a 4-byte record through the whole key, with an empty ACS map.
    auto enc = [&](const std::string& raw) {
        std::string out;
        encodeKey(key, AcsMap(), reinterpret_cast<const uint8_t*>(raw.data()), out);
        return out;
    };
    // "AB" > "A" descending, so "AB" first; ties broken by the ascending tail.
    EXPECT_LT(enc(std::string("AB\0\x05", 4)), enc(std::string("A\0\0\x01", 4)));
    // Equal first segments leave the order to the ascending tail byte, 1 before 2.
    EXPECT_LT(enc(std::string("A\0\0\x01", 4)), enc(std::string("A\0\0\x02", 4)));
}

TEST(KeyCodec, UnsignedBFloatAndNullRules) {
    std::vector<std::pair<std::string, uint32_t>> u;
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        uint32_t v = rng();
        u.emplace_back(rawOf(v), v);
    }
    // Types 14 and 20 must order the same uint32 values numerically.
    expectOrder(14, 4, u);
    expectOrder(20, 4, u);
    // BFloat: -2 < -1 < 0 < 0.5 < 1 < 2 (exponent 0x81 = 1.0, 0x82 = 2.0, 0x80 = 0.5).
    std::vector<std::pair<std::string, double>> bf = {
        {bytes({0, 0, 0x80, 0x82}), -2}, {bytes({0, 0, 0x80, 0x81}), -1},
        {bytes({0, 0, 0, 0}), 0},        {bytes({0, 0, 0, 0x80}), 0.5},
        {bytes({0, 0, 0, 0x81}), 1},     {bytes({0, 0, 0, 0x82}), 2},
        {bytes({0, 0, 0x40, 0x81}), 1.5}};
    expectOrder(9, 4, bf);

    // Two 2-byte segments whose null value is a space. Under flag 0x08 the tests expect null only
    // when every byte is a space. Under flag 0x200 one all-space segment is enough, so "  x "
    // becomes null and "y x " does not.
    KeyDef key;
    SegmentDef a;
    a.length = 2;
    a.flags = 0x08 | 0x10;
    a.nullValue = ' ';
    SegmentDef b = a;
    b.flags = 0x08;
    key.segments = {a, b};
    EXPECT_TRUE(isNullKey(key, reinterpret_cast<const uint8_t*>("    ")));
    EXPECT_FALSE(isNullKey(key, reinterpret_cast<const uint8_t*>("  x ")));
    key.segments[0].flags = 0x200 | 0x10;
    key.segments[1].flags = 0x200;
    EXPECT_TRUE(isNullKey(key, reinterpret_cast<const uint8_t*>("  x ")));
    EXPECT_FALSE(isNullKey(key, reinterpret_cast<const uint8_t*>("y x ")));
}

}  // namespace
}  // namespace kvx::engine
