// Conversion between packed decimal field bytes and text (see PackedDecimal.h).
#include "dictionary/PackedDecimal.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace kvx {

namespace {

// Decimal places usable in a field of digitCount digits.
int clampDecimals(int decimals, int digitCount) {
    // Clamps into 0..digitCount. For example, a field of size 3 holds 5 digits, so decimals 7
    // becomes 5 and every digit lies after the point.
    if (decimals < 0) return 0;
    return decimals > digitCount ? digitCount : decimals;
}

// Whole numbers up to 2^53 and powers of ten up to 10^22 are exact doubles.
constexpr std::uint64_t kExactWholeLimit = std::uint64_t{1} << 53;
// Indexed by the clamped decimals, so kExactPowerCount is 23 and decimals 23 or more have no exact
// divisor here.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowerCount = static_cast<int>(std::size(kExactPowersOfTen));

}  // namespace

bool packedDecimalValue(const unsigned char* bytes, int size, int decimals, double& value) {
    if (size <= 0) return false;
    // The last nibble of the field is the sign. For example, size 3 gives 6 nibbles, 5 digits and
    // 1 sign.
    int digitCount = 2 * size - 1;
    decimals = clampDecimals(decimals, digitCount);
    // Decimals of 23 or more can only arise in fields of size 12 or more. They leave the caller to
    // read the text.
    if (decimals >= kExactPowerCount) return false;
    std::uint64_t whole = 0;
    for (int i = 0; i < digitCount; ++i) {
        // An even i takes the high nibble of byte i/2 and an odd i the low one. The loop ends
        // before index 2*size-1, so the sign nibble is never read as a digit.
        unsigned nibble = (i % 2 == 0) ? (bytes[i / 2] >> 4) : (bytes[i / 2] & 0x0F);
        // The text would stop at a nibble above 9 (not a digit character).
        if (nibble > 9) return false;
        whole = whole * 10 + nibble;
        // This is tested after each digit, so whole stays below 2^53 * 10 + 10 and cannot wrap in
        // 64 bits.
        if (whole > kExactWholeLimit) return false;
    }
    // For example, bytes 0x12 0x34 0x5D with decimals 2 give whole 12345 and magnitude 123.45. The
    // 0xD sign then makes the value -123.45.
    double magnitude = static_cast<double>(whole) / kExactPowersOfTen[decimals];
    value = (bytes[size - 1] & 0x0F) == 0x0D ? -magnitude : magnitude;
    return true;
}

Estring packedDecimalText(const unsigned char* bytes, int size, int decimals, bool displayMode) {
    if (size <= 0) return Estring();
    int digitCount = 2 * size - 1;
    decimals = clampDecimals(decimals, digitCount);
    bool negative = (bytes[size - 1] & 0x0F) == 0x0D;

    Estring digits(digitCount + 1);
    bool leading = true;
    for (int i = 0; i < digitCount; ++i) {
        unsigned nibble = (i % 2 == 0) ? (bytes[i / 2] >> 4) : (bytes[i / 2] & 0x0F);
        // An all-zero field adds no digit here; the padding below supplies the zeros.
        if (leading && nibble == 0) continue;
        leading = false;
        digits += static_cast<char>('0' + nibble);
    }
    // For example, 5 with decimals 2 becomes "005", shown as "0.05". Zero with decimals 0 becomes
    // "0".
    if (digits.length() < decimals + 1) digits = digits.padLeft(decimals + 1, '0');

    Estring text;
    if (!displayMode && negative) text += '-';
    if (decimals > 0) {
        text += digits.left(digits.length() - decimals);
        text += '.';
        text += digits.right(decimals);
    } else {
        text += digits;
    }
    if (displayMode) text += negative ? '-' : ' ';
    return text;
}

bool packedDecimalFromText(const char* text, unsigned char* bytes, int size, int decimals) {
    if (size <= 0) return false;
    int digitCount = 2 * size - 1;
    decimals = clampDecimals(decimals, digitCount);

    // The trailing "-" is taken off before the leading one, so "-5-" loses both and is negative.
    Estring value = Estring(text).trim();
    bool negative = false;
    if (value.length() > 0 && value[value.length() - 1] == '-') {
        value = value.dropRight(1);
        negative = true;
    }
    if (value.length() > 0 && value[0] == '-') {
        value = value.mid(1, value.length() - 1);
        negative = true;
    }

    int point = value.find('.');
    Estring integerPart = point < 0 ? value : value.left(point);
    Estring fraction = point < 0 ? Estring() : value.mid(point + 1, value.length() - point - 1);
    // The fraction is truncated: "1.239" with decimals 2 keeps "23".
    if (fraction.length() > decimals) fraction = fraction.left(decimals);

    int integerDigits = digitCount - decimals;
    // This returns before the memset, which is why the bytes stay unchanged on failure.
    if (integerPart.length() > integerDigits) return false;

    // For example, size 3 (5 digits) with decimals 2 turns "12.5" into "012" + "50", giving
    // "01250".
    Estring all = integerPart.padLeft(integerDigits, '0');
    all += fraction.padRight(decimals, '0');

    std::memset(bytes, 0, static_cast<size_t>(size));
    for (int i = 0; i < digitCount; ++i) {
        // Any character gives a digit: its distance from "0", modulo 16.
        unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(all[i]) - '0') & 0x0Fu;
        if (i % 2 == 0)
            bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | (digit << 4));
        else
            bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | digit);
    }
    // The digits fill only 2*size-1 nibbles, so the low nibble is still 0 here and the sign simply
    // takes its place.
    bytes[size - 1] =
        static_cast<unsigned char>((bytes[size - 1] & 0xF0) | (negative ? 0x0D : 0x0F));
    return true;
}

}  // namespace kvx
