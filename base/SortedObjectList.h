// SortedObjectList: an ObjectList kept in ascending key order without equal
// keys, found by binary search. The field-name index of a file's definition is
// built on it.
#pragma once

#include "base/ObjectList.h"

namespace kvx {

// Subclasses say what the key of an element is (keyOf) and how two keys order
// (compare). The list does not own its elements. Elements must only enter
// through insertSorted; add() would break the order the search relies on.
class SortedObjectList : public ObjectList {
  public:
    ~SortedObjectList() override = default;

    // Inserts item at its key position and leaves the cursor there; false (and
    // no change) when an element with an equal key is already listed.
    bool insertSorted(void* item);
    // The element with an equal key (cursor moved to it), or null with the
    // cursor unchanged.
    void* find(const void* key);
    // Binary search: true with position = the index of the equal key, or false
    // with position = the index (0..count) where such a key would be inserted.
    bool search(const void* key, int& position) const;

  protected:
    virtual const void* keyOf(void* item) const = 0;
    // Negative, zero or positive as keyA sorts before, equal to or after keyB.
    virtual int compare(const void* keyA, const void* keyB) const = 0;
};

}  // namespace kvx
