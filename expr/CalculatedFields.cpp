// The formula evaluator behind calculated fields. A grid page or a filter
// asks for the same few formulas on record after record, so the Expressions
// made for them are kept in a small table and used again: an entry is taken
// only for the same field, definition and formula text, which makes it the
// very Expression a fresh one would be. An entry being evaluated (a formula
// reaching itself) is never shared; the nested evaluation gets another.
#include "expr/CalculatedFields.h"

#include <cstring>
#include <memory>

#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValueHooks.h"
#include "expr/Expression.h"

namespace kvx {

namespace {

struct KeptFormula {
    const FieldDef* field = nullptr;  // compared by address only
    const DictionaryDef* definition = nullptr;
    Estring formula;
    std::unique_ptr<Expression> expression;
    bool busy = false;
};

// More places than evaluations can nest (Expression::kMaxDepth), so a
// formula that reaches itself finds a free place on every level.
constexpr int kKeptFormulas = 16;
KeptFormula gKept[kKeptFormulas];
int gNextReplaced = 0;

bool sameText(const Estring& a, const Estring& b) {
    return a.length() == b.length() &&
           std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.length())) == 0;
}

// The free entry kept for this formula, or a free entry made for it; null
// when every entry is busy.
KeptFormula* keptFormulaFor(const FieldDef& field, const DictionaryDef* definition) {
    for (KeptFormula& kept : gKept) {
        if (!kept.busy && kept.field == &field && kept.definition == definition &&
            kept.expression && sameText(kept.formula, *field.formula)) {
            return &kept;
        }
    }
    for (int tries = 0; tries < kKeptFormulas; ++tries) {
        KeptFormula& kept = gKept[gNextReplaced];
        gNextReplaced = (gNextReplaced + 1) % kKeptFormulas;
        if (kept.busy) continue;
        kept.field = &field;
        kept.definition = definition;
        kept.formula = *field.formula;
        kept.expression = std::make_unique<Expression>(*field.formula, definition);
        return &kept;
    }
    return nullptr;
}

}  // namespace

void installCalculatedFields() {
    fieldValueHooks().evaluateFormula = evaluateCalculatedField;
}

bool evaluateCalculatedField(const FieldDef& field, const void* record, Variant& result) {
    if (!field.formula) return false;
    const DictionaryDef* definition = field.owner ? field.owner->definition : nullptr;
    KeptFormula* kept = keptFormulaFor(field, definition);
    if (!kept) {
        Expression expression(*field.formula, definition);
        return expression.evaluate(record, result);
    }
    kept->busy = true;
    bool ok = kept->expression->evaluate(record, result);
    kept->busy = false;
    return ok;
}

}  // namespace kvx
