// The built-in functions: argument checks with their messages, then the text,
// number, date and field-summing work of each.
#include "expr/Functions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "base/PatternMatch.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValues.h"
#include "dictionary/Formats.h"
#include "expr/Expression.h"
#include "expr/Operators.h"

namespace kvx {

namespace {

enum FunctionId {
    kSqrt,
    kVal,
    kStr,
    kLeft,
    kRight,
    kMid,
    kUcase,
    kToday,
    kRound,
    kAbs,
    kLen,
    kPos,
    kChop,
    kSum,
    kLtrim,
    kRtrim,
    kFunctionCount
};

struct FunctionInfo {
    const char* name;
    int argumentCount;  // -1: not fixed
};

// Kept in the order of FunctionId, since an index from findFunction is used both for this table
// and for the switch in applyFunction.
const FunctionInfo kFunctions[kFunctionCount] = {
    {"SQRT", 1},  {"VAL", 1},   {"STR", 1},   {"LEFT", 2},  {"RIGHT", 2}, {"MID", -1},
    {"UCASE", 1}, {"TODAY", 0}, {"ROUND", 1}, {"ABS", 1},   {"LEN", 1},   {"POS", 2},
    {"CHOP", 2},  {"SUM", 1},   {"LTRIM", 1}, {"RTRIM", 1},
};

// ASCII only: letters outside a to z are returned unchanged.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The low 32 bits of an integer argument, as a signed number.
int32_t low32(const Variant& v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v.integer));
}

// Makes v the string of length characters at data (which may lie inside v's
// own text).
void setString(Variant& v, const char* data, int length) {
    v.kind = VariantKind::String;
    v.text.assign(data, length);
}

// "LEFT expects " + what.
bool failExpecting(int index, const char* what, Expression& expression) {
    Estring message(kFunctions[index].name);
    message += " expects ";
    message += what;
    expression.fail(message);
    return false;
}

bool isTrimmedSpace(char c) {
    return isWhiteSpace(static_cast<unsigned char>(c));
}

// Rounds to the nearest 32-bit integer, halves to the even neighbour; values
// outside the range (and not-a-number) give the lowest 32-bit integer.
int32_t roundTo32(long double x) {
    long double r = std::nearbyintl(x);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Adds up, as reals, the values of every field whose name matches pattern, in the order of the
// field list. With no dictionary the sum is 0. A value that cannot be read, or that leaves the sum
// no longer Real after bringTogether, fails the whole call and names that field.
bool sumFields(Variant& result, const Estring& pattern, Expression& expression) {
    Variant sum;
    sum.kind = VariantKind::Real;
    sum.real = 0;
    const DictionaryDef* dictionary = expression.dictionary();
    if (dictionary) {
        const auto& fields = dictionary->fields;
        for (int i = 0; i < fields.count(); ++i) {
            const FieldDef* field = fields.peek(i);
            if (!matchPattern(pattern.c_str(), field->name.c_str())) continue;
            Variant value;
            bool ok = fieldToVariant(*field, expression.record(), value) &&
                      bringTogether(sum, value, expression);
            if (!ok || sum.kind != VariantKind::Real) {
                expression.fail(Estring("Unable to evaluate field ") + field->name);
                return false;
            }
            sum.real += value.real;
        }
    }
    result.copyFrom(sum);
    return true;
}

bool evaluateText(Variant& result, const Estring& formula, Expression& expression) {
    // A separate Expression over the same dictionary and record; its evaluate raises the
    // process-wide depth, so VAL text that reaches further formulas stops at kMaxDepth. Its error
    // message is passed on to expression.
    Expression inner(formula, expression.dictionary());
    Variant value;
    if (!inner.evaluate(expression.record(), value)) {
        expression.fail(inner.errorMessage());
        return false;
    }
    result.copyFrom(value);
    return true;
}

}  // namespace

// Compares each table name with name in upper case, so case does not matter, and both must end
// together. For example "left" gives 3 and "lef" gives -1.
int findFunction(const char* name) {
    for (int i = 0; i < kFunctionCount; ++i) {
        const char* a = kFunctions[i].name;
        const char* b = name;
        while (*a && *a == upper(*b)) {
            ++a;
            ++b;
        }
        if (*a == 0 && *b == 0) return i;
    }
    return -1;
}

const char* functionName(int index) {
    return kFunctions[index].name;
}

bool applyFunction(int index, Variant* args, int count, Expression& expression) {
    const FunctionInfo& info = kFunctions[index];
    // MID is the only entry without a fixed count. TODAY with an argument gives "TODAY expects 0
    // parameters".
    if (info.argumentCount != -1 && info.argumentCount != count) {
        Estring what = fromInt(info.argumentCount);
        what += info.argumentCount == 1 ? " parameter" : " parameters";
        return failExpecting(index, what, expression);
    }
    // With no arguments Evaluator::call has committed one place, so args[0] exists and receives
    // the result. Every function leaves its result in args[0].
    Variant& a = args[0];
    // Taken before any change to a. setString may copy from this same text, and UCASE writes over
    // it in place.
    const char* aText = a.text.c_str();
    int aLength = a.text.length();
    bool aString = a.kind == VariantKind::String;
    // The second argument must be Integer; a Real does not qualify.
    bool stringAndInteger = aString && count >= 2 && args[1].kind == VariantKind::Integer;
    switch (index) {
        case kSqrt:
            if (!a.isNumber()) return failExpecting(index, "a number", expression);
            a.real = std::sqrt(static_cast<long double>(static_cast<double>(
                a.kind == VariantKind::Integer ? static_cast<long double>(a.integer) : a.real)));
            a.kind = VariantKind::Real;
            return true;
        case kVal:
            if (!aString) return failExpecting(index, "a string", expression);
            return evaluateText(a, a.text, expression);
        case kStr: {
            Estring text = a.toText(80, -1);
            a.kind = VariantKind::String;
            a.text = text;
            return true;
        }
        case kLeft: {
            if (!stringAndInteger)
                return failExpecting(index, "a string and an integer", expression);
            int32_t n = low32(args[1]);
            // The count is clamped to the string. For example LEFT("abcdef", 3) gives "abc", and 9
            // or -1 give "abcdef" and "".
            setString(a, aText, n <= 0 ? 0 : (n > aLength ? aLength : n));
            return true;
        }
        case kRight: {
            if (!stringAndInteger)
                return failExpecting(index, "a string and an integer", expression);
            // Seen as unsigned, a negative count is very large. Any count not below the length
            // therefore leaves the string whole. RIGHT("abcdef", 2) gives "ef".
            uint32_t n = static_cast<uint32_t>(low32(args[1]));
            if (n < static_cast<uint32_t>(aLength))
                setString(a, aText + aLength - n, static_cast<int>(n));
            return true;
        }
        case kMid: {
            if (!stringAndInteger || count > 3 ||
                (count == 3 && args[2].kind != VariantKind::Integer))
                return failExpecting(index, "a string and an integer", expression);
            // Start positions count from 0. A negative start, seen as unsigned, is past the end
            // and gives "".
            uint32_t from = static_cast<uint32_t>(low32(args[1]));
            if (from >= static_cast<uint32_t>(aLength)) {
                setString(a, aText, 0);
                return true;
            }
            int rest = aLength - static_cast<int>(from);
            int take = rest;
            if (count == 3) {
                int32_t c = low32(args[2]);
                // A third argument that is not positive, or that reaches past the end, takes the
                // rest. For example MID("abcdef", 1, 3) gives "bcd" and MID("abcdef", 1, 0) gives
                // "bcdef".
                if (c > 0 && c < rest) take = c;
            }
            setString(a, aText + from, take);
            return true;
        }
        case kUcase:
            if (!aString) return failExpecting(index, "a string", expression);
            for (int i = 0; i < aLength; ++i) a.text[i] = upper(aText[i]);
            return true;
        case kToday: {
            std::time_t now = std::time(nullptr);
            std::tm local{};
            // The local date. tm_mon counts from 0 and tm_year from 1900, hence the additions.
            localtime_r(&now, &local);
            a.kind = VariantKind::Date;
            a.date.day = static_cast<uint8_t>(local.tm_mday);
            a.date.month = static_cast<uint8_t>(local.tm_mon + 1);
            a.date.year = static_cast<uint16_t>(local.tm_year + 1900);
            return true;
        }
        case kRound:
            if (a.kind == VariantKind::Integer) return true;
            if (a.kind != VariantKind::Real) return failExpecting(index, "a number", expression);
            a.kind = VariantKind::Integer;
            // For example 2.5 gives 2, 3.5 gives 4, and -0.4 gives 0.
            a.integer = roundTo32(a.real);
            return true;
        case kAbs:
            if (a.kind == VariantKind::Integer) {
                if (a.integer < 0)
                    a.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(a.integer));
                return true;
            }
            if (a.kind != VariantKind::Real) return failExpecting(index, "a number", expression);
            a.real = std::fabs(a.real);
            return true;
        case kLen:
            if (!aString) return failExpecting(index, "a string", expression);
            a.kind = VariantKind::Integer;
            a.integer = aLength;
            return true;
        case kPos: {
            if (!aString || args[1].kind != VariantKind::String)
                return failExpecting(index, "two strings", expression);
            const char* found = std::strstr(aText, args[1].text.c_str());
            a.kind = VariantKind::Integer;
            // A zero-based position of the first match, or -1. For example POS("abcabc", "c")
            // gives 2, and searching for "" gives 0.
            a.integer = found ? found - aText : -1;
            return true;
        }
        case kChop: {
            if (!stringAndInteger)
                return failExpecting(index, "a string and an integer", expression);
            int32_t n = low32(args[1]);
            // A negative count removes nothing.
            if (n > 0) setString(a, aText, n >= aLength ? 0 : aLength - n);
            return true;
        }
        case kSum:
            if (!aString) return failExpecting(index, "a string", expression);
            return sumFields(a, a.text, expression);
        case kLtrim: {
            if (!aString) return failExpecting(index, "a string", expression);
            int skip = 0;
            while (skip < aLength && isTrimmedSpace(aText[skip])) ++skip;
            // Leading characters that isWhiteSpace accepts are removed. A string made only of them
            // becomes "".
            if (skip) setString(a, aText + skip, aLength - skip);
            return true;
        }
        case kRtrim: {
            if (!aString) return failExpecting(index, "a string", expression);
            int keep = aLength;
            while (keep > 0 && isTrimmedSpace(aText[keep - 1])) --keep;
            // RTRIM("ab  ") gives "ab". The string is reassigned only when something was removed.
            if (keep < aLength) setString(a, aText, keep);
            return true;
        }
        default:
            // Not reached for indexes that findFunction returns, since each of them has a case
            // above.
            return false;
    }
}

}  // namespace kvx
