// The process-wide value hooks and the choice of record for joined fields.
#include "dictionary/FieldValueHooks.h"

#include "dictionary/FieldDef.h"

namespace kvx {

FieldValueHooks& fieldValueHooks() {
    static FieldValueHooks hooks;
    return hooks;
}

void* recordForField(const FieldDef& field, void* record) {
    // A damaged dictionary entry (offset beyond 32767 read as negative, a
    // negative size) has no bytes anywhere in a record.
    if (field.position < 0 || field.size < 0) return nullptr;
    if (!field.joinLink) return record;
    FieldValueHooks& hooks = fieldValueHooks();
    if (!hooks.fetchJoinedRecord || !record) return nullptr;
    return hooks.fetchJoinedRecord(field.joinLink, record);
}

const void* recordForField(const FieldDef& field, const void* record) {
    return recordForField(field, const_cast<void*>(record));
}

}  // namespace kvx
