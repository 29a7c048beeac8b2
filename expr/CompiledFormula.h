// CompiledFormula: the steps of one reading of a formula (FormulaReader),
// kept so that later evaluations replay them into an Evaluator instead of
// scanning the text again. Literals that do not depend on the country's date
// order are worked out once; names are kept as written, so fields are looked
// up again only when the dictionary's field names have changed.
#pragma once

#include <vector>

#include "base/Estring.h"
#include "expr/Evaluator.h"
#include "expr/Variant.h"

namespace kvx {

class CompiledFormula {
  public:
    // Reads formula once (it is not kept). Syntax errors become steps that
    // fail at the point where the reading would have failed.
    explicit CompiledFormula(const char* formula);
    ~CompiledFormula();
    CompiledFormula(const CompiledFormula&) = delete;
    CompiledFormula& operator=(const CompiledFormula&) = delete;

    // Makes in evaluator, in order, the calls the reading of the formula
    // makes, stopping at the first failure.
    void replay(Evaluator& evaluator) const;

    enum class StepKind : unsigned char {
        Fail,
        PushQuoted,
        PushLiteral,
        PushName,
        CheckCondition,
        Choose,
        Binary,
        Prefix,
        Call,
        FinishValue
    };
    struct Step {
        StepKind kind;
        unsigned char op = 0;  // BinaryOperator or PrefixOperator
        bool known = false;    // value holds the literal's value
        int function = 0;
        int base = 0;
        Estring text;  // token, or the message of Fail
        Variant value;
        // PushName: the field the token was last found to be.
        mutable Evaluator::NameLookup lookup;
    };

  private:
    friend class StepRecorder;
    std::vector<Step> steps_;
};

}  // namespace kvx
