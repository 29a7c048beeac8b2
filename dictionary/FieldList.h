// FieldList: an ordered, owning list of FieldDef with a case-insensitive name
// index (FieldnameIndex). A file's definition keeps its fields in one and the
// segments of each index in others.
#pragma once

#include "base/ObjectStore.h"
#include "base/SortedObjectList.h"
#include "dictionary/FieldDef.h"

namespace kvx {

class DictionaryDef;

// The fields of a list ordered by name (A-Z folded), at most one per name.
// Does not own them; the FieldList does.
class FieldnameIndex : public SortedObjectList {
  public:
    ~FieldnameIndex() override = default;
    // The field of that name, or null; the cursor does not move.
    FieldDef* findName(const Estring& name) const {
        int position = 0;
        return search(&name, position) ? static_cast<FieldDef*>(peek(position)) : nullptr;
    }

  protected:
    const void* keyOf(void* item) const override;
    int compare(const void* keyA, const void* keyB) const override;
};

// Owns its entries: removing or clearing destroys them, and so does the
// destructor. Iteration (first, next, prev, last, at) moves the list's one
// cursor; peek and the find operations do not.
class FieldList : public OwningObjectList {
  public:
    FieldList() = default;
    ~FieldList() override;

    // Appends field (taking ownership), enters its name in the name index
    // unless an entry of that name is already there (then the new field is
    // only in the list), and makes this list the field's owner.
    int add(FieldDef* field);

    FieldDef* first() { return static_cast<FieldDef*>(ObjectList::first()); }
    FieldDef* next() { return static_cast<FieldDef*>(ObjectList::next()); }
    FieldDef* prev() { return static_cast<FieldDef*>(ObjectList::prev()); }
    FieldDef* last() { return static_cast<FieldDef*>(ObjectList::last()); }
    FieldDef* at(int index) { return static_cast<FieldDef*>(ObjectList::at(index)); }
    FieldDef* peek(int index) const { return static_cast<FieldDef*>(ObjectList::peek(index)); }
    // The entry at the cursor, or null when the cursor is outside the list.
    FieldDef* current() const { return peek(cursor()); }
    // Read-only access by index; does not move the cursor.
    const FieldDef* at(int index) const { return peek(index); }

    // First entry in list order with that field id, or null.
    FieldDef* findById(int id) const;
    // The entry of that name (letter case ignored), or null. Does not move
    // the cursor.
    FieldDef* findByName(const Estring& name) const;
    // Removes and destroys the entry of that name; false when there is none.
    bool removeByName(const Estring& name);
    // A stamp that changes whenever the name index changes (an entry added,
    // destroyed or cleared away): while it stays the same, findByName gives
    // what it gave. Stamps are unique in the process, so a list made later at
    // the address of a destroyed one never shows a stamp seen before.
    unsigned long long nameIndexChanges() const { return nameIndexChanges_; }
    // Destroys every entry and empties the name index.
    void clear();

    // Heading line of the grid over the shown fields: mode 1 the join names,
    // mode 2 the field names, each fitted to its field's width, one blank
    // between neighbouring shown fields.
    Estring headingLine(int mode) const;

    // The collating sequence (256-byte table) the segments of this index
    // compare through when they carry key flag 0x20; null when none. Not owned:
    // it points into the owning definition's sequences.
    const unsigned char* collatingTable = nullptr;
    // The definition this list belongs to (formulas are evaluated in it);
    // null for a free-standing list.
    DictionaryDef* definition = nullptr;

  protected:
    void deleteItem(void* item) override;

  private:
    FieldnameIndex nameIndex_;
    unsigned long long nameIndexChanges_ = nextNameIndexStamp();
    static unsigned long long nextNameIndexStamp();
};

}  // namespace kvx
