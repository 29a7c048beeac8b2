// Expression::evaluate: the process-wide depth limit, then one reading of the
// formula (plain or replayed), then the result or the error.
#include "expr/Expression.h"

#include "expr/CalculatedFields.h"
#include "expr/CompiledFormula.h"
#include "expr/FormulaReader.h"

namespace kvx {

namespace {

// Evaluations in progress in the process; formulas reaching other formulas
// (calculated fields, VAL) raise it once per level.
int gEvaluationDepth = 0;

}  // namespace

Expression::Expression(const Estring& formula, const DictionaryDef* dictionary)
    : dictionary_(dictionary), text_(formula), evaluator_(*this) {
    installCalculatedFields();
}

Expression::Expression(const char* formula, const DictionaryDef* dictionary)
    : dictionary_(dictionary), text_(formula), evaluator_(*this) {
    installCalculatedFields();
}

Expression::~Expression() = default;

int Expression::evaluationDepth() {
    return gEvaluationDepth;
}

void Expression::fail(const char* message) {
    errorFlag_ = true;
    message_ = message;
}

bool Expression::evaluate(const void* record, Variant& result) {
    if (gEvaluationDepth >= kMaxDepth) {
        fail("Recusion too deep, possible evaluation loop");
        return false;
    }
    ++gEvaluationDepth;
    evaluator_.reset();
    errorFlag_ = false;
    record_ = record;
    if (evaluations_ < 2) ++evaluations_;  // only "first or later" matters
    bool replay = mode_ == Mode::Compiled || (mode_ == Mode::Automatic && evaluations_ > 1);
    if (replay) {
        if (!compiled_) compiled_ = std::make_unique<CompiledFormula>(text_.c_str());
        compiled_->replay(evaluator_);
    } else {
        FormulaReader<Evaluator> reader(text_.c_str(), evaluator_);
        reader.read();
    }
    --gEvaluationDepth;
    if (errorFlag_) return false;
    result.copyFrom(evaluator_.result());
    return true;
}

}  // namespace kvx
