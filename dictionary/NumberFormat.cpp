// formatReal: decimal digits of an extended real, generated one by one and
// rounded as the fixed and free forms need; the readers and writers of reals
// and integers.
#include "dictionary/NumberFormat.h"

#include <cmath>
#include <string>

namespace kvx {

namespace {

constexpr long double kLog2Of10 = 3.321928094887362347870319429489390175864831393L;

// Holds the x87 precision control at the full 64-bit significand while a real
// is turned into text, and puts back the previous setting afterwards.
class ExtendedPrecisionScope {
  public:
#if defined(__x86_64__) || defined(__i386__)
    ExtendedPrecisionScope() {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        unsigned short full = static_cast<unsigned short>(saved_ | 0x0300);
        __asm__ volatile("fldcw %0" : : "m"(full));
    }
    ~ExtendedPrecisionScope() {
        __asm__ volatile("fldcw %0" : : "m"(saved_));
    }

  private:
    unsigned short saved_ = 0;
#endif
};

// 10^n for n >= 0 in extended precision, by repeated squaring.
long double powerOfTen(int64_t n) {
    long double result = 1;
    long double base = 10;
    while (n > 0) {
        if (n & 1) result *= base;
        n >>= 1;
        if (n > 0) base *= base;
    }
    return result;
}

// a / 10^k (a * 10^-k for negative k); very large |k| is applied in two
// halves so that the power itself stays finite.
long double scaleDown(long double a, int k) {
    int64_t n = k < 0 ? -static_cast<int64_t>(k) : k;
    if (n > 4000) {
        long double half = powerOfTen(n / 2);
        a = k < 0 ? a * half : a / half;
        n -= n / 2;
    }
    return k < 0 ? a * powerOfTen(n) : a / powerOfTen(n);
}

// Rounding at a cut: the character at cut goes with everything after it; a
// removed '5'..'9' adds one to the last kept digit, carrying leftwards over a
// '.'; a carry out of the first digit puts "1" in front and raises k. Trailing
// '0' digits are then removed (a trailing '.' stays).
void roundAtCut(std::string& text, size_t cut, int& k) {
    if (cut >= text.size()) return;
    char removed = text[cut];
    text.erase(cut);
    if (removed >= '5' && removed <= '9') {
        int i = static_cast<int>(text.size()) - 1;
        for (; i >= 0; --i) {
            if (text[i] == '.') continue;
            if (text[i] != '9') {
                ++text[i];
                break;
            }
            text[i] = '0';
        }
        if (i < 0) {
            text.insert(text.begin(), '1');
            ++k;
        }
    }
    while (!text.empty() && text.back() == '0') text.pop_back();
}

// The integer part: "0" when k <= 0, else the first k digits filled with '0'.
std::string integerPart(const std::string& digits, int k) {
    if (k <= 0) return "0";
    std::string part = digits.substr(0, static_cast<size_t>(k));
    part.append(static_cast<size_t>(k) - part.size(), '0');
    return part;
}

// The digits after the point: -k zeros first when k < 0 (at most limit of
// them), then the digits after the first k.
std::string fractionPart(const std::string& digits, int k, size_t limit) {
    if (k < 0) {
        std::string part(std::min(static_cast<size_t>(-static_cast<int64_t>(k)), limit), '0');
        return part + digits;
    }
    return static_cast<size_t>(k) < digits.size() ? digits.substr(static_cast<size_t>(k))
                                                  : std::string();
}

Estring nonFiniteText(long double x, bool fixed) {
    if (std::isnan(x)) return fixed ? "NaN " : "NaN";
    if (x < 0) return fixed ? "Inf-" : "-Inf";
    return fixed ? "Inf " : "Inf";
}

Estring zeroText(int decimals) {
    if (decimals < 0) return "0";
    if (decimals == 0) return "0 ";
    return Estring(
        (std::string("0.") + std::string(static_cast<size_t>(decimals), '0') + " ").c_str());
}

Estring fixedForm(std::string digits, int k, int width, int decimals, bool negative) {
    int pos = k + decimals;
    if (pos >= 0 && pos < static_cast<int>(digits.size()))
        roundAtCut(digits, static_cast<size_t>(pos), k);
    char sign = negative ? '-' : ' ';
    if (k + decimals + (decimals > 0 ? 1 : 0) > width) {
        // At least one asterisk, so a value too wide never looks empty.
        return Estring(
            (std::string(static_cast<size_t>(std::max(width - 1, 1)), '*') + sign).c_str());
    }
    std::string text = integerPart(digits, k);
    if (decimals > 0) {
        std::string fraction = fractionPart(digits, k, static_cast<size_t>(decimals));
        fraction.resize(static_cast<size_t>(decimals), '0');
        text += '.';
        text += fraction;
    }
    text += sign;
    return Estring(text.c_str());
}

Estring freeForm(const std::string& digits, int k, int k0, int width, bool negative) {
    int n = static_cast<int>(digits.size());
    int plainNeeds = k0 >= 0 ? k : n - k0 + 1;
    std::string text;
    if (plainNeeds > width) {
        std::string mantissa = digits.empty() ? "0" : digits.substr(0, 1);
        if (n > 1) mantissa += "." + digits.substr(1);
        std::string exponent = "e" + std::to_string(k - 1);
        if (mantissa.size() + exponent.size() > static_cast<size_t>(width)) {
            int keep = std::max(width - static_cast<int>(exponent.size()), 1);
            int ignored = k;
            roundAtCut(mantissa, static_cast<size_t>(keep), ignored);
        }
        text = mantissa + exponent;
    } else {
        text = integerPart(digits, k);
        if (n > std::max(k, 0))
            text += "." + fractionPart(digits, k, static_cast<size_t>(-static_cast<int64_t>(k)));
        if (text.size() > static_cast<size_t>(width))
            roundAtCut(text, static_cast<size_t>(std::max(width, 1)), k);
    }
    if (negative) text.insert(text.begin(), '-');
    return Estring(text.c_str());
}

}  // namespace

Estring formatReal(long double x, int precision, int width, int decimals) {
    ExtendedPrecisionScope fullPrecision;
    bool fixed = decimals >= 0;
    if (!std::isfinite(x)) return nonFiniteText(x, fixed);
    if (x == 0) return zeroText(decimals);
    bool negative = x < 0;
    long double a = std::fabs(x);

    // a = 0.d1d2d3... * 10^k.
    int binaryExponent = 0;
    std::frexp(a, &binaryExponent);
    int k = static_cast<int>(std::ceil(static_cast<long double>(binaryExponent - 1) / kLog2Of10));
    long double fraction = scaleDown(a, k);
    if (fraction >= 1) {
        fraction /= 10;
        ++k;
    }
    while (fraction < 0.1L) {  // only where rounding of the power left it short
        fraction *= 10;
        --k;
    }
    const int k0 = k;

    // Digits while the source precision carries them; the sum of bits per
    // digit runs in single precision.
    std::string digits;
    const float bitsPerDigit = static_cast<float>(kLog2Of10);
    float bits = bitsPerDigit;
    bool budgetUsed = false;
    while (fraction != 0) {
        fraction *= 10;
        int digit = static_cast<int>(fraction);
        fraction -= digit;
        digits += static_cast<char>('0' + digit);
        bits += bitsPerDigit;
        if (bits > static_cast<float>(precision)) {
            budgetUsed = true;
            break;
        }
    }
    if (budgetUsed) roundAtCut(digits, digits.size() - 1, k);

    int room = width;
    if (fixed || negative) --room;  // the sign position
    if (fixed && room <= 0) return "*";
    if (static_cast<int>(digits.size()) > room)
        roundAtCut(digits, static_cast<size_t>(std::max(room, 1)), k);

    return fixed ? fixedForm(digits, k, room, decimals, negative)
                 : freeForm(digits, k, k0, room, negative);
}

long double parseReal(const char* text) {
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint64_t mantissa = 0;
    int significant = 0;
    int64_t exponent = 0;
    bool inFraction = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        if (significant < 18) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            ++significant;
            if (inFraction) --exponent;
        } else if (!inFraction) {
            ++exponent;
        }
    }
    if (*p == 'E' || *p == 'e') exponent += readDecimal(p + 1);
    long double value = 0;
    if (mantissa != 0) {
        long double m = static_cast<long double>(mantissa);
        value = exponent >= 0 ? m * powerOfTen(exponent) : m * (1 / powerOfTen(-exponent));
    }
    return negative ? -value : value;
}

namespace {

const char* skipWhiteSpace(const char* p) {
    while (isWhiteSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int64_t parseInteger(const char* text) {
    const char* p = skipWhiteSpace(text);
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint64_t value = 0;
    for (; isDigit(*p); ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (*p == '-') negative = true;
    if (negative) value = 0 - value;
    return static_cast<int64_t>(value);
}

uint64_t parseUnsigned(const char* text) {
    const char* p = skipWhiteSpace(text);
    uint64_t value = 0;
    for (; isDigit(*p); ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
}

int32_t readDecimal(const char* text) {
    const char* p = skipWhiteSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;
    for (; isDigit(*p); ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0 - value;
    return static_cast<int32_t>(value);
}

Estring formatUnsigned(uint64_t value) {
    char text[24];
    int at = sizeof text - 1;
    text[at] = 0;
    do {
        text[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Estring(text + at);
}

Estring formatInteger(int64_t value) {
    if (value >= 0) return formatUnsigned(static_cast<uint64_t>(value));
    return "-" + formatUnsigned(0 - static_cast<uint64_t>(value));
}

Estring zeroPad(int64_t value, int width) {
    Estring text = formatInteger(value);
    if (text.length() >= width) return text.right(width < 0 ? 0 : width);
    return text.padLeft(width, '0');
}

}  // namespace kvx
