// Variant: the typed value of the expression language (logical, 64-bit
// integer, extended real, string, date, time). Operands, results, field values
// entering expressions and the totals of the bulk operations are Variants.
// Also here: bringing two kinds together for an operator, equality, order,
// the text of a value and the accumulation of totals.
#pragma once

#include <cstdint>

#include "base/Estring.h"
#include "dictionary/DateTime.h"

namespace kvx {

enum class VariantKind : unsigned char {
    Logical = 0,
    Integer = 1,
    Real = 2,
    String = 3,
    Date = 4,
    Time = 5,
};

// One value of one kind; only the member of the current kind is meaningful.
// A new Variant is the integer 0 with zero date and time and an empty text.
// Copies are deep (the text is copied); the Variant owns its text.
struct Variant {
    VariantKind kind = VariantKind::Integer;
    uint8_t logical = 0;  // 0 false, 1 true
    int64_t integer = 0;
    DateValue date;
    TimeValue time;
    long double real = 0;
    Estring text;

    void copyFrom(const Variant& source) { *this = source; }

    void setLogical(bool value);
    void setInteger(int64_t value);
    void setReal(long double value);
    void setText(const Estring& value);
    void setDate(const DateValue& value);
    void setTime(const TimeValue& value);

    bool isNumber() const { return kind == VariantKind::Integer || kind == VariantKind::Real; }

    // The value as text in width W with D decimals: "Y"/"N"; integers in
    // decimal (W, D unused); reals rounded to a double and shown by
    // formatReal with precision 53, width |W|, decimals D (fixed form with a
    // sign position when D >= 0, free form when D < 0); strings as they are;
    // dates and times in the country's format.
    Estring toText(int width, int decimals) const;
};

// Messages handed to the expression that receives an error.
inline constexpr const char* kIncompatibleTypesMessage = "Incompatible types";
inline constexpr const char* kLogicalOrderMessage = "Logical values cannot be compared as scalars";

// Brings two values to one kind: an integer beside a real becomes a real; a
// date beside an integer becomes its day number (an integer). Null when both
// now have the same kind, else kIncompatibleTypesMessage (values may have been
// changed on the way).
const char* unifyKindsMessage(Variant& left, Variant& right);

// Order of two values of the same kind: result := left > right. Null on
// success, kLogicalOrderMessage for logical values (result false). Strings
// compare folding only 'A'-'Z'; dates and times chronologically.
const char* greaterThanMessage(const Variant& left, const Variant& right, bool& result);

// Equality of two values of the same kind (false for different kinds);
// strings compare ignoring the case of 'A'-'Z'.
bool equals(const Variant& left, const Variant& right);

// The forms the evaluator uses: errors go to errors.fail(message), where
// ErrorSink is the Expression being evaluated (anything with
// fail(const char*)). True when both values now have the same kind.
template <typename ErrorSink>
bool unifyKinds(Variant& left, Variant& right, ErrorSink& errors) {
    const char* message = unifyKindsMessage(left, right);
    if (message) errors.fail(message);
    return message == nullptr;
}

// left > right; on logical values fails through errors and gives false.
template <typename ErrorSink>
bool greaterThan(const Variant& left, const Variant& right, ErrorSink& errors) {
    bool result = false;
    const char* message = greaterThanMessage(left, right, result);
    if (message) errors.fail(message);
    return result;
}

// Adds value to a running total (started as the integer 0); the total is a
// real afterwards. Integers and reals are added in full; other kinds add
// nothing, so a non-numeric field totals to 0.
void accumulate(Variant& total, const Variant& value);

}  // namespace kvx
