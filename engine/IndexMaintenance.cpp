// IndexMaintenance: entry add/remove with counter upkeep. Distinct counts need one
// extra seek per change on keys with duplicates; keys without them count 1:1.
#include "engine/IndexMaintenance.h"

namespace kvx::engine {

// Fills out's value with the key's bytes taken from the record, marks whether that value counts as
// null, and encodes it with the file's acs.
void computeRecordKey(const FileMeta& meta, const KeyDef& key, const std::string& record,
                      RecordKey& out) {
    extractKeyValue(key, reinterpret_cast<const uint8_t*>(record.data()), out.value);
    const auto* v = reinterpret_cast<const uint8_t*>(out.value.data());
    out.isNull = isNullKey(key, v);
    encodeKey(key, meta.acs, v, out.encoded);
}

// The dup number is taken from nextDup, which advances only after the insert succeeds. On a key
// without duplicates dup stays 0 and every entry counts as a new distinct value.
StoreResult addIndexEntry(Storage& store, KeyDef& key, const std::string& encoded, int64_t pos,
                          IndexEntry& made) {
    made.k = encoded;
    made.pos = pos;
    made.dup = 0;
    bool newDistinct = true;
    if (key.allowsDuplicates()) {
        IndexEntry existing;
        // The seek runs before the insert, so finding any entry already holding this encoded value
        // means the distinct count must not grow.
        StoreResult r = store.seekEntry(key.indexId, Seek::equal, encoded, 0, existing);
        if (r != StoreResult::ok && r != StoreResult::notFound) return r;
        newDistinct = r == StoreResult::notFound;
        made.dup = key.nextDup;
    }
    StoreResult r = store.insertEntry(key.indexId, made);
    if (r != StoreResult::ok) return r;
    if (key.allowsDuplicates()) key.nextDup++;
    key.entryCount++;
    if (newDistinct) key.distinctCount++;
    return StoreResult::ok;
}

StoreResult removeIndexEntry(Storage& store, KeyDef& key, int64_t pos, IndexEntry* removed) {
    IndexEntry old;
    StoreResult r = store.deleteEntry(key.indexId, pos, old);
    // An entry that is not there counts as removed: the counters stay as they are and removed is
    // left untouched.
    if (r == StoreResult::notFound) return StoreResult::ok;
    if (r != StoreResult::ok) return r;
    key.entryCount--;
    bool lastOfItsKey = true;
    if (key.allowsDuplicates()) {
        IndexEntry other;
        // The seek runs after the delete, so it finds only other entries with the same value; only
        // when none remain does the distinct count drop.
        r = store.seekEntry(key.indexId, Seek::equal, old.k, 0, other);
        if (r != StoreResult::ok && r != StoreResult::notFound) return r;
        lastOfItsKey = r == StoreResult::notFound;
    }
    if (lastOfItsKey) key.distinctCount--;
    if (removed) *removed = std::move(old);
    return StoreResult::ok;
}

int64_t autoincValue(const KeyDef& key, const uint8_t* record) {
    const SegmentDef& s = key.segments[0];
    const uint8_t* p = record + s.position - 1;
    uint64_t v = 0;
    // Reads the first segment's bytes little-endian from a 1-based position: bytes 05 00 give 5,
    // and FF FF gives 0xFFFF, which the sign extension below turns into -1.
    for (int i = s.length - 1; i >= 0; --i) v = (v << 8) | p[i];
    if (s.length < 8 && (v & (uint64_t{1} << (s.length * 8 - 1))))
        v |= ~uint64_t{0} << (s.length * 8);
    return static_cast<int64_t>(v);
}

void raiseAutoincHigh(KeyDef& key, int64_t value) {
    // The first value sets the high mark whatever it is; later values only raise it.
    if (!key.hasAutoincHigh || value > key.autoincHigh) key.autoincHigh = value;
    key.hasAutoincHigh = true;
}

}  // namespace kvx::engine
