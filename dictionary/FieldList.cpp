// The field list and its name index (see FieldList.h).
#include "dictionary/FieldList.h"

#include <atomic>

namespace kvx {

// The name index sorts and searches by the FieldDef's name member.
const void* FieldnameIndex::keyOf(void* item) const {
    return &static_cast<FieldDef*>(item)->name;
}

int FieldnameIndex::compare(const void* keyA, const void* keyB) const {
    return Estring::compare(*static_cast<const Estring*>(keyA), *static_cast<const Estring*>(keyB));
}

// A counter shared by every list, so no two changes anywhere get the same stamp.
unsigned long long FieldList::nextNameIndexStamp() {
    static std::atomic<unsigned long long> lastStamp{0};
    return ++lastStamp;
}

FieldList::~FieldList() {
    deleteAll();
}

// A null item is counted in the list but is not indexed and gets no owner.
int FieldList::add(FieldDef* field) {
    int count = ObjectList::add(field);
    if (field) {
        nameIndexChanges_ = nextNameIndexStamp();
        nameIndex_.insertSorted(field);
        field->owner = this;
    }
    return count;
}

FieldDef* FieldList::findById(int id) const {
    for (int i = 0; i < count(); ++i) {
        FieldDef* field = peek(i);
        if (field && field->fieldId == id) return field;
    }
    return nullptr;
}

FieldDef* FieldList::findByName(const Estring& name) const {
    return nameIndex_.findName(name);
}

// The field is found by name, then its position by pointer; at(i) makes it current so
// deleteCurrent removes that one entry.
bool FieldList::removeByName(const Estring& name) {
    FieldDef* field = nameIndex_.findName(name);
    if (!field) return false;
    for (int i = 0; i < count(); ++i) {
        if (peek(i) == field) {
            at(i);
            deleteCurrent();
            return true;
        }
    }
    return false;
}

// After the items are deleted, the index is emptied and stamped again.
void FieldList::clear() {
    deleteAll();
    nameIndexChanges_ = nextNameIndexStamp();
    nameIndex_.detachAll();
}

void FieldList::deleteItem(void* item) {
    FieldDef* field = static_cast<FieldDef*>(item);
    if (!field) return;
    nameIndexChanges_ = nextNameIndexStamp();
    // Removes the index entry only if the one found for this name is this very field, so another
    // field with the same name keeps its entry.
    if (nameIndex_.find(&field->name) == field) nameIndex_.removeCurrent();
    delete field;
}

// Mode 1 gives the join parts, any other mode the field parts. Hidden fields are skipped, and
// shown ones are padded to their width's absolute value and separated by one space.
Estring FieldList::headingLine(int mode) const {
    Estring line;
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        const FieldDef* field = peek(i);
        if (!field || !field->shown) continue;
        Estring text = mode == 1 ? headingJoinPart(field->name) : headingFieldPart(field->name);
        if (any) line += ' ';
        line += field->displayWidth < 0 ? text.padRight(-field->displayWidth, ' ')
                                        : text.padLeft(field->displayWidth, ' ');
        any = true;
    }
    return line;
}

}  // namespace kvx
