// ObjectList: the growable array of untyped object pointers with a built-in
// cursor that every collection of the program is built on, and TObjectList, a
// typed face over it. Neither owns its elements; the owning lists are in
// base/ObjectStore.h, the sorted list in base/SortedObjectList.h.
#pragma once

namespace kvx {

// A list of pointers, reached by index in constant time. Adding at the end is
// cheap; removing shifts the tail. The array grows to 10 pointers on the first
// add and then by 13/10 (10, 13, 16, 20, 26, ...); it never shrinks.
//
// The cursor is the current index, shared by first/next/prev/last, at, add and
// removeCurrent. It may lie outside 0..count-1; then there is no current
// element and the reading operations give null. Out-of-range indexes never
// fault. The list does not own its elements: destroying it frees the array
// only. Not thread-safe. Memory exhaustion aborts the process.
class ObjectList {
  public:
    ObjectList() = default;
    virtual ~ObjectList();
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Appends item (null allowed), leaves the cursor on it; returns the new count.
    int add(void* item);

    // cursor := -1, then next().
    void* first();
    // Advances the cursor; the element there, or null past the end.
    void* next();
    // Steps the cursor back; the element there, or null before the start.
    void* prev();
    // cursor := count - 1; the element there, or null when the list is empty.
    void* last();
    // cursor := index, also when out of range; the element or null.
    void* at(int index);

    int count() const { return count_; }
    int cursor() const { return cursor_; }
    int capacity() const { return capacity_; }
    // The element at index without moving the cursor, or null out of range.
    void* peek(int index) const;

    // Takes the current element out without deleting it and returns it; the
    // cursor stays and so names the element that followed. Null and no change
    // when there is no current element.
    void* removeCurrent();
    // count := 0; elements untouched, the array stays allocated.
    void detachAll() { count_ = 0; }

  protected:
    // Puts item at index (0..count), moving the elements from there up by one;
    // the cursor is left unchanged. Used by the sorted list.
    void insertAt(int index, void* item);

  private:
    void growIfFull();

    int cursor_ = -1;
    int count_ = 0;
    void** items_ = nullptr;
    int capacity_ = 0;
};

// Typed access for lists whose elements are all T, over an ObjectList base
// (ObjectList itself or an owning list). Adds no data and no ownership.
template <typename T, typename Base>
class TypedObjectList : public Base {
  public:
    int add(T* item) { return Base::add(item); }
    T* first() { return static_cast<T*>(Base::first()); }
    T* next() { return static_cast<T*>(Base::next()); }
    T* prev() { return static_cast<T*>(Base::prev()); }
    T* last() { return static_cast<T*>(Base::last()); }
    T* at(int index) { return static_cast<T*>(Base::at(index)); }
    T* peek(int index) const { return static_cast<T*>(Base::peek(index)); }
    // The element leaves the list (an owning list no longer deletes it).
    T* removeCurrent() { return static_cast<T*>(Base::removeCurrent()); }
};

// A non-owning list of T: the caller keeps the elements alive while listed.
template <typename T>
using TObjectList = TypedObjectList<T, ObjectList>;

}  // namespace kvx
