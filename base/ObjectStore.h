// The owning lists: OwningObjectList (an ObjectList that deletes its elements),
// the templates TObjectStoreAbstract/TObjectStore over an element type, and
// EstringStore, the list of texts handed to list boxes.
#pragma once

#include "base/Estring.h"
#include "base/ObjectList.h"

namespace kvx {

// An ObjectList that owns its elements: deleteCurrent and deleteAll release
// them through deleteItem, which each owning class defines (FieldList and
// JoinList release their own kinds of element). removeCurrent and detachAll
// still hand elements back without releasing them.
//
// Destruction rule: C++ cannot reach a derived deleteItem from a base
// destructor, so every class that defines or overrides deleteItem (or
// TObjectStoreAbstract::destroy) must call deleteAll() in its own destructor.
// The bases then find the list empty.
class OwningObjectList : public ObjectList {
  public:
    ~OwningObjectList() override = default;

    // When there is a current element: deleteItem on it, then removeCurrent()
    // (the cursor then names the element that followed). Otherwise nothing.
    void deleteCurrent();
    // deleteItem on every element in index order, then count := 0.
    void deleteAll();

  protected:
    // Releases one element (null included: implementations ignore it).
    virtual void deleteItem(void* item) = 0;
};

// An owning list of T, deleting each element as a T through destroy().
template <typename T>
class TObjectStoreAbstract : public TypedObjectList<T, OwningObjectList> {
  public:
    ~TObjectStoreAbstract() override { this->deleteAll(); }

  protected:
    void deleteItem(void* item) override { destroy(static_cast<T*>(item)); }
    // Deletes the element as a T; null is ignored.
    virtual void destroy(T* item) { delete item; }
};

// The concrete owning list of T (elements created with new T).
template <typename T>
class TObjectStore : public TObjectStoreAbstract<T> {
  public:
    ~TObjectStore() override { this->deleteAll(); }
};

// An owning list of texts, filled with add(new Estring(...)).
class EstringStore : public TObjectStore<Estring> {
  public:
    ~EstringStore() override { deleteAll(); }
};

}  // namespace kvx
