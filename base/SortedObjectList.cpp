// SortedObjectList: binary search, sorted insertion and lookup by key.
#include "base/SortedObjectList.h"

namespace kvx {

// Halves the range lo..hi each step: with keys 10, 20, 30 and key 25, mid 1 gives r>0 so lo=2,
// then mid 2 gives r<0 so hi=1, and the loop ends with position = lo = 2.
bool SortedObjectList::search(const void* key, int& position) const {
    int lo = 0;
    int hi = count() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int r = compare(key, keyOf(peek(mid)));
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            position = mid;
            return true;
        }
    }
    position = lo;
    return false;
}

bool SortedObjectList::insertSorted(void* item) {
    int position = 0;
    if (search(keyOf(item), position)) return false;
    insertAt(position, item);
    // insertAt leaves the cursor alone, so at() is what moves it onto the new element.
    at(position);
    return true;
}

void* SortedObjectList::find(const void* key) {
    int position = 0;
    if (!search(key, position)) return nullptr;
    return at(position);
}

}  // namespace kvx
