// Expression: a formula of the expression language (filters, calculated
// fields, modify-all values, join conditions, the free evaluator) together
// with the dictionary definition whose fields it may name.
//
// An evaluation reads the formula from its first character and computes while
// it reads. An Expression evaluated more than once keeps the steps of that
// reading (a CompiledFormula) and replays them on later records, skipping the
// scanning of the text; the values, kinds and messages are the same either
// way (a replayed name is looked up again whenever the definition's field
// names have changed, so fields added to or removed from it are seen).
#pragma once

#include <memory>

#include "base/Estring.h"
#include "expr/Evaluator.h"
#include "expr/Variant.h"

namespace kvx {

class CompiledFormula;
class DictionaryDef;

class Expression {
  public:
    // Operand places; an expression needing more pending values fails with
    // kTooManyValuesMessage instead of writing past them.
    static constexpr int kStackSize = Evaluator::kStackSize;
    static constexpr const char* kTooManyValuesMessage = Evaluator::kTooManyValuesMessage;
    // Evaluations that may be in progress at once in the process (formulas
    // reaching calculated fields, or VAL reaching further formulas).
    static constexpr int kMaxDepth = 10;

    // How evaluate reads the formula. Automatic: the text on the first
    // evaluation, the recorded steps from the second on. The other two force
    // one way (tests compare them).
    enum class Mode { Automatic, Plain, Compiled };

    // Copies formula; dictionary is not owned and must outlive the expression
    // (null: no name is a field). Also makes sure calculated fields have
    // their evaluator (installCalculatedFields).
    Expression(const Estring& formula, const DictionaryDef* dictionary);
    Expression(const char* formula, const DictionaryDef* dictionary);
    virtual ~Expression();
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Evaluates the formula on record (not owned, may be null: fields then
    // read as their type's zero). True with the value in result; false with
    // the error flag set and errorMessage() saying why (result unchanged).
    // Every call starts afresh. Not re-entrant on the same object.
    bool evaluate(const void* record, Variant& result);

    // The message of the last failed evaluation.
    const Estring& errorMessage() const { return message_; }
    bool hasError() const { return errorFlag_; }

    // Sets the error flag and message; the running evaluation stops at once.
    // Used by the value operations and the functions.
    void fail(const char* message);

    void setMode(Mode mode) { mode_ = mode; }
    const Estring& formula() const { return text_; }
    const DictionaryDef* dictionary() const { return dictionary_; }
    // The record of the evaluation in progress.
    const void* record() const { return record_; }

    // Evaluations in progress in the process (0 when none).
    static int evaluationDepth();

  private:
    const DictionaryDef* dictionary_;
    Estring text_;
    const void* record_ = nullptr;
    Evaluator evaluator_;
    bool errorFlag_ = false;
    Estring message_;
    Mode mode_ = Mode::Automatic;
    int evaluations_ = 0;
    std::unique_ptr<CompiledFormula> compiled_;  // made on first use
};

inline bool Evaluator::failed() const {
    return expression_.hasError();
}

}  // namespace kvx
