// KeyCodec: per-type transforms that map raw key bytes to ascending byte strings.
// Each segment's code is prefix-free (fixed length, or strings escaped and
// terminated by 00 00), so concatenating segments keeps lexicographic order.
#include "engine/KeyCodec.h"

#include <cstring>

namespace kvx::engine {

namespace {

constexpr uint8_t kClassNegative = 0x01;
constexpr uint8_t kClassZeroOrPositive = 0x02;

// Emits the bytes last to first, which turns a little-endian value into big-endian so that memcmp
// compares the most significant byte first. For example, a 2-byte value 0x0102 stored as 02 01
// comes out as 01 02.
void appendReversed(const uint8_t* raw, int len, std::string& out) {
    for (int i = len - 1; i >= 0; --i) out.push_back(static_cast<char>(raw[i]));
}

// After reversal the first byte carries the two's-complement sign bit, and flipping it moves
// negatives below positives. For example, 2-byte -1 (FF FF) becomes 7F FF and +1 (raw 01 00)
// becomes 80 01, so -1 sorts first.
void appendSignedInteger(const uint8_t* raw, int len, std::string& out) {
    size_t start = out.size();
    appendReversed(raw, len, out);
    out[start] = static_cast<char>(static_cast<uint8_t>(out[start]) ^ 0x80);
}

// Positive floats get the sign bit set, so they sort above every negative. Negative floats have
// every byte inverted, so a larger magnitude yields smaller bytes. A zero with the sign bit set is
// cleared first, so -0.0 and +0.0 both come out as 80 00 ….
void appendFloat(const uint8_t* raw, int len, std::string& out) {
    size_t start = out.size();
    appendReversed(raw, len, out);
    bool negative = (static_cast<uint8_t>(out[start]) & 0x80) != 0;
    bool magnitudeZero = (static_cast<uint8_t>(out[start]) & 0x7F) == 0;
    for (int i = 1; i < len && magnitudeZero; ++i) magnitudeZero = out[start + i] == 0;
    if (negative && magnitudeZero) {  // -0.0 is +0.0
        out[start] = 0;
        negative = false;
    }
    if (negative) {
        for (int i = 0; i < len; ++i)
            out[start + i] = static_cast<char>(~static_cast<uint8_t>(out[start + i]));
    } else {
        out[start] = static_cast<char>(static_cast<uint8_t>(out[start]) ^ 0x80);
    }
}

// The packed value has 2*len-1 digit nibbles; the final low nibble is the sign, and 0x0D means
// negative unless every digit is zero. The output is a class byte plus len bytes, and the sign
// nibble is replaced by a zero pad. Negative digits become 15-d, so larger magnitudes sort lower.
// For example, len 2 with bytes 12 3D gives digits 1,2,3 negative, which encodes as 01 ED C0.
void appendDecimal(const uint8_t* raw, int len, std::string& out) {
    int digitCount = 2 * len - 1;
    auto nibble = [raw](int i) { return (i % 2 == 0) ? (raw[i / 2] >> 4) : (raw[i / 2] & 0x0F); };
    bool allZero = true;
    for (int i = 0; i < digitCount; ++i) allZero = allZero && nibble(i) == 0;
    bool negative = !allZero && (raw[len - 1] & 0x0F) == 0x0D;
    out.push_back(static_cast<char>(negative ? kClassNegative : kClassZeroOrPositive));
    for (int i = 0; i < digitCount; i += 2) {
        int hi = nibble(i);
        int lo = (i + 1 < digitCount) ? nibble(i + 1) : -1;
        if (negative) {
            hi = 15 - hi;
            if (lo >= 0) lo = 15 - lo;
        }
        if (lo < 0) lo = 0;  // pad nibble stays 0
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
}

// Bytes that are not digits, such as spaces, count as 0.
int asciiDigit(uint8_t b) {
    return (b >= '0' && b <= '9') ? b - '0' : 0;
}

// Class byte and digit bytes shared by the three numeric-text types.
void appendDigits(const std::vector<int>& digits, bool negative, std::string& out) {
    // An all-zero value is forced positive, so a negative zero encodes the same as +0.
    bool allZero = true;
    for (int d : digits) allZero = allZero && d == 0;
    if (allZero) negative = false;
    out.push_back(static_cast<char>(negative ? kClassNegative : kClassZeroOrPositive));
    // Each digit takes one byte, 0..9. Negative digits are stored as 9-d, so a larger magnitude
    // sorts lower.
    for (int d : digits) out.push_back(static_cast<char>(negative ? 9 - d : d));
}

// Digits of every byte but the last (the sign carrier).
std::vector<int> leadingDigits(const uint8_t* raw, int len) {
    std::vector<int> digits;
    for (int i = 0; i < len - 1; ++i) digits.push_back(asciiDigit(raw[i]));
    return digits;
}

// The last byte carries the final digit and the sign. '0'-'9' are positive digits, 'A'-'I' are
// positive 1..9, '}' is negative 0, and 'J'-'R' are negative 1..9. For example, "12L" gives digits
// 1,2,3 negative, which encodes as 01 08 07 06.
void appendNumeric(const uint8_t* raw, int len, std::string& out) {
    std::vector<int> digits = leadingDigits(raw, len);
    uint8_t last = raw[len - 1];
    bool negative = false;
    int d = 0;
    if (last >= '0' && last <= '9')
        d = last - '0';
    else if (last >= 'A' && last <= 'I')
        d = last - 'A' + 1;
    else if (last == '}')
        negative = true;
    else if (last >= 'J' && last <= 'R') {
        d = last - 'J' + 1;
        negative = true;
    }
    digits.push_back(d);  // '{' and anything else: +0
    appendDigits(digits, negative, out);
}

// The last byte is only a sign: '-' means negative and it adds no digit. For example, "05-"
// encodes as 01 09 04.
void appendNumericSts(const uint8_t* raw, int len, std::string& out) {
    appendDigits(leadingDigits(raw, len), raw[len - 1] == '-', out);
}

void appendNumericSa(const uint8_t* raw, int len, std::string& out) {
    std::vector<int> digits = leadingDigits(raw, len);
    uint8_t last = raw[len - 1];
    // 'p'..'y' in the last byte mean negative with digit 0..9. Any other byte is read as an ASCII
    // digit. For example, "12r" encodes as 01 08 07 07.
    bool negative = last >= 'p' && last <= 'y';
    digits.push_back(negative ? last - 'p' : asciiDigit(last));
    appendDigits(digits, negative, out);
}

// The last byte is the exponent, and the byte before it holds the sign bit and the top mantissa
// bits. A zero exponent gives the zero code: class 02 followed by len zero bytes. Any other value
// gives class 03 (positive) or 01 (negative), then the exponent, the top mantissa byte without its
// sign bit, and the remaining bytes from high to low. Both branches emit len+1 bytes.
void appendBFloat(const uint8_t* raw, int len, std::string& out) {
    uint8_t exponent = raw[len - 1];
    if (exponent == 0) {
        out.push_back(static_cast<char>(kClassZeroOrPositive));
        out.append(static_cast<size_t>(len), '\0');
        return;
    }
    bool negative = (raw[len - 2] & 0x80) != 0;
    out.push_back(static_cast<char>(negative ? kClassNegative : 0x03));
    size_t start = out.size();
    out.push_back(static_cast<char>(exponent));
    out.push_back(static_cast<char>(raw[len - 2] & 0x7F));
    for (int i = len - 3; i >= 0; --i) out.push_back(static_cast<char>(raw[i]));
    // Inverting everything after the class byte makes negatives with larger magnitude sort lower.
    if (negative) {
        for (size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<char>(~static_cast<uint8_t>(out[i]));
    }
}

// Flag 0x20 maps the byte through the ACS table, or leaves it unchanged when there is none. It
// takes precedence over flag 0x400, which folds ASCII lowercase letters to uppercase.
uint8_t collate(const SegmentDef& seg, const AcsTable* acs, uint8_t b) {
    if (seg.flags & 0x20) return acs ? (*acs)[b] : b;
    if ((seg.flags & 0x400) && b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 'a' + 'A');
    return b;
}

// Each collated 00 byte is written as 00 FF, and the string ends with 00 00. The terminator
// therefore sorts below any continuation, so a prefix sorts before its extensions. For example,
// "a" encodes as 61 00 00 and "a\0" as 61 00 FF 00 00.
void appendEscaped(const SegmentDef& seg, const AcsTable* acs, const uint8_t* content, int n,
                   std::string& out) {
    for (int i = 0; i < n; ++i) {
        uint8_t b = collate(seg, acs, content[i]);
        out.push_back(static_cast<char>(b));
        if (b == 0) out.push_back(static_cast<char>(0xFF));
    }
    out.push_back('\0');
    out.push_back('\0');
}

}  // namespace

int KeyDef::valueLength() const {
    int total = 0;
    for (const SegmentDef& s : segments) total += s.length;
    return total;
}

int resolveKeyType(int flags, int extendedType) {
    // With flag 0x100 the extended type is used as given. Otherwise flag 0x04 selects type 14, and
    // the fallback is type 0.
    if (flags & 0x100) return extendedType;
    return (flags & 0x04) ? 14 : 0;
}

bool keyTypeIndexable(int keyType) {
    return keyType >= 0 && keyType <= 20 && keyType != 12 && keyType != 13;
}

// Fixed-width types accept only the lengths listed; every other type takes 1..255 bytes.
bool keyTypeAcceptsLength(int keyType, int length) {
    switch (keyType) {
        case 1:
            return length == 1 || length == 2 || length == 4 || length == 8;
        case 2:
        case 9:
            return length == 4 || length == 8;
        case 3:
        case 4:
            return length == 4;
        case 7:
            return length == 1 || length == 2;
        case 15:
            return length == 2 || length == 4 || length == 8;
        case 17:
            return length >= 2 && length <= 255;
        case 19:
        case 20:
            return length == 8;
        default:
            return length >= 1 && length <= 255;
    }
}

// position is 1-based. Segments are appended in definition order, so the result has valueLength()
// bytes.
void extractKeyValue(const KeyDef& key, const uint8_t* record, std::string& keyValue) {
    keyValue.clear();
    for (const SegmentDef& s : key.segments) {
        keyValue.append(reinterpret_cast<const char*>(record + s.position - 1),
                        static_cast<size_t>(s.length));
    }
}

// Without flag 0x08 or 0x200 no key is null. A segment is null when every one of its bytes equals
// its nullValue. With 0x200 one null segment is enough, while 0x08 needs all of them. For example,
// with two segments of which one is null, 0x200 gives true and 0x08 gives false.
bool isNullKey(const KeyDef& key, const uint8_t* keyValue) {
    int flags = key.keyFlags();
    if (!(flags & (0x08 | 0x200))) return false;
    int nullSegments = 0;
    const uint8_t* p = keyValue;
    for (const SegmentDef& s : key.segments) {
        bool isNull = true;
        for (int i = 0; i < s.length && isNull; ++i)
            isNull = p[i] == static_cast<uint8_t>(s.nullValue);
        nullSegments += isNull ? 1 : 0;
        p += s.length;
    }
    if (flags & 0x200) return nullSegments > 0;
    return nullSegments == static_cast<int>(key.segments.size());
}

void encodeSegment(const SegmentDef& seg, const AcsTable* acs, const uint8_t* raw,
                   std::string& out) {
    // The start offset limits the 0x40 inversion below to this segment's own bytes.
    size_t start = out.size();
    int len = seg.length;
    switch (seg.keyType) {
        case 0:
            for (int i = 0; i < len; ++i)
                out.push_back(static_cast<char>(collate(seg, acs, raw[i])));
            break;
        case 1:
        case 15:
        case 19:
            appendSignedInteger(raw, len, out);
            break;
        case 2:
            appendFloat(raw, len, out);
            break;
        case 5:
        case 6:
            appendDecimal(raw, len, out);
            break;
        case 8:
            appendNumeric(raw, len, out);
            break;
        case 9:
            appendBFloat(raw, len, out);
            break;
        case 10: {
            // The first byte is a length, clamped to the len-1 bytes that follow it.
            int n = raw[0] < len - 1 ? raw[0] : len - 1;
            appendEscaped(seg, acs, raw + 1, n, out);
            break;
        }
        case 11: {
            // The content runs to the first zero byte, or fills the whole segment when there is
            // none.
            const void* nul = std::memchr(raw, 0, static_cast<size_t>(len));
            int n = nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - raw) : len;
            appendEscaped(seg, acs, raw, n, out);
            break;
        }
        case 17:
            appendNumericSts(raw, len, out);
            break;
        case 18:
            appendNumericSa(raw, len, out);
            break;
        default:  // 3 Date, 4 Time, 7 Logical, 14 Unsigned binary, 16 Bit, 20 Timestamp
            appendReversed(raw, len, out);
            break;
    }
    // Inverting every byte of the segment reverses its order without touching earlier segments.
    if (seg.flags & 0x40) {
        for (size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<char>(~static_cast<uint8_t>(out[i]));
    }
}

// encoded is cleared first, and an ACS table is looked up only for flagged segments. keyValue must
// hold valueLength() bytes, because p advances by each segment's length.
void encodeKey(const KeyDef& key, const AcsMap& acs, const uint8_t* keyValue,
               std::string& encoded) {
    encoded.clear();
    const uint8_t* p = keyValue;
    for (const SegmentDef& s : key.segments) {
        const AcsTable* table = nullptr;
        if (s.flags & 0x20) {
            auto it = acs.find(s.acsNumber);
            if (it != acs.end()) table = &it->second;
        }
        encodeSegment(s, table, p, encoded);
        p += s.length;
    }
}

}  // namespace kvx::engine
