// Bit-level conversion between BFloat and IEEE reals (see BFloat.h).
#include "dictionary/BFloat.h"

#include <bit>

namespace kvx {

// BFloat keeps the exponent in the top byte with bias 129 and the sign just below it, while IEEE
// puts the sign on top with bias 127, so the exponent drops by 2 and the two fields swap places:
// BFloat 1.0 has bits 0x81000000, exponent 0x81 becomes 0x7F, giving 0x3F800000.
float bfloatToSingle(uint32_t bfloatBits) {
    uint32_t exponent = bfloatBits >> 24;
    uint32_t sign = (bfloatBits >> 23) & 1u;
    uint32_t mantissa = bfloatBits & 0x7FFFFFu;
    uint32_t ieeeExponent = exponent == 0 ? 0 : (exponent - 2u) & 0xFFu;
    return std::bit_cast<float>((sign << 31) | (ieeeExponent << 23) | mantissa);
}

uint32_t singleToBFloat(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t sign = bits >> 31;
    uint32_t ieeeExponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    uint32_t exponent = ieeeExponent == 0 ? 0 : (ieeeExponent + 2u) & 0xFFu;
    return (exponent << 24) | (sign << 23) | mantissa;
}

double bfloatToDouble(uint64_t bfloatBits) {
    uint64_t exponent = bfloatBits >> 56;
    uint64_t sign = (bfloatBits >> 55) & 1u;
    // Drops the 3 lowest of the 55 mantissa bits to fit IEEE's 52; the bias gap is 1023 minus 129,
    // so exponent 0x81 gives 1023, the exponent of 1.0.
    uint64_t mantissa = (bfloatBits & ((uint64_t{1} << 55) - 1)) >> 3;
    uint64_t ieeeExponent = exponent == 0 ? 0 : (exponent + 894u) & 0x7FFu;
    return std::bit_cast<double>((sign << 63) | (ieeeExponent << 52) | mantissa);
}

uint64_t doubleToBFloat(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint64_t sign = bits >> 63;
    uint64_t ieeeExponent = (bits >> 52) & 0x7FFu;
    uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) << 3;
    uint64_t exponent = ieeeExponent == 0 ? 0 : (ieeeExponent - 894u) & 0xFFu;
    return (exponent << 56) | (sign << 55) | mantissa;
}

}  // namespace kvx
