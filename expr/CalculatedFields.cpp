// The formula evaluator behind calculated fields: a fresh Expression over the
// field's formula and its definition for each value asked.
#include "expr/CalculatedFields.h"

#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValueHooks.h"
#include "expr/Expression.h"

namespace kvx {

void installCalculatedFields() {
    fieldValueHooks().evaluateFormula = evaluateCalculatedField;
}

bool evaluateCalculatedField(const FieldDef& field, const void* record, Variant& result) {
    if (!field.formula) return false;
    const DictionaryDef* definition = field.owner ? field.owner->definition : nullptr;
    Expression expression(*field.formula, definition);
    return expression.evaluate(record, result);
}

}  // namespace kvx
