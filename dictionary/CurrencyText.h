// Currency field values (a signed 64-bit amount × 10000) as text and back.
#pragma once

#include <cstdint>

#include "base/Estring.h"

namespace kvx {

// The magnitude with at least 5 digits, "." before the last 4, "-" in front of
// a negative amount: 1234500 gives "123.4500", 5 gives "0.0005".
Estring currencyText(int64_t amount);

// Reads "12.34", "-1.5" or "1.50-": the integer part, then up to 4 fraction
// digits (further digits are cut, not rounded). The amount is negative when a
// "-" stands before the digits or directly after the last digit. False, with
// amount unchanged, when the amount does not fit 64 bits.
bool currencyFromText(const char* text, int64_t& amount);

}  // namespace kvx
