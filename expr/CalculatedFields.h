// Calculated fields (type 255) get their values from the expression engine:
// this installs the engine as the dictionary's formula evaluator.
#pragma once

namespace kvx {

class FieldDef;
class Variant;

// Sets fieldValueHooks().evaluateFormula to evaluateCalculatedField. Cheap
// and idempotent; the program calls it once at start, and every Expression
// calls it when made, so formulas always have their evaluator once any
// expression exists.
void installCalculatedFields();

// Evaluates field's formula on record in the definition the field's list
// belongs to (no fields when it belongs to none), one level deeper on the
// evaluation depth counter. False (result unchanged) when the field has no
// formula or the formula fails; the formula's own message is not kept.
bool evaluateCalculatedField(const FieldDef& field, const void* record, Variant& result);

}  // namespace kvx
