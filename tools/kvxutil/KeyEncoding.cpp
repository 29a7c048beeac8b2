// The record manager's key encoding per type: strings through their collating
// sequence or case folding, numbers big-endian with their sign made to sort,
// packed and ASCII decimals as a class byte and digits, descending complemented.
#include "tools/kvxutil/KeyEncoding.h"

namespace kvx {

namespace {

// Class bytes sort negatives first (0x01 below 0x02); in BFloat, zero takes 0x02 and positives
// 0x03, so zero sorts between negatives and positives.
constexpr uint8_t kNegative = 0x01;
constexpr uint8_t kZeroOrPositive = 0x02;
constexpr uint8_t kPositive = 0x03;  // BFloat only: zero has its own class

// Appends the n bytes last to first, turning a stored little-endian value into big-endian so that
// byte-wise comparison follows numeric order.
void reversed(const uint8_t* b, int n, std::vector<uint8_t>& out) {
    for (int i = n - 1; i >= 0; --i) out.push_back(b[i]);
}

// Strings: content bytes mapped, every 0x00 escaped as 0x00 0xFF, then 0x00 0x00
// (prefix-free); the fixed-length String type is the mapped bytes alone.
void stringContent(const EncodedSegment& s, const uint8_t* b, int n, bool terminated,
                   std::vector<uint8_t>& out) {
    for (int i = 0; i < n; ++i) {
        uint8_t c = b[i];
        // The collating flag wins over case folding; with flag 0x20 but a null table, bytes pass
        // through unchanged.
        if (s.flags & 0x20) {
            if (s.collatingTable) c = s.collatingTable[c];
        } else if ((s.flags & 0x400) && c >= 'a' && c <= 'z') {
            c = static_cast<uint8_t>(c - 'a' + 'A');
        }
        out.push_back(c);
        // The escape tests the mapped byte; for example, terminated "A\0" gives 41 00 FF 00 00, so
        // no content byte pair equals the 00 00 end mark.
        if (terminated && c == 0x00) out.push_back(0xFF);
    }
    if (terminated) {
        out.push_back(0x00);
        out.push_back(0x00);
    }
}

void integer(const uint8_t* b, int n, std::vector<uint8_t>& out) {
    size_t first = out.size();
    reversed(b, n, out);
    // Flipping the big-endian sign bit puts negatives below positives: 2-byte -1 (stored FF FF)
    // becomes 7F FF, and +1 (stored 01 00) becomes 80 01.
    out[first] ^= 0x80;
}

void ieeeFloat(const uint8_t* b, int n, std::vector<uint8_t>& out) {
    size_t first = out.size();
    reversed(b, n, out);
    // A value that is only the sign bit (negative zero) is rewritten as +0 so both zeros encode
    // alike; negatives are then fully complemented so larger magnitudes sort lower.
    bool negativeZero = out[first] == 0x80;
    for (int i = 1; i < n && negativeZero; ++i) negativeZero = out[first + i] == 0;
    if (negativeZero) out[first] = 0x00;
    if (out[first] & 0x80) {
        for (int i = 0; i < n; ++i) out[first + i] = static_cast<uint8_t>(~out[first + i]);
    } else {
        out[first] ^= 0x80;
    }
}

// Class byte, then the digits (each 0..9 in `digits`, or 0..15 for packed
// nibbles with `packed`), complemented against `top` for a negative value.
void signedDigits(const std::vector<int>& digits, bool negative, bool packed,
                  std::vector<uint8_t>& out) {
    bool zero = true;
    for (int d : digits) zero = zero && d == 0;
    // All-zero digits drop the sign, so -0 and 0 give the same encoding.
    if (zero) negative = false;
    out.push_back(negative ? kNegative : kZeroOrPositive);
    int top = packed ? 15 : 9;
    auto digit = [&](int d) { return negative ? top - d : d; };
    if (!packed) {
        for (int d : digits) out.push_back(static_cast<uint8_t>(digit(d)));
        return;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = digit(digits[i]);
        // packedDecimal passes 2n-1 digits, leaving out the sign nibble, so the last byte pairs
        // the final digit with 0 in its place.
        int low = i + 1 < digits.size() ? digit(digits[i + 1]) : 0;  // the pad nibble stays 0
        out.push_back(static_cast<uint8_t>((high << 4) | low));
    }
}

void packedDecimal(const uint8_t* b, int n, std::vector<uint8_t>& out) {
    std::vector<int> digits;
    for (int i = 0; i < n; ++i) {
        digits.push_back(b[i] >> 4);
        if (i + 1 < n) digits.push_back(b[i] & 0x0F);
    }
    // Only sign nibble 0x0D counts as negative; for example, bytes 12 3D give 01 ED C0.
    signedDigits(digits, (b[n - 1] & 0x0F) == 0x0D, true, out);
}

int asciiDigit(uint8_t c) {
    // Any non-digit character, such as a space, counts as digit 0.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Numeric (8), NumericSA (18) and NumericSTS (17): digits with the sign in or
// after the last byte.
void numeric(int type, const uint8_t* b, int n, std::vector<uint8_t>& out) {
    std::vector<int> digits;
    bool negative = false;
    // NumericSTS keeps the sign in its own trailing byte; only '-' makes the value negative.
    if (type == 17) {
        for (int i = 0; i < n - 1; ++i) digits.push_back(asciiDigit(b[i]));
        negative = b[n - 1] == '-';
        signedDigits(digits, negative, false, out);
        return;
    }
    for (int i = 0; i < n - 1; ++i) digits.push_back(asciiDigit(b[i]));
    uint8_t last = b[n - 1];
    int d = 0;
    // The last byte may carry the sign, e.g. type 8 "12J" reads as -121 and encodes as 01 08 07
    // 08; an unrecognised last byte counts as a positive 0.
    if (last >= '0' && last <= '9') {
        d = last - '0';
    } else if (type == 8 && last == '{') {
        d = 0;
    } else if (type == 8 && last >= 'A' && last <= 'I') {
        d = last - 'A' + 1;
    } else if (type == 8 && last == '}') {
        negative = true;
    } else if (type == 8 && last >= 'J' && last <= 'R') {
        d = last - 'J' + 1;
        negative = true;
    } else if (type == 18 && last >= 'p' && last <= 'y') {
        d = last - 'p';
        negative = true;
    }
    digits.push_back(d);
    signedDigits(digits, negative, false, out);
}

void basicFloat(const uint8_t* b, int n, std::vector<uint8_t>& out) {
    uint8_t exponent = b[n - 1];
    // A zero exponent means the value is zero whatever the mantissa holds; the n zero bytes keep
    // the same length as the nonzero form, which also has n bytes.
    if (exponent == 0) {
        out.push_back(kZeroOrPositive);
        for (int i = 0; i < n; ++i) out.push_back(0);
        return;
    }
    // The sign bit is cleared before the high mantissa byte is stored; only the bytes after the
    // class byte are complemented for negatives.
    bool negative = (b[n - 2] & 0x80) != 0;
    out.push_back(negative ? kNegative : kPositive);
    size_t first = out.size();
    out.push_back(exponent);
    out.push_back(static_cast<uint8_t>(b[n - 2] & 0x7F));
    for (int i = n - 3; i >= 0; --i) out.push_back(b[i]);
    if (negative) {
        for (size_t i = first; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
    }
}

}  // namespace

bool encodeSegment(const EncodedSegment& s, const uint8_t* record, size_t recordLength,
                   std::vector<uint8_t>& out) {
    // Positions are 1-based; position 5 with length 4 needs a record of at least 8 bytes.
    if (s.position < 1 || s.length < 1 ||
        static_cast<size_t>(s.position - 1 + s.length) > recordLength)
        return false;
    const uint8_t* b = record + s.position - 1;
    int n = s.length;
    // Remembering where this segment starts limits the descending complement to its own bytes.
    size_t first = out.size();
    switch (s.type) {
        case 0:
            stringContent(s, b, n, false, out);
            break;
        case 1:
        case 15:
        case 19:
            integer(b, n, out);
            break;
        case 2:
            ieeeFloat(b, n, out);
            break;
        case 5:
        case 6:
            packedDecimal(b, n, out);
            break;
        case 8:
        case 17:
        case 18:
            numeric(s.type, b, n, out);
            break;
        case 9:
            basicFloat(b, n, out);
            break;
        case 10: {
            // The length byte is capped at n-1, so a corrupt length never reads past the segment.
            int length = b[0] < n - 1 ? b[0] : n - 1;
            stringContent(s, b + 1, length, true, out);
            break;
        }
        case 11: {
            int length = 0;
            while (length < n && b[length] != 0) ++length;
            stringContent(s, b, length, true, out);
            break;
        }
        default:
            reversed(b, n, out);
            break;  // date, time, logical, unsigned, bit, timestamp
    }
    // Descending complements everything, including class bytes and string terminators, so the
    // whole order reverses.
    if (s.flags & 0x40) {
        for (size_t i = first; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
    }
    return true;
}

}  // namespace kvx
