// Microsoft binary format reals (the BFloat field type) and their conversion
// to and from IEEE single and double. Only the exponent is re-biased; the
// mantissa bits and the sign are kept, and exponents out of range wrap.
#pragma once

#include <cstdint>

namespace kvx {

// 4-byte BFloat (little-endian bits: mantissa 0-22, sign 23, exponent 24-31,
// bias 129) to IEEE single. An exponent of 0 stays 0.
float bfloatToSingle(uint32_t bfloatBits);
// IEEE single to 4-byte BFloat bits.
uint32_t singleToBFloat(float value);
// 8-byte BFloat (mantissa 0-54, sign 55, exponent 56-63) to IEEE double; the
// lowest 3 mantissa bits are dropped, not rounded.
double bfloatToDouble(uint64_t bfloatBits);
// IEEE double to 8-byte BFloat bits.
uint64_t doubleToBFloat(double value);

}  // namespace kvx
