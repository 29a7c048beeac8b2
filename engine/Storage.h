// Storage: the one interface through which the operations reach the stored data of
// one file (records, index entries, the file's metadata). SqliteStorage implements
// it on one SQLite connection; another store can follow behind the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/KeyCodec.h"

namespace kvx::engine {

// Result of a storage call. notFound is an ordinary answer (no such row); the
// others are failures the caller maps to an engine status.
enum class StoreResult {
    ok,
    notFound,
    busy,
    ioError,
    diskFull,
    corrupt,
    noMemory,
    constraint,
    permission
};

// Everything the engine keeps about a file outside its records.
struct FileMeta {
    int recordLength = 0;
    int pageSize = 0;
    int fileFlags = 0;
    int versionByte = 0x60;
    int64_t recordCount = 0;
    int64_t nextPosition = 1;
    int64_t specGeneration = 0;
    std::string ownerHash;  // empty = no owner
    int ownerMode = 0;
    bool countersFresh = false;            // key counters as stored, within this transaction
    std::vector<KeyDef> keys;              // ascending key number
    AcsMap acs;                            // collating tables by ACS number
    std::map<int, std::string> acsBodies;  // the 265-byte blocks, for Stat

    bool variableLength() const { return (fileFlags & 0x01) != 0; }
    KeyDef* findKey(int keyNumber);
    const KeyDef* findKey(int keyNumber) const;
};

struct StoredRecord {
    int64_t pos = 0;
    int64_t ver = 0;
    std::string data;
};

// The caller's buffer a streamed read may fill instead of StoredRecord::data: a
// record that fits `room` is copied there alone (filled, with its length), and
// StoredRecord::data is then left as it was; a longer one goes to data as usual.
struct RecordBuffer {
    uint8_t* bytes = nullptr;
    size_t room = 0;
    size_t length = 0;
    bool filled = false;
};

struct IndexEntry {
    std::string k;  // encoded key
    int64_t dup = 0;
    int64_t pos = 0;
};

// Index seeks, in (k, dup) order. next/previous are relative to (k, dup).
enum class Seek { equal, greater, greaterOrEqual, less, lessOrEqual, first, last, next, previous };
enum class Step { first, last, next, previous };

class Storage {
  public:
    virtual ~Storage() = default;

    // Transactions. beginWrite waits at most 50 ms for the write lock (busy after).
    virtual StoreResult beginRead() = 0;
    virtual StoreResult beginWrite(bool fullSync) = 0;
    // Turns the open read transaction into the write transaction when its snapshot
    // is still the latest state (nothing committed since it began) and the write
    // lock is free; otherwise fails and the caller starts afresh.
    virtual StoreResult upgradeToWrite() = 0;
    virtual StoreResult commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Nested undo point inside an open write transaction.
    virtual StoreResult savepoint() = 0;
    virtual StoreResult releaseSavepoint() = 0;
    virtual void rollbackToSavepoint() = 0;

    // Metadata.
    virtual StoreResult readFileRow(FileMeta& meta) = 0;      // counters, owner, generation
    virtual StoreResult readSchema(FileMeta& meta) = 0;       // keys, segments, ACS, counters
    virtual StoreResult readKeyCounters(FileMeta& meta) = 0;  // counters of the keys already known
    virtual StoreResult writeFileCounters(const FileMeta& meta) = 0;
    virtual StoreResult writeKeyCounters(const KeyDef& key) = 0;
    virtual StoreResult freePageCount(int64_t& pages) = 0;

    // Records.
    virtual StoreResult getRecord(int64_t pos, StoredRecord& out) = 0;
    virtual StoreResult stepRecord(Step step, int64_t from, StoredRecord& out) = 0;
    virtual StoreResult insertRecord(const StoredRecord& rec) = 0;
    virtual StoreResult updateRecord(const StoredRecord& rec) = 0;
    virtual StoreResult deleteRecord(int64_t pos) = 0;
    // Positions of the first and last record (notFound when empty).
    virtual StoreResult countRecordsBefore(int64_t pos, int64_t limit, int64_t& count) = 0;

    // Index entries.
    virtual StoreResult seekEntry(int64_t indexId, Seek seek, const std::string& k, int64_t dup,
                                  IndexEntry& out) = 0;
    // The same seek, also returning the entry's record in one step.
    virtual StoreResult seekEntryWithRecord(int64_t indexId, Seek seek, const std::string& k,
                                            int64_t dup, IndexEntry& out, StoredRecord& record) = 0;
    virtual StoreResult entryForPosition(int64_t indexId, int64_t pos, IndexEntry& out) = 0;
    virtual StoreResult insertEntry(int64_t indexId, const IndexEntry& entry) = 0;
    // Removes the record's entry and returns it (notFound when it has none).
    virtual StoreResult deleteEntry(int64_t indexId, int64_t pos, IndexEntry& removed) = 0;
    virtual StoreResult countEntriesBefore(int64_t indexId, const std::string& k, int64_t limit,
                                           int64_t& count) = 0;

    // Streams: a scan that one cursor (owner) continues across calls inside one
    // transaction. A call continues the open scan only when `from` is exactly
    // where that scan last stood, else it seeks anew; results equal the seek's.
    // Commit, rollback and resetStreams end every scan. `duplicates` says whether
    // the index can hold several entries of one key (without, every dup is 0).
    // `direct` (may be null) is where a record that fits goes (see RecordBuffer).
    virtual StoreResult streamRecord(int owner, bool forward, int64_t from, StoredRecord& out,
                                     RecordBuffer* direct) = 0;
    virtual StoreResult streamEntry(int owner, bool forward, int64_t indexId, bool duplicates,
                                    const IndexEntry& from, IndexEntry& entry, StoredRecord& record,
                                    RecordBuffer* direct) = 0;
    virtual void resetStreams() = 0;
    virtual void closeStream(int owner) = 0;

    // Schema changes (inside a write transaction).
    virtual StoreResult createIndex(const KeyDef& key) = 0;  // table, position index, key rows
    virtual StoreResult dropIndex(const KeyDef& key, bool renumber) = 0;
    virtual StoreResult writeAcs(int acsNumber, const std::string& body) = 0;
    virtual StoreResult setOwner(const std::string& hash, int mode) = 0;  // empty hash clears
    virtual StoreResult bumpGeneration() = 0;
    // Replaces everything by an empty file of the given specification.
    virtual StoreResult replaceContents(const FileMeta& spec) = 0;

    // Leaves the underlying connection unclosed and unreachable: for a forked child,
    // which must never touch its parent's connections.
    virtual void abandon() = 0;
    // Forget prepared statements of indexes (after the key layout changed).
    virtual void forgetIndexStatements() = 0;
    // The store's last error text, for the log only.
    virtual std::string lastError() const = 0;
};

}  // namespace kvx::engine
