// Numbers and text: the real-to-text conversion with its exact digit
// generation and rounding (80-bit extended arithmetic), and the program's own
// readers for reals and integers. No routine reports an error: every reader
// gives some value for any text. The decimal point is always '.'.
#pragma once

#include <cstdint>

#include "base/Estring.h"

namespace kvx {

// Significant bits of the source type of a real being shown.
constexpr int kSinglePrecision = 24;
constexpr int kDoublePrecision = 53;
constexpr int kExtendedPrecision = 64;

// Text of x with at most the significant digits its precision carries
// (6, 14 or 18 after rounding), in width W:
//   decimals D >= 0: fixed form, exactly D decimals and a sign position at the
//     end ("-" or blank): 99.999 (W 10, D 2) gives '100.00 ', -0.5 gives
//     '0.50-'. When it does not fit: W - 2 asterisks and the sign position
//     ('* ' for 12.5 in W 3, D 2). A width leaving no room beside the sign
//     position (W <= 1) gives "*".
//   D < 0: free form, the shortest text within W with a leading "-":
//     '3.14159265' (pi, W 10), or exponential '1.2346e8' when the integer
//     part does not fit.
// Zero is "0" (free), "0 " (D 0) or "0." with D zeros and a blank.
// Not a number shows as "NaN" and infinities as "Inf" / "-Inf" in the free
// form; the fixed form adds its sign position ("NaN ", "Inf ", "Inf-"). These
// texts ignore the width. The result has no length limit (widths up to 999
// occur).
Estring formatReal(long double x, int precision, int width, int decimals);

// Blanks skipped, optional "-" (no "+"), digits with one decimal point
// (further points ignored), 18 significant digits kept, optional E/e and a
// decimal exponent. No digits give 0.
long double parseReal(const char* text);
// White space (9-13, 32) skipped, optional "-", decimal digits wrapping in 64
// bits; a "-" right after the digits also makes the value negative ('12-').
int64_t parseInteger(const char* text);
// White space skipped, decimal digits wrapping in 64 bits; no sign.
uint64_t parseUnsigned(const char* text);

// Decimal digits, "-" before negative values, no padding.
Estring formatInteger(int64_t value);
Estring formatUnsigned(uint64_t value);

// White space skipped, optional "+" or "-", decimal digits (wrapping in 32
// bits); 0 when no digit follows.
int32_t readDecimal(const char* text);

// Decimal text of value right-aligned in width with leading "0"s; a longer
// text keeps its last width characters.
Estring zeroPad(int64_t value, int width);

}  // namespace kvx
