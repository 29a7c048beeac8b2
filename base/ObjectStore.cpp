// OwningObjectList: releasing the current element or all elements through deleteItem.
#include "base/ObjectStore.h"

namespace kvx {

void OwningObjectList::deleteCurrent() {
    if (cursor() < 0 || cursor() >= count()) return;
    deleteItem(peek(cursor()));
    removeCurrent();
}

void OwningObjectList::deleteAll() {
    for (int i = 0; i < count(); ++i) {
        at(i);
        deleteItem(peek(i));
    }
    detachAll();
}

}  // namespace kvx
