// CallContext: one engine call's arguments as the operations see them, the per-call
// transaction on a process file, and the helpers that copy records and key values
// into the caller's buffers within their stated sizes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineState.h"

namespace kvx::engine {

struct Call {
    int operation = 0;  // without the lock bias
    int bias = 0;       // 0, 100, 200, 300, 400
    void* positionBlock = nullptr;
    uint8_t* data = nullptr;
    unsigned int* dataLength = nullptr;
    unsigned int dataSize = 0;  // *dataLength, or 0 when NULL
    uint8_t* key = nullptr;
    int keyLength = 0;  // 0 when the key buffer is NULL
    int keyNumber = 0;
    Handle* handle = nullptr;
    std::string logPath;     // file name for the status log
    std::string storeError;  // store error text for the status log
};

// The SQLite transaction of one call on one process file: a read, a write of its
// own, or a savepoint inside the process transaction the file has joined. Begin
// refreshes the file's metadata (and drops stale index statements after a key
// layout change by anyone). Destruction without commit rolls back.
class FileTransaction {
  public:
    FileTransaction(Engine& engine, ProcessFile& file, Call& call)
        : engine_(engine), file_(file), call_(call) {}
    ~FileTransaction() {
        if (mode_ != Mode::none) rollback();
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Reads reuse the file's shared snapshot while it is younger than the bound.
    int beginRead() {
        if (file_.joined) return 0;  // read the process transaction's own state
        if (file_.snapshotOpen && engine_.snapshotFresh(file_) && file_.store->inTransaction())
            return 0;
        return beginFreshRead();
    }
    // Ends any shared snapshot and starts a fresh read (latest committed state).
    int restartRead();
    // Reads the key counters when this transaction has not read them yet.
    int loadCounters();
    // How a failed call inside the process transaction is undone: by a savepoint,
    // or by the call itself, which then deletes the rows it added (callerUndoes).
    // The savepoint's sub-journal copies every page the transaction has already
    // changed, which costs more than the rest of a small Insert.
    enum class Undo { savepoint, byCaller };
    int beginWrite(bool fullSync = false, Undo undo = Undo::savepoint);
    bool callerUndoes() const { return mode_ == Mode::callerUndoes; }
    // Commits (or releases the savepoint). Returns 0 or a status; on failure the
    // work is rolled back.
    int commit() { return mode_ == Mode::none ? 0 : commitWork(); }
    void rollback();

    // Stores changed counters: at once in a call's own transaction; inside the
    // process transaction they stay in memory and End writes them once.
    StoreResult saveFileCounters();
    StoreResult saveKeyCounters(const KeyDef& key);

  private:
    struct SavedCounters {
        int64_t recordCount = 0, nextPosition = 0;
        struct KeyCounters {
            int64_t entryCount, distinctCount, nextDup, autoincHigh;
            bool hasAutoincHigh;
        };
        std::vector<KeyCounters> keys;  // the layout cannot change inside the transaction
        bool countersFresh = false;
    };
    int beginFreshRead();
    int commitWork();
    int refreshMeta();
    int fail(StoreResult r);

    Engine& engine_;
    ProcessFile& file_;
    Call& call_;
    enum class Mode { none, ownWrite, savepoint, callerUndoes } mode_ = Mode::none;
    SavedCounters saved_;  // the counters as they were when the call began
};

// Status for a store failure, remembering the store's error text for the log.
int storeStatus(Call& call, ProcessFile& file, StoreResult r);

// Copies a record into the data buffer under the data length rules. Returns 0, or
// 22 with a partial copy (partial = true) when only the fixed part fits.
int deliverRecord(Call& call, const FileMeta& meta, const std::string& record, bool& partial);

// Writes a key value into the key buffer (caller checked keyLength).
void deliverKeyValue(Call& call, const std::string& keyValue);
// Writes the record's value of the key into the key buffer, segment by segment
// (caller checked keyLength).
void deliverRecordKey(Call& call, const KeyDef& key, const uint8_t* record);

uint32_t readU32(const uint8_t* p);
void writeU32(uint8_t* p, uint32_t v);

}  // namespace kvx::engine
