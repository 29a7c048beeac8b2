// Variant: setters, bringing kinds together, equality, order, text and totals.
#include "expr/Variant.h"

#include <cstdlib>

#include "dictionary/NumberFormat.h"

namespace kvx {

// Each setter changes the kind and only its own member; the others keep their old contents.
// Logical values are stored as 0 or 1 so that equals can compare them directly.
void Variant::setLogical(bool value) {
    kind = VariantKind::Logical;
    logical = value ? 1 : 0;
}

void Variant::setInteger(int64_t value) {
    kind = VariantKind::Integer;
    integer = value;
}

void Variant::setReal(long double value) {
    kind = VariantKind::Real;
    real = value;
}

void Variant::setText(const Estring& value) {
    kind = VariantKind::String;
    text = value;
}

void Variant::setDate(const DateValue& value) {
    kind = VariantKind::Date;
    date = value;
}

void Variant::setTime(const TimeValue& value) {
    kind = VariantKind::Time;
    time = value;
}

Estring Variant::toText(int width, int decimals) const {
    switch (kind) {
        case VariantKind::Logical:
            return logical ? "Y" : "N";
        case VariantKind::Integer:
            return formatInteger(integer);
        case VariantKind::Real:
            return formatReal(static_cast<double>(real), kDoublePrecision, std::abs(width),
                              decimals);
        case VariantKind::String:
            return text;
        case VariantKind::Date:
            return formatDate(date);
        case VariantKind::Time:
            return formatTime(time);
    }
    // This is reached only for a kind value outside the six enumerators.
    return Estring();
}

namespace {

// An integer beside a real becomes a real; a date beside an integer becomes
// its day number. Applied to one operand, looking at the other.
void promoteBeside(Variant& value, const Variant& other) {
    if (value.kind == VariantKind::Integer && other.kind == VariantKind::Real) {
        value.setReal(static_cast<long double>(value.integer));
    } else if (value.kind == VariantKind::Date && other.kind == VariantKind::Integer) {
        value.setInteger(dayNumber(value.date));
    }
}

}  // namespace

// Left is promoted by looking at the original right, and then right is promoted by looking at the
// possibly changed left. For example, Integer beside Date: left stays an integer, then right
// becomes its day number, and both are integers. Date beside Real changes neither, so the message
// is returned.
const char* unifyKindsMessage(Variant& left, Variant& right) {
    if (left.kind == right.kind) return nullptr;
    promoteBeside(left, right);
    promoteBeside(right, left);
    return left.kind == right.kind ? nullptr : kIncompatibleTypesMessage;
}

// Values of different kinds are never equal. Otherwise the member of the current kind is compared,
// with dates and times using their own ==.
bool equals(const Variant& left, const Variant& right) {
    if (left.kind != right.kind) return false;
    switch (left.kind) {
        case VariantKind::Logical:
            return left.logical == right.logical;
        case VariantKind::Integer:
            return left.integer == right.integer;
        case VariantKind::Real:
            return left.real == right.real;
        case VariantKind::String:
            return left.text == right.text;
        case VariantKind::Date:
            return left.date == right.date;
        case VariantKind::Time:
            return left.time == right.time;
    }
    return false;
}

const char* greaterThanMessage(const Variant& left, const Variant& right, bool& result) {
    // Clearing result first makes the logical case report false along with its message.
    result = false;
    switch (left.kind) {
        case VariantKind::Logical:
            return kLogicalOrderMessage;
        case VariantKind::Integer:
            result = left.integer > right.integer;
            break;
        case VariantKind::Real:
            result = left.real > right.real;
            break;
        case VariantKind::String:
            result = left.text > right.text;
            break;
        case VariantKind::Date:
            // Dates and times are ordered by their dateKey and timeKey values.
            result = dateKey(left.date) > dateKey(right.date);
            break;
        case VariantKind::Time:
            result = timeKey(left.time) > timeKey(right.time);
            break;
    }
    return nullptr;
}

void accumulate(Variant& total, const Variant& value) {
    long double amount = 0;
    if (value.kind == VariantKind::Integer) {
        amount = static_cast<long double>(value.integer);
    } else if (value.kind == VariantKind::Real) {
        amount = value.real;
    }
    // The total is read as an integer only while it still has the integer kind, as at the start;
    // after that it is read as a real. For example, adding 5 then 2.5 gives 5.0 and then 7.5. Even
    // a non-numeric value turns the total into a real.
    long double sum =
        total.kind == VariantKind::Integer ? static_cast<long double>(total.integer) : total.real;
    total.setReal(sum + amount);
}

}  // namespace kvx
