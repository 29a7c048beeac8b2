// The operators of the expression language applied to values: the binary
// operators, the prefix operators and the "?:" choice, each with its type
// rules and messages. The formula reader and the compiled form share them.
#pragma once

#include "expr/Variant.h"

namespace kvx {

class Expression;

enum class BinaryOperator : unsigned char {
    Or,
    And,
    Equal,         // "="  case-insensitive for strings
    ExactEqual,    // "==" case-sensitive for strings
    NotEqual,      // "!="
    Greater,       // ">"
    GreaterEqual,  // ">="
    Less,          // "<"
    LessEqual,     // "<="
    Contains,      // "~=" left text matches the right pattern
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulus,
    Power,
};

enum class PrefixOperator : unsigned char { Not, Minus };

// left := left op right. right may be changed (kinds brought together). On a
// type error the expression's error is set and the result is false.
bool applyBinary(BinaryOperator op, Variant& left, Variant& right, Expression& expression);

// value := op value; false with the expression's error on a type error.
bool applyPrefix(PrefixOperator op, Variant& value, Expression& expression);

// The two branches of "?:" (the condition already checked to be logical):
// brought to one kind when they differ, then target := the chosen branch.
// False with "Incompatible types" when they cannot be.
bool applyChoice(bool condition, Variant& target, Variant& whenTrue, Variant& whenFalse,
                 Expression& expression);

// Makes left and right the same kind (unifyKinds) unless they already are;
// false with the expression's error when they cannot be.
bool bringTogether(Variant& left, Variant& right, Expression& expression);

}  // namespace kvx
