// ObjectList: growth of the pointer array, the cursor operations and removal.
#include "base/ObjectList.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kvx {

ObjectList::~ObjectList() {
    std::free(items_);
}

// Called before every insertion, this reallocates only when the array is full, and integer
// truncation sets the step: for example, capacity 26 becomes 26*13/10 = 33.
void ObjectList::growIfFull() {
    if (count_ < capacity_) return;
    int newCapacity = capacity_ == 0 ? 10 : capacity_ * 13 / 10;
    void** grown =
        static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(newCapacity)));
    if (!grown) std::abort();  // out of memory: nothing sensible can follow
    // Only count_ pointers are copied, and the slots beyond them stay unset until add or insertAt
    // fills them.
    if (count_ > 0) std::memcpy(grown, items_, sizeof(void*) * static_cast<size_t>(count_));
    std::free(items_);
    items_ = grown;
    capacity_ = newCapacity;
}

int ObjectList::add(void* item) {
    growIfFull();
    items_[count_] = item;
    // The cursor lands on the new element, and the returned count counts from one, so the first
    // add returns 1.
    cursor_ = count_;
    return ++count_;
}

void* ObjectList::peek(int index) const {
    return index >= 0 && index < count_ ? items_[index] : nullptr;
}

void* ObjectList::first() {
    cursor_ = -1;
    return next();
}

void* ObjectList::next() {
    // The cursor may sit anywhere (at() accepts any index); step without overflow.
    if (cursor_ != INT_MAX) ++cursor_;
    return peek(cursor_);
}

void* ObjectList::prev() {
    if (cursor_ != INT_MIN) --cursor_;
    return peek(cursor_);
}

void* ObjectList::last() {
    cursor_ = count_ - 1;
    return peek(cursor_);
}

void* ObjectList::at(int index) {
    cursor_ = index;
    return peek(index);
}

void* ObjectList::removeCurrent() {
    if (cursor_ < 0 || cursor_ >= count_) return nullptr;
    void* item = items_[cursor_];
    // Shifts the count-cursor-1 pointers after the cursor down one slot, so removing the last
    // element moves none.
    std::memmove(items_ + cursor_, items_ + cursor_ + 1,
                 sizeof(void*) * static_cast<size_t>(count_ - cursor_ - 1));
    --count_;
    return item;
}

void ObjectList::insertAt(int index, void* item) {
    // Out-of-range indexes are clamped: -3 inserts at the front, and 9 in a 5-element list appends
    // at index 5.
    if (index < 0) index = 0;
    if (index > count_) index = count_;
    growIfFull();
    std::memmove(items_ + index + 1, items_ + index,
                 sizeof(void*) * static_cast<size_t>(count_ - index));
    items_[index] = item;
    ++count_;
}

}  // namespace kvx
