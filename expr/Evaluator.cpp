// The work of each step of a formula on the operand stack: values are built
// in the next free place and committed, operators combine the top values in
// place (the result replaces the left operand).
#include "expr/Evaluator.h"

#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValues.h"
#include "expr/Expression.h"
#include "expr/Functions.h"
#include "expr/Literal.h"

namespace kvx {

Evaluator::Evaluator(Expression& expression) : expression_(expression) {}

void Evaluator::fail(const char* message) {
    expression_.fail(message);
}

// Moves the top onto the place nextPlace just filled. With kStackSize 20, a top of 18 becomes 19,
// but a top of 19 fails instead: the value was built in spare_ and is dropped.
void Evaluator::commit() {
    if (top_ + 1 >= kStackSize) {
        fail(kTooManyValuesMessage);
        return;
    }
    ++top_;
}

void Evaluator::pushQuoted(const Estring& token) {
    if (failed()) return;
    Variant& place = nextPlace();
    place.kind = VariantKind::String;
    place.text = token;
    commit();
}

// Does not test failed() itself, so it is reached only through pushLiteral and pushName, which
// test it first.
void Evaluator::literal(const Estring& token, const Variant* known) {
    Variant& place = nextPlace();
    if (known) {
        place.copyFrom(*known);
    } else {
        classifyLiteral(token, place);
    }
    commit();
}

void Evaluator::pushLiteral(const Estring& token, const Variant* known) {
    if (failed()) return;
    literal(token, known);
}

// A remembered lookup is reused only while it names this same field list and its nameIndexChanges
// count is unchanged. Otherwise the list is searched and the outcome is stored even when no field
// matches, so a replayed token that is not a field is not searched again either.
void Evaluator::pushName(const Estring& token, const Variant* known, NameLookup* lookup) {
    if (failed()) return;
    const DictionaryDef* dictionary = expression_.dictionary();
    const FieldList* list = dictionary ? &dictionary->fields : nullptr;
    const FieldDef* field = nullptr;
    if (list && lookup && lookup->list == list && lookup->changes == list->nameIndexChanges()) {
        field = lookup->field;
    } else {
        field = list ? list->findByName(token) : nullptr;
        if (lookup && list) *lookup = {list, list->nameIndexChanges(), field};
    }
    // A name that is no field of the dictionary, or any name when there is no dictionary, is read
    // as a literal.
    if (!field) {
        literal(token, known);
        return;
    }
    if (!fieldToVariant(*field, expression_.record(), nextPlace())) {
        fail(Estring("Unsupported data type in field ") + token);
        return;
    }
    commit();
}

void Evaluator::checkCondition() {
    if (failed()) return;
    // Called right after the condition is read, before either branch, so the condition is still on
    // top.
    if (stack_[top_].kind != VariantKind::Logical) fail("Logical value expected for ? operator");
}

void Evaluator::choose() {
    if (failed()) return;
    // The branches sit above the condition. Dropping two places leaves the condition's place on
    // top, so the chosen value must end there.
    Variant& condition = stack_[top_ - 2];
    if (!applyChoice(condition.logical != 0, condition, stack_[top_ - 1], stack_[top_],
                     expression_))
        return;
    top_ -= 2;
}

void Evaluator::binary(BinaryOperator op) {
    if (failed()) return;
    // The result takes the left operand's place, and the right operand's place is freed.
    if (!applyBinary(op, stack_[top_ - 1], stack_[top_], expression_)) return;
    --top_;
}

void Evaluator::prefix(PrefixOperator op) {
    if (failed()) return;
    applyPrefix(op, stack_[top_], expression_);
}

void Evaluator::call(int function, int base) {
    if (failed()) return;
    // base came from callBase() before the arguments were read, so count is the number of
    // arguments pushed. For example, base 2 and top_ 4 give 3.
    int count = top_ - base + 1;
    if (count == 0) {
        // No argument: one place is taken for the result.
        commit();
        if (failed()) return;
    }
    if (!applyFunction(function, &stack_[base], count, expression_)) return;
    top_ = base;
}

void Evaluator::finishValue() {
    if (failed()) return;
    // A successful reading leaves its single value at place 0, where result() reads it.
    if (top_ != 0) fail("Incomplete expression");
}

}  // namespace kvx
