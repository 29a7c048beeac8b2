// SqliteStorage: the Storage of one data file on one SQLite connection (WAL mode,
// statements prepared once and kept). Also builds a new, empty data file.
// Owns its connection; not thread-safe by itself (the engine's call mutex guards it).
// Must never be closed or used in a forked child (the engine abandons it there).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvx::engine {

class SqliteStorage final : public Storage {
  public:
    // Opens an existing data file read-write, never creating it. On success out holds
    // the store; notOurs is set when the file is not a data file of this engine.
    static StoreResult open(const std::string& path, std::unique_ptr<SqliteStorage>& out,
                            bool& notOurs);
    // False when the file's first bytes show it cannot be a data file of this engine
    // (a native file of another record manager, a text file), so Open can refuse it
    // before it creates any side file beside it. True when unsure (unreadable, say):
    // open() then decides.
    static bool mayBeOurs(const std::string& path);
    // Builds a complete empty data file at path (which must not exist), committed
    // with a full sync and closed.
    static StoreResult createFile(const std::string& path, const FileMeta& spec,
                                  std::string& error);

    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    // Leaves the connection open and unreachable: for a forked child, which must not
    // touch its parent's SQLite connections.
    void abandon() override;

    StoreResult beginRead() override;
    StoreResult beginWrite(bool fullSync) override;
    StoreResult upgradeToWrite() override;
    StoreResult commit() override;
    void rollback() override;
    bool inTransaction() const override;
    StoreResult savepoint() override;
    StoreResult releaseSavepoint() override;
    void rollbackToSavepoint() override;

    StoreResult readFileRow(FileMeta& meta) override;
    StoreResult readSchema(FileMeta& meta) override;
    StoreResult readKeyCounters(FileMeta& meta) override;
    StoreResult writeFileCounters(const FileMeta& meta) override;
    StoreResult writeKeyCounters(const KeyDef& key) override;
    StoreResult freePageCount(int64_t& pages) override;

    StoreResult getRecord(int64_t pos, StoredRecord& out) override;
    StoreResult stepRecord(Step step, int64_t from, StoredRecord& out) override;
    StoreResult insertRecord(const StoredRecord& rec) override;
    StoreResult updateRecord(const StoredRecord& rec) override;
    StoreResult deleteRecord(int64_t pos) override;
    StoreResult countRecordsBefore(int64_t pos, int64_t limit, int64_t& count) override;

    StoreResult seekEntry(int64_t indexId, Seek seek, const std::string& k, int64_t dup,
                          IndexEntry& out) override;
    StoreResult seekEntryWithRecord(int64_t indexId, Seek seek, const std::string& k, int64_t dup,
                                    IndexEntry& out, StoredRecord& record) override;
    StoreResult entryForPosition(int64_t indexId, int64_t pos, IndexEntry& out) override;
    StoreResult insertEntry(int64_t indexId, const IndexEntry& entry) override;
    StoreResult deleteEntry(int64_t indexId, int64_t pos, IndexEntry& removed) override;
    StoreResult countEntriesBefore(int64_t indexId, const std::string& k, int64_t limit,
                                   int64_t& count) override;

    StoreResult streamRecord(int owner, bool forward, int64_t from, StoredRecord& out,
                             RecordBuffer* direct) override;
    StoreResult streamEntry(int owner, bool forward, int64_t indexId, bool duplicates,
                            const IndexEntry& from, IndexEntry& entry, StoredRecord& record,
                            RecordBuffer* direct) override;
    void resetStreams() override;
    void closeStream(int owner) override;

    StoreResult createIndex(const KeyDef& key) override;
    StoreResult dropIndex(const KeyDef& key, bool renumber) override;
    StoreResult writeAcs(int acsNumber, const std::string& body) override;
    StoreResult setOwner(const std::string& hash, int mode) override;
    StoreResult bumpGeneration() override;
    StoreResult replaceContents(const FileMeta& spec) override;

    void forgetIndexStatements() override;
    std::string lastError() const override { return lastError_; }

  private:
    enum FixedStmt {
        kFileRow,
        kUpdateFileCounters,
        kUpdateKeyCounters,
        kGetRecord,
        kStepFirst,
        kStepLast,
        kStepNext,
        kStepPrevious,
        kInsertRecord,
        kUpdateRecord,
        kDeleteRecord,
        kCountRecordsBefore,
        kKeyCounters,
        kBegin,
        kBeginImmediate,
        kCommit,
        kRollback,
        kSavepoint,
        kRelease,
        kRollbackTo,
        kClaimWriteLock,
        kFixedCount
    };
    enum IndexStmt {
        kSeekEqual,
        kSeekGreater,
        kSeekGreaterOrEqual,
        kSeekLess,
        kSeekLessOrEqual,
        kSeekFirst,
        kSeekLast,
        kSeekNext,
        kSeekPrevious,
        kByPosition,
        kInsertEntry,
        kDeleteEntry,
        kCountBefore,
        kJoinedSeeks,  // kJoinedSeeks + Seek: the same seeks returning the record too
        kIndexCount = kJoinedSeeks + 9
    };
    struct IndexStatements {
        sqlite3_stmt* stmt[kIndexCount] = {};
    };
    // The scans of a stream. An index scan from (k, dup) runs the rest of k's
    // duplicates first, then the following keys.
    enum StreamKind {
        kRecordsForward,
        kRecordsBackward,
        kSameKeyForward,
        kSameKeyBackward,
        kLaterKeys,
        kEarlierKeys,
        kStreamKinds
    };
    struct Stream {
        sqlite3_stmt* st[kStreamKinds] = {};  // prepared on first use
        int64_t indexId = 0;                  // of the index scans' statements
        bool duplicates = false;              // they read dup (else it is 0)
        int kind = kRecordsForward;           // the scan under way, when active
        bool active = false;
        int64_t lastPos = 0;
        std::string lastK;
        int64_t lastDup = 0;
    };
    static std::string streamSql(int kind, int64_t indexId, bool duplicates);
    // Ends the scan under way, prepares the statement of the given kind and makes
    // it the one under way (the caller binds it).
    StoreResult startStream(Stream& s, int kind);
    void endStream(Stream& s);
    static void forgetEntryStatements(Stream& s);

    explicit SqliteStorage(sqlite3* db);
    StoreResult fail(int rc);
    StoreResult exec(const char* sql);
    StoreResult control(FixedStmt which);
    StoreResult fixed(FixedStmt which, sqlite3_stmt*& out);
    StoreResult indexStmt(int64_t indexId, IndexStmt which, sqlite3_stmt*& out);
    StoreResult stepOne(sqlite3_stmt* st, bool& row);
    StoreResult writeSchema(const FileMeta& spec);
    StoreResult readRecordRow(sqlite3_stmt* st, StoredRecord& out, RecordBuffer* direct = nullptr);
    // Copies the record column of the current row into `direct` when it fits there,
    // else into out.data; a record of a size the file cannot hold is damage.
    StoreResult takeRecord(sqlite3_stmt* st, int column, StoredRecord& out, RecordBuffer* direct);
    StoreResult readEntryRow(sqlite3_stmt* st, IndexEntry& out);
    StoreResult writeRecord(FixedStmt which, const StoredRecord& rec);
    template <typename Bind>
    StoreResult runFixed(FixedStmt which, Bind bind);
    // Prepares, binds, runs and finalizes a statement used once.
    template <typename Bind>
    StoreResult runOnce(const char* sql, Bind bind);
    void finalizeAll();
    bool recordSizeValid(size_t size) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* fixed_[kFixedCount] = {};
    std::map<int64_t, IndexStatements> index_;
    std::map<int, Stream> streams_;
    std::string lastError_;
    bool inTransaction_ = false;
    bool fullSyncActive_ = false;
    bool syncAlwaysFull_ = false;
    size_t recordLength_ = 1;  // from btr_file, for the record size check
    bool variableLength_ = true;
};

// Maps a store failure to the engine's status (0 for ok).
int statusOf(StoreResult r);

}  // namespace kvx::engine
