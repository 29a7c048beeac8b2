// The text conversions on a field's bytes directly (no join lookup, no
// calculated fields, no column fitting), shared by the conversion files.
#pragma once

#include "base/Estring.h"

namespace kvx {

class FieldDef;

// Text of the size bytes at bytes; displayMode as in fieldToText, but the text
// is not fitted to the column. Calculated fields give an empty text here.
Estring fieldBytesToText(const FieldDef& field, const unsigned char* bytes, bool displayMode);

// Stores text into the field's bytes at bytes; the result of textToField.
bool textToFieldBytes(const FieldDef& field, unsigned char* bytes, const char* text);

}  // namespace kvx
