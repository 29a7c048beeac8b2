// IndexMaintenance: making and removing one record's entry in one index, with the
// key's counters (entries, distinct keys, duplicate sequence, auto-increment
// high-water mark) kept in step.
// Counters change only in memory here; the caller writes them back before commit.
#pragma once

#include <string>

#include "engine/Storage.h"

namespace kvx::engine {

// A record's key for one index: raw value, null state, encoded form.
struct RecordKey {
    std::string value;
    std::string encoded;
    bool isNull = false;
};

void computeRecordKey(const FileMeta& meta, const KeyDef& key, const std::string& record,
                      RecordKey& out);

// Adds the entry (dup from next_dup for keys with duplicates). A key without
// duplicates that already has the encoded key gives StoreResult::constraint.
StoreResult addIndexEntry(Storage& store, KeyDef& key, const std::string& encoded, int64_t pos,
                          IndexEntry& made);

// Removes the record's entry, if it has one.
StoreResult removeIndexEntry(Storage& store, KeyDef& key, int64_t pos, IndexEntry* removed);

// The signed value of an auto-increment key's field in a record.
int64_t autoincValue(const KeyDef& key, const uint8_t* record);

// Keeps the key's high-water mark at or above every value stored in it: every
// write of an auto-increment field passes the stored value through here.
void raiseAutoincHigh(KeyDef& key, int64_t value);

}  // namespace kvx::engine
