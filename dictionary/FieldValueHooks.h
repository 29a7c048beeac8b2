// The two ways a field's value can depend on code above the dictionary: a
// calculated field's formula (evaluated by the expression engine) and a
// joined field's record (fetched through the viewer's join). The program
// fills these in once at start; until then calculated fields have no value
// ("** Error **" as text, false as a Variant) and joined fields have no record.
#pragma once

namespace kvx {

class FieldDef;
class Join;
struct Variant;

struct FieldValueHooks {
    // Evaluates field's formula (field.formula, in the definition its owner
    // list belongs to) on record into result. False when the evaluation fails.
    bool (*evaluateFormula)(const FieldDef& field, const void* record, Variant& result) = nullptr;
    // The joined file's record buffer matching record (the viewed file's
    // record), or null when no record of the joined file matches. The buffer
    // belongs to the join and stays valid until its next fetch.
    void* (*fetchJoinedRecord)(Join* join, const void* record) = nullptr;
};

// The process-wide hooks (one thread; set at start, read by the conversions).
FieldValueHooks& fieldValueHooks();

// The record a field's bytes live in: record itself, or for a field with a
// join link the joined record (null when there is none or no hook is set).
// Null too for a field with a negative position or size.
const void* recordForField(const FieldDef& field, const void* record);
void* recordForField(const FieldDef& field, void* record);

}  // namespace kvx
