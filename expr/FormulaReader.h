// FormulaReader: the grammar of the expression language as a recursive
// descent over the formula text. It recognises tokens and operators and
// hands each step, in reading order, to an Actions object: the Evaluator
// computes at once (the plain reading of a formula), the recorder of
// CompiledFormula keeps the steps to replay them on later records.
//
// Actions provides:
//   bool failed() const;                  stop reading when true
//   void fail(const char* message);       a syntax error met while reading
//   void pushQuoted(const Estring&);      a double-quoted string
//   void pushLiteral(const Estring&);     a single-quoted token
//   void pushName(const Estring&);        an unquoted token: field or literal
//   void checkCondition();                the value before "?" must be logical
//   void choose();                        condition, true and false branch
//   void binary(BinaryOperator);          the two top values
//   void prefix(PrefixOperator);          the top value
//   int callBase() const;                 place of a call's first argument
//   void call(int function, int base);    apply a function to its arguments
//   void finishValue();                   exactly one value must be left
#pragma once

#include "base/Estring.h"
#include "expr/Functions.h"
#include "expr/Operators.h"

namespace kvx {

// The characters that end an unquoted name or literal: "|&<>=!~ +-/*%?:(),^"
// (the blank is one of them), as a table of 256 flags.
struct FormulaOperatorChars {
    bool flag[256] = {};
    constexpr FormulaOperatorChars() {
        for (const char* p = "|&<>=!~ +-/*%?:(),^"; *p; ++p)
            flag[static_cast<unsigned char>(*p)] = true;
    }
};
inline constexpr FormulaOperatorChars kFormulaOperatorChars{};

inline bool isFormulaOperatorChar(char c) {
    return kFormulaOperatorChars.flag[static_cast<unsigned char>(c)];
}

// Levels of nesting a formula may have, and the message past them.
constexpr int kMaxNesting = 200;
constexpr const char* kTooDeeplyNestedMessage = "Expression too complex";

template <typename Actions>
class FormulaReader {
  public:
    // source must stay valid and unchanged while reading.
    FormulaReader(const char* source, Actions& actions) : source_(source), actions_(actions) {}

    // Reads the whole formula; at the end blanks are skipped and anything left
    // is "Unexpected text at end of expression".
    void read() {
        readConditional();
        if (actions_.failed()) return;
        actions_.finishValue();
        if (actions_.failed()) return;
        skipBlanks();
        if (current() != 0) actions_.fail("Unexpected text at end of expression");
    }

  private:
    enum Quote { kUnquoted = 0, kSingleQuoted = '\'', kDoubleQuoted = '"' };

    char current() const { return source_[pos_]; }
    char next() const { return source_[pos_] ? source_[pos_ + 1] : 0; }
    void skipBlanks() {
        while (source_[pos_] == ' ') ++pos_;
    }
    bool failed() const { return actions_.failed(); }

    // Level 1: c ? a : b, grouping to the right. Every nesting (brackets,
    // function arguments, the part after ":") comes through here; past
    // kMaxNesting levels the formula is refused rather than exhausting the
    // machine stack.
    void readConditional() {
        if (nesting_ >= kMaxNesting) {
            actions_.fail(kTooDeeplyNestedMessage);
            return;
        }
        ++nesting_;
        readConditionalBody();
        --nesting_;
    }

    void readConditionalBody() {
        readOr();
        if (failed()) return;
        skipBlanks();
        if (current() != '?') return;
        actions_.checkCondition();
        if (failed()) return;
        ++pos_;
        readOr();
        if (failed()) return;
        skipBlanks();
        if (current() != ':') {
            actions_.fail(": expected");
            return;
        }
        ++pos_;
        readConditional();
        if (failed()) return;
        actions_.choose();
    }

    // Levels 2 and 3: "|" and "&", repeated left to right.
    void readOr() { readRepeated(&FormulaReader::readAnd, '|', BinaryOperator::Or); }
    void readAnd() { readRepeated(&FormulaReader::readEquality, '&', BinaryOperator::And); }

    void readRepeated(void (FormulaReader::*operand)(), char symbol, BinaryOperator op) {
        (this->*operand)();
        while (!failed()) {
            skipBlanks();
            if (current() != symbol) return;
            ++pos_;
            (this->*operand)();
            if (failed()) return;
            actions_.binary(op);
        }
    }

    // Level 4: at most one of "=", "==", "!=".
    void readEquality() {
        readRelation();
        if (failed()) return;
        skipBlanks();
        BinaryOperator op;
        if (current() == '=') {
            op = next() == '=' ? BinaryOperator::ExactEqual : BinaryOperator::Equal;
            pos_ += op == BinaryOperator::ExactEqual ? 2 : 1;
        } else if (current() == '!' && next() == '=') {
            op = BinaryOperator::NotEqual;
            pos_ += 2;
        } else {
            return;
        }
        readRelation();
        if (failed()) return;
        actions_.binary(op);
    }

    // Level 5: at most one of ">", ">=", "<", "<=", "~=".
    void readRelation() {
        readSum();
        if (failed()) return;
        skipBlanks();
        BinaryOperator op;
        if (current() == '>') {
            op = next() == '=' ? BinaryOperator::GreaterEqual : BinaryOperator::Greater;
            pos_ += op == BinaryOperator::GreaterEqual ? 2 : 1;
        } else if (current() == '<') {
            op = next() == '=' ? BinaryOperator::LessEqual : BinaryOperator::Less;
            pos_ += op == BinaryOperator::LessEqual ? 2 : 1;
        } else if (current() == '~' && next() == '=') {
            op = BinaryOperator::Contains;
            pos_ += 2;
        } else {
            return;
        }
        readSum();
        if (failed()) return;
        actions_.binary(op);
    }

    // Level 6: "+", "-", left to right.
    void readSum() {
        readProduct();
        while (!failed()) {
            skipBlanks();
            char c = current();
            if (c != '+' && c != '-') return;
            ++pos_;
            readProduct();
            if (failed()) return;
            actions_.binary(c == '+' ? BinaryOperator::Add : BinaryOperator::Subtract);
        }
    }

    // Level 7: "*", "/", "%", left to right.
    void readProduct() {
        readPower();
        while (!failed()) {
            skipBlanks();
            char c = current();
            if (c != '*' && c != '/' && c != '%') return;
            ++pos_;
            readPower();
            if (failed()) return;
            actions_.binary(c == '*'   ? BinaryOperator::Multiply
                            : c == '/' ? BinaryOperator::Divide
                                       : BinaryOperator::Modulus);
        }
    }

    // Level 8: "^", left to right.
    void readPower() { readRepeated(&FormulaReader::readPrefix, '^', BinaryOperator::Power); }

    // Level 9: at most one "!" or "-" before a primary.
    void readPrefix() {
        skipBlanks();
        char c = current();
        if (c != '!' && c != '-') {
            readPrimary();
            return;
        }
        ++pos_;
        readPrimary();
        if (failed()) return;
        actions_.prefix(c == '!' ? PrefixOperator::Not : PrefixOperator::Minus);
    }

    // Level 10: a parenthesised expression, a function call, a field or a
    // literal.
    void readPrimary() {
        skipBlanks();
        if (current() == '(') {
            ++pos_;
            readConditional();
            if (failed()) return;
            skipBlanks();
            if (current() != ')') {
                actions_.fail(") expected");
                return;
            }
            ++pos_;
            return;
        }
        int quote = readToken();
        if (failed()) return;
        skipBlanks();
        if (quote == kUnquoted && current() == '(') {
            readCall();
        } else if (quote == kDoubleQuoted) {
            actions_.pushQuoted(token_);
        } else if (quote == kSingleQuoted) {
            actions_.pushLiteral(token_);
        } else {
            actions_.pushName(token_);
        }
    }

    // Collects the token at the reading position into token_ with its quotes
    // taken out (a doubled quote inside stands for one); returns how it was
    // quoted. Fails with "Mismatched quotes" when the text ends inside quotes.
    int readToken() {
        char first = current();
        if (first != '"' && first != '\'') {
            int start = pos_;
            while (current() != 0 && !isFormulaOperatorChar(current())) ++pos_;
            token_.assign(source_ + start, pos_ - start);
            return kUnquoted;
        }
        int start = pos_;
        bool inside = false;
        token_.assign("", 0);
        for (char c = current(); c != 0 && (inside || !isFormulaOperatorChar(c)); c = current()) {
            if (c == first) {
                inside = !inside;
                if (inside && pos_ > start && source_[pos_ - 1] == first) token_ += c;
            } else {
                token_ += c;
            }
            ++pos_;
        }
        if (inside) actions_.fail("Mismatched quotes");
        return first;
    }

    // A function call; the reading position stands on the "(" after its name
    // (in token_). Reads the arguments and the ")".
    void readCall() {
        int function = findFunction(token_.c_str());
        if (function < 0) {
            actions_.fail(Estring("Unknown function name '") + token_ + "'");
            return;
        }
        ++pos_;
        int base = actions_.callBase();
        if (current() != ')') {
            readConditional();
            if (failed()) return;
            skipBlanks();
            while (current() == ',') {
                ++pos_;
                readConditional();
                if (failed()) return;
                skipBlanks();
            }
        }
        if (current() != ')') {
            actions_.fail("Function missing closing bracket");
            return;
        }
        ++pos_;
        actions_.call(function, base);
    }

    const char* source_;
    Actions& actions_;
    int pos_ = 0;
    int nesting_ = 0;
    Estring token_;  // the token the primary level has just collected
};

}  // namespace kvx
