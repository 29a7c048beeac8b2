// CursorRules: small shared rules about a cursor's currency.
#pragma once

#include "engine/EngineState.h"

namespace kvx::engine {

// The cursor's logical currency, if it still holds (same key layout generation
// and the key still exists); nullptr otherwise. Call after the metadata refresh.
inline KeyDef* logicalKeyOf(Handle& h) {
    Cursor& c = h.cursor;
    if (!c.hasLogical || c.logicalGeneration != h.file->meta.specGeneration) return nullptr;
    return h.file->meta.findKey(c.logicalKey);
}

inline void setLogical(Handle& h, const KeyDef& key, const IndexEntry& entry) {
    Cursor& c = h.cursor;
    c.hasLogical = true;
    c.logicalOn = true;
    c.logicalKey = key.keyNumber;
    c.logicalGeneration = h.file->meta.specGeneration;
    c.logicalEntry = entry;
}

inline void setCurrent(Handle& h, int64_t pos, int64_t ver) {
    h.cursor.hasCurrent = true;
    h.cursor.currentPos = pos;
    h.cursor.currentVer = ver;
}

inline void setPhysical(Handle& h, int64_t pos) {
    h.cursor.hasPhysical = true;
    h.cursor.physicalPos = pos;
}

}  // namespace kvx::engine
