// Packed decimal (the Decimal field type): a field of size s holds 2s - 1
// digits, most significant first, two to a byte, and a sign in the low four
// bits of the last byte (0xD negative, anything else positive; 0xF written).
// The field's decimal places say how many digits lie after an implied point.
#pragma once

#include "base/Estring.h"

namespace kvx {

// Text of the value. Leading zeros are skipped but at least decimals + 1
// digits are shown, with "." before the last decimals digits. displayMode adds
// a trailing sign position ("-" or blank); edit mode puts "-" in front of a
// negative value instead. bytes holds size bytes; decimals below 0 count as 0.
Estring packedDecimalText(const unsigned char* bytes, int size, int decimals, bool displayMode);

// The value of the edit-mode text read as a double, worked out from the
// digits without making the text: true when every digit nibble is 0-9 and
// the digits (as a whole number) and 10^decimals are both exact doubles, so
// the one division rounds exactly as reading the text does. False otherwise,
// with value unchanged; the caller then reads the text.
bool packedDecimalValue(const unsigned char* bytes, int size, int decimals, double& value);

// Reads text (digits with an optional "." and a leading or trailing "-") into
// the size bytes at bytes. The fraction is cut to decimals digits, not
// rounded. False, with the bytes unchanged, when the integer part has more
// digits than the field holds before the point.
bool packedDecimalFromText(const char* text, unsigned char* bytes, int size, int decimals);

}  // namespace kvx
