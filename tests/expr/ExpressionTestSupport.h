// Helpers for the expression tests: a result described as one comparable
// text, and today's date in the same form.
#pragma once

#include <string>

#include "expr/Variant.h"

namespace kvx {

class DictionaryDef;

// The date order every expression test runs under (set for the whole test
// program before the first test).
constexpr const char* kTestDateOrder = "mdy/";

// "integer 7", "real 3.5", "string 'ab'", "logical Y", "date 1995-12-31",
// "time 10:30:00.00"; reals with 18 significant digits.
std::string describeValue(const Variant& value);

// Evaluates formula on record with dictionary: describeValue of the result,
// or "error: " and the message.
std::string evaluateToText(const char* formula, const DictionaryDef* dictionary,
                           const void* record);

// Today's local date as describeValue writes dates ("2026-12-12").
std::string todayText();

}  // namespace kvx
