// Evaluator: the operand stack of one Expression and the work done at each
// step the formula reader recognises (pushing literals and field values,
// applying operators and functions). The plain reading of a formula drives it
// directly; a compiled formula replays the same steps into it.
#pragma once

#include "base/Estring.h"
#include "expr/Operators.h"
#include "expr/Variant.h"

namespace kvx {

class Expression;
class FieldDef;
class FieldList;

class Evaluator {
  public:
    static constexpr int kStackSize = 20;
    static constexpr const char* kTooManyValuesMessage = "Expression too complex";

    // Errors go to expression, which also gives the dictionary and record;
    // it must outlive the evaluator.
    explicit Evaluator(Expression& expression);
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Empties the stack before an evaluation.
    void reset() { top_ = -1; }
    // The one value left after a successful evaluation.
    const Variant& result() const { return stack_[0]; }

    // The steps (see FormulaReader.h). Each does nothing once failed().
    // (failed is defined inline in Expression.h.)
    inline bool failed() const;
    void fail(const char* message);
    void pushQuoted(const Estring& token);
    // known: the token's literal value worked out in advance, or null to
    // classify it now.
    void pushLiteral(const Estring& token, const Variant* known = nullptr);
    // What a name was found to be in a field list, kept by a replayed step
    // so that the list is searched again only after its names changed.
    struct NameLookup {
        const FieldList* list = nullptr;
        unsigned long long changes = 0;
        const FieldDef* field = nullptr;
    };
    // lookup: the step's remembered search, or null to search every time.
    void pushName(const Estring& token, const Variant* known = nullptr,
                  NameLookup* lookup = nullptr);
    void checkCondition();
    void choose();
    void binary(BinaryOperator op);
    void prefix(PrefixOperator op);
    int callBase() const { return top_ + 1; }
    void call(int function, int base);
    void finishValue();

  private:
    // Where the next value is built: the next free place, or a spare value
    // when all are taken (commit then reports the overflow).
    Variant& nextPlace() { return top_ + 1 < kStackSize ? stack_[top_ + 1] : spare_; }
    void commit();
    void literal(const Estring& token, const Variant* known);

    Expression& expression_;
    Variant stack_[kStackSize];
    int top_ = -1;
    Variant spare_;
};

}  // namespace kvx
