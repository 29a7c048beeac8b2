// Arithmetic, comparison and logical operators on Variants, with the type
// rules and messages of the expression language. Integer arithmetic wraps in
// 64 bits; reals are computed in the 80-bit extended format.
#include "expr/Operators.h"

#include <cstdint>
#include <cstring>

#include "base/PatternMatch.h"
#include "dictionary/Formats.h"
#include "expr/Expression.h"

namespace kvx {

namespace {

// The sum is computed in uint64_t so that overflow wraps modulo 2^64 instead of being signed
// overflow; for example, INT64_MAX + 1 gives INT64_MIN.
int64_t wrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrappingSubtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrappingMultiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// This compares lengths and then bytes, so case counts here, unlike equals; two empty texts are
// equal.
bool exactlyEqualTexts(const Estring& a, const Estring& b) {
    return a.length() == b.length() &&
           std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.length())) == 0;
}

// Both operands arrive already computed, so OR and AND see two logical values; the result replaces
// left.
bool logicalOperator(BinaryOperator op, Variant& left, const Variant& right,
                     Expression& expression) {
    if (left.kind != VariantKind::Logical || right.kind != VariantKind::Logical) {
        expression.fail(op == BinaryOperator::Or ? "OR operator can only apply to logical values"
                                                 : "AND operator can only apply to logical values");
        return false;
    }
    bool value = op == BinaryOperator::Or ? (left.logical || right.logical)
                                          : (left.logical && right.logical);
    left.setLogical(value);
    return true;
}

// The operands are first made one kind, then each operator is built from equals and greaterThan.
// "<" is ">" with the operands swapped, and ">=" is ">" followed by equals. For example, with 3 >=
// 3, greaterThan gives false and equals gives true.
bool comparison(BinaryOperator op, Variant& left, Variant& right, Expression& expression) {
    if (!bringTogether(left, right, expression)) return false;
    bool value = false;
    switch (op) {
        case BinaryOperator::Equal:
            value = equals(left, right);
            break;
        case BinaryOperator::ExactEqual:
            // "==" differs from "=" only for strings; for other kinds it is plain equality.
            value = left.kind == VariantKind::String ? exactlyEqualTexts(left.text, right.text)
                                                     : equals(left, right);
            break;
        case BinaryOperator::NotEqual:
            value = !equals(left, right);
            break;
        case BinaryOperator::Greater:
            value = greaterThan(left, right, expression);
            break;
        case BinaryOperator::Less:
            value = greaterThan(right, left, expression);
            break;
        case BinaryOperator::GreaterEqual:
            value = greaterThan(left, right, expression);
            // The hasError check skips equals once greaterThan has refused logical values, so the
            // error result is not overwritten.
            if (!expression.hasError() && !value) value = equals(left, right);
            break;
        case BinaryOperator::LessEqual:
            value = greaterThan(right, left, expression);
            if (!expression.hasError() && !value) value = equals(left, right);
            break;
        case BinaryOperator::Contains:
            // After bringTogether both sides share one kind, so testing left alone covers right.
            // The right text is the pattern and the left text is the subject.
            if (left.kind != VariantKind::String) {
                expression.fail("Containing operator can only apply to string values");
                return false;
            }
            value = matchPattern(right.text.c_str(), left.text.c_str());
            break;
        default:
            break;
    }
    // This catches the logical-order error raised inside greaterThan. Left then keeps its value,
    // possibly already promoted.
    if (expression.hasError()) return false;
    left.setLogical(value);
    return true;
}

// Integers wrap, reals add or subtract, strings take only "+" (concatenation), and dates take only
// "-". A date beside an integer has already become its day number, so date - 1 is an integer day
// number, not a date. Logical and time values always fail.
bool additive(BinaryOperator op, Variant& left, Variant& right, Expression& expression) {
    if (!bringTogether(left, right, expression)) return false;
    bool adding = op == BinaryOperator::Add;
    switch (left.kind) {
        case VariantKind::Integer:
            left.integer = adding ? wrappingAdd(left.integer, right.integer)
                                  : wrappingSubtract(left.integer, right.integer);
            return true;
        case VariantKind::Real:
            left.real = adding ? left.real + right.real : left.real - right.real;
            return true;
        case VariantKind::String:
            if (adding) {
                left.text += right.text;
                return true;
            }
            break;
        case VariantKind::Date:
            if (!adding) {
                // Two dates give the count of days between them as an integer; the cast makes the
                // subtraction happen in 64 bits.
                left.setInteger(static_cast<int64_t>(dayNumber(left.date)) - dayNumber(right.date));
                return true;
            }
            break;
        default:
            break;
    }
    expression.fail(adding ? "Invalid type for addition" : "Invalid type for subtraction");
    return false;
}

// Reals refuse "%", and division by 0.0 breaks out to "Division by zero". Integer products wrap.
// Integer quotients stay integers only when exact, so 6/3 is 2 but 7/2 is the real 3.5. The
// remainder takes the sign of the left operand, as in C++, so -7 % 2 is -1.
bool multiplicative(BinaryOperator op, Variant& left, Variant& right, Expression& expression) {
    if (!bringTogether(left, right, expression)) return false;
    if (left.kind == VariantKind::Real) {
        switch (op) {
            case BinaryOperator::Multiply:
                left.real *= right.real;
                return true;
            case BinaryOperator::Divide:
                if (right.real == 0) break;
                left.real /= right.real;
                return true;
            default:
                expression.fail("modulus operator cannot apply to real value");
                return false;
        }
        expression.fail("Division by zero");
        return false;
    }
    if (left.kind == VariantKind::Integer) {
        int64_t a = left.integer;
        int64_t b = right.integer;
        if (op == BinaryOperator::Multiply) {
            left.integer = wrappingMultiply(a, b);
            return true;
        }
        if (b == 0) {
            // An integer remainder by 0 is refused like the division.
            expression.fail("Division by zero");
            return false;
        }
        // INT64_MIN / -1 and INT64_MIN % -1 would overflow in C++. The quotient is instead taken
        // as the wrapped negation, and the remainder as 0.
        if (b == -1) {
            // The one quotient that overflows wraps; its remainder is 0.
            left.integer = op == BinaryOperator::Divide ? wrappingSubtract(0, a) : 0;
            return true;
        }
        if (op == BinaryOperator::Modulus) {
            left.integer = a % b;
        } else if (a % b == 0) {
            left.integer = a / b;
        } else {
            left.setReal(static_cast<long double>(a) / static_cast<long double>(b));
        }
        return true;
    }
    // Index 17 is the '*' in the template ("Invalid"=0-6, space, "type"=8-11, space, "for"=13-15,
    // space). The array is writable so that character can become '/' or '%'. Strings, logicals,
    // dates and times end here.
    char message[] = "Invalid type for * operator";
    message[17] = op == BinaryOperator::Multiply ? '*' : op == BinaryOperator::Divide ? '/' : '%';
    expression.fail(message);
    return false;
}

// No kinds are brought together here, so a real exponent is refused even when it is whole. The
// result is always a real, so 2^3 gives 8.0.
bool power(Variant& left, const Variant& right, Expression& expression) {
    if (right.kind != VariantKind::Integer) {
        expression.fail("Power must be an integer");
        return false;
    }
    long double base;
    if (left.kind == VariantKind::Integer) {
        base = static_cast<long double>(left.integer);
    } else if (left.kind == VariantKind::Real) {
        base = left.real;
    } else {
        expression.fail("Invalid type for ^ operator");
        return false;
    }
    // Only the low 32 bits of the exponent are kept, read as a signed value; 2^32 + 3 acts as 3.
    // The magnitude is negated in 64 bits, so -2^31 does not overflow.
    int32_t exponent = static_cast<int32_t>(static_cast<uint32_t>(right.integer));
    uint64_t remaining = exponent < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(exponent))
                                      : static_cast<uint64_t>(exponent);
    long double result = 1;
    // Square-and-multiply. For 3^5 (binary 101): bit 1 gives result 3 and base 9; bit 0 gives base
    // 81; bit 1 gives result 3*81 = 243. A negative exponent takes the reciprocal, so 2^-2 is
    // 0.25, and exponent 0 gives 1.
    while (remaining) {
        if (remaining & 1) result *= base;
        base *= base;
        remaining >>= 1;
    }
    left.setReal(exponent < 0 ? 1 / result : result);
    return true;
}

}  // namespace

// Values may be converted even when this fails. "Incompatible types" is set only if no error is
// recorded yet, so a message already set by unifyKinds is kept.
bool bringTogether(Variant& left, Variant& right, Expression& expression) {
    if (left.kind == right.kind) return true;
    if (unifyKinds(left, right, expression)) return true;
    if (!expression.hasError()) expression.fail("Incompatible types");
    return false;
}

bool applyBinary(BinaryOperator op, Variant& left, Variant& right, Expression& expression) {
    switch (op) {
        case BinaryOperator::Or:
        case BinaryOperator::And:
            return logicalOperator(op, left, right, expression);
        case BinaryOperator::Add:
        case BinaryOperator::Subtract:
            return additive(op, left, right, expression);
        case BinaryOperator::Multiply:
        case BinaryOperator::Divide:
        case BinaryOperator::Modulus:
            return multiplicative(op, left, right, expression);
        case BinaryOperator::Power:
            return power(left, right, expression);
        default:
            // Every comparison operator, Equal through Contains, lands here.
            return comparison(op, left, right, expression);
    }
}

// NOT also takes an integer, treating 0 as false, so NOT 0 is true and NOT 5 is false. Any
// operator other than Not is treated as unary minus. Negating INT64_MIN wraps back to INT64_MIN.
bool applyPrefix(PrefixOperator op, Variant& value, Expression& expression) {
    if (op == PrefixOperator::Not) {
        if (value.kind == VariantKind::Logical) {
            value.setLogical(!value.logical);
            return true;
        }
        if (value.kind == VariantKind::Integer) {
            value.setLogical(value.integer == 0);
            return true;
        }
        expression.fail("Invalid type for NOT operator");
        return false;
    }
    if (value.kind == VariantKind::Integer) {
        value.integer = wrappingSubtract(0, value.integer);
        return true;
    }
    if (value.kind == VariantKind::Real) {
        value.real = -value.real;
        return true;
    }
    expression.fail("Invalid type for unary minus operator");
    return false;
}

bool applyChoice(bool condition, Variant& target, Variant& whenTrue, Variant& whenFalse,
                 Expression& expression) {
    // Both branches are unified even though only one is chosen. For example, cond ? 1 : 2.5 yields
    // 1 as the real 1.0, and whenTrue and whenFalse themselves may be changed.
    if (!bringTogether(whenTrue, whenFalse, expression)) return false;
    target.copyFrom(condition ? whenTrue : whenFalse);
    return true;
}

}  // namespace kvx
