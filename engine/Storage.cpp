// Storage: the small shared pieces of the storage types.
#include "engine/Storage.h"

namespace kvx::engine {

KeyDef* FileMeta::findKey(int keyNumber) {
    for (KeyDef& k : keys) {
        if (k.keyNumber == keyNumber) return &k;
    }
    return nullptr;
}

const KeyDef* FileMeta::findKey(int keyNumber) const {
    for (const KeyDef& k : keys) {
        if (k.keyNumber == keyNumber) return &k;
    }
    return nullptr;
}

}  // namespace kvx::engine
