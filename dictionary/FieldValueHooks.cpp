// The process-wide value hooks and the choice of record for joined fields.
#include "dictionary/FieldValueHooks.h"

#include "dictionary/FieldDef.h"

namespace kvx {

FieldValueHooks& fieldValueHooks() {
    static FieldValueHooks hooks;
    return hooks;
}

void* recordForField(const FieldDef& field, void* record) {
    if (!field.joinLink) return record;
    FieldValueHooks& hooks = fieldValueHooks();
    if (!hooks.fetchJoinedRecord || !record) return nullptr;
    return hooks.fetchJoinedRecord(field.joinLink, record);
}

const void* recordForField(const FieldDef& field, const void* record) {
    return recordForField(field, const_cast<void*>(record));
}

}  // namespace kvx
