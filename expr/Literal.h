// How a written token becomes a value: the counting rules that tell dates,
// times, numbers and strings apart (single-quoted tokens and unquoted words
// that name no field).
#pragma once

#include "base/Estring.h"
#include "expr/Variant.h"

namespace kvx {

// Classifies token (the quotes already removed) and
// stores the value into value: a date (exactly 2 slashes, points or dashes),
// a time (a colon), a number (digits, no letter, at most one exponent mark:
// an integer when it has no point, no exponent and at most 9 characters, else
// a real), or else a string of the text. Never fails.
void classifyLiteral(const Estring& token, Variant& value);

}  // namespace kvx
