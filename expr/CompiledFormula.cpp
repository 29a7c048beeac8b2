// Recording a formula's steps through the shared reader, and replaying them.
// The recorder follows the stack depth the steps would build, so a call's
// first-argument place is known without evaluating anything.
#include "expr/CompiledFormula.h"

#include "expr/Expression.h"
#include "expr/FormulaReader.h"
#include "expr/Literal.h"

namespace kvx {

// The Actions of FormulaReader that keep each step instead of doing it.
class StepRecorder {
  public:
    explicit StepRecorder(std::vector<CompiledFormula::Step>& steps) : steps_(steps) {}

    bool failed() const { return failed_; }
    void fail(const char* message) {
        add(CompiledFormula::StepKind::Fail).text = message;
        failed_ = true;
    }
    void pushQuoted(const Estring& token) {
        add(CompiledFormula::StepKind::PushQuoted).text = token;
        ++depth_;
    }
    void pushLiteral(const Estring& token) {
        addLiteral(CompiledFormula::StepKind::PushLiteral, token);
    }
    void pushName(const Estring& token) { addLiteral(CompiledFormula::StepKind::PushName, token); }
    void checkCondition() { add(CompiledFormula::StepKind::CheckCondition); }
    void choose() {
        add(CompiledFormula::StepKind::Choose);
        depth_ -= 2;
    }
    void binary(BinaryOperator op) {
        add(CompiledFormula::StepKind::Binary).op = static_cast<unsigned char>(op);
        --depth_;
    }
    void prefix(PrefixOperator op) {
        add(CompiledFormula::StepKind::Prefix).op = static_cast<unsigned char>(op);
    }
    int callBase() const { return depth_; }
    void call(int function, int base) {
        CompiledFormula::Step& step = add(CompiledFormula::StepKind::Call);
        step.function = function;
        step.base = base;
        depth_ = base + 1;
    }
    void finishValue() { add(CompiledFormula::StepKind::FinishValue); }

  private:
    CompiledFormula::Step& add(CompiledFormula::StepKind kind) {
        steps_.emplace_back();
        steps_.back().kind = kind;
        return steps_.back();
    }

    // A literal's value is kept unless it is a date, which depends on the
    // date order in force when it is read.
    void addLiteral(CompiledFormula::StepKind kind, const Estring& token) {
        CompiledFormula::Step& step = add(kind);
        step.text = token;
        classifyLiteral(token, step.value);
        step.known = step.value.kind != VariantKind::Date;
        ++depth_;
    }

    std::vector<CompiledFormula::Step>& steps_;
    bool failed_ = false;
    int depth_ = 0;  // values the steps so far leave on the stack
};

CompiledFormula::CompiledFormula(const char* formula) {
    StepRecorder recorder(steps_);
    FormulaReader<StepRecorder> reader(formula, recorder);
    reader.read();
}

CompiledFormula::~CompiledFormula() = default;

void CompiledFormula::replay(Evaluator& evaluator) const {
    for (const Step& step : steps_) {
        const Variant* known = step.known ? &step.value : nullptr;
        switch (step.kind) {
            case StepKind::Fail:
                evaluator.fail(step.text.c_str());
                break;
            case StepKind::PushQuoted:
                evaluator.pushQuoted(step.text);
                break;
            case StepKind::PushLiteral:
                evaluator.pushLiteral(step.text, known);
                break;
            case StepKind::PushName:
                evaluator.pushName(step.text, known, &step.lookup);
                break;
            case StepKind::CheckCondition:
                evaluator.checkCondition();
                break;
            case StepKind::Choose:
                evaluator.choose();
                break;
            case StepKind::Binary:
                evaluator.binary(static_cast<BinaryOperator>(step.op));
                break;
            case StepKind::Prefix:
                evaluator.prefix(static_cast<PrefixOperator>(step.op));
                break;
            case StepKind::Call:
                evaluator.call(step.function, step.base);
                break;
            case StepKind::FinishValue:
                evaluator.finishValue();
                break;
        }
        if (evaluator.failed()) return;
    }
}

}  // namespace kvx
