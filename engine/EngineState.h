// EngineState: the process-wide state of the record manager: the handle table that
// position blocks name, the process files (one connection and one lock file per
// data file and process), cursors, record locks and the process transaction.
//
// Invariants:
//  - Every call runs under Engine::mutex; nothing here is touched outside a call,
//    except by the fork handlers.
//  - A ProcessFile lives while at least one handle names it, or while it has joined
//    the active process transaction.
//  - A record byte in the lock file is locked exactly while recordLocks holds the
//    position with at least one holder.
//  - A cursor's logical currency is valid only while its generation equals the
//    file's spec_generation (Create/Drop Index anywhere drops it).
//
// Transactions of a call (see FileTransaction):
//  - Writes run in BEGIN IMMEDIATE (or a savepoint once the file has joined the
//    process transaction). The start rereads btr_file; the key layout is reread
//    only when spec_generation moved, the key counters only when the call changes
//    entries. A failed own write forces a full reread at the next start.
//  - Reads share one read transaction per file (the snapshot) for at most 20 ms.
//    Any write on the connection, Begin, the last Close, a fork, or the timer
//    thread ends it, so no snapshot outlives the bound and checkpoints proceed.
//  - Inside a snapshot, Get Next/Previous and Step Next/Previous continue the
//    cursor's open scan when the cursor stands exactly where that scan left it;
//    every commit, rollback or write on the connection closes the scans first.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/IndexMaintenance.h"
#include "engine/LockFile.h"
#include "engine/Storage.h"

namespace kvx::engine {

struct Cursor {
    // Current record.
    bool hasCurrent = false;
    int64_t currentPos = 0;
    int64_t currentVer = 0;
    // Logical currency.
    bool hasLogical = false;
    bool logicalOn = false;  // false = between (the entry is gone)
    int logicalKey = 0;
    int64_t logicalGeneration = 0;
    IndexEntry logicalEntry;
    // Physical currency.
    bool hasPhysical = false;
    int64_t physicalPos = 0;
    // Record locks held by this cursor: either one single lock or multiple locks.
    bool hasSingleLock = false;
    int64_t singleLockPos = 0;
    std::set<int64_t> multipleLocks;
};

struct ProcessFile;

struct Handle {
    int slot = 0;
    ProcessFile* file = nullptr;
    bool readOnly = false;
    bool exclusive = false;
    Cursor cursor;
};

struct ProcessFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    std::unique_ptr<Storage> store;
    LockFile lock;
    int handleCount = 0;
    bool exclusive = false;
    bool joined = false;         // has joined the active process transaction
    bool countersDirty = false;  // counters changed in the process transaction, written at End
    FileMeta meta;
    // Shared read snapshot: one read transaction reused by consecutive reads for at
    // most kSnapshotLifetime (the freshness bound).
    bool snapshotOpen = false;
    std::chrono::steady_clock::time_point snapshotStart;
    int64_t snapshotStartCoarse = 0;  // the same moment on the coarse clock, in ns
    // position -> slots of the cursors holding a lock on it
    std::map<int64_t, std::multiset<int>> recordLocks;
};

class Engine {
  public:
    static Engine& instance();

    std::mutex mutex;

    // Handle table.
    static constexpr int kSlots = 4096;
    Handle* handleForBlock(const void* positionBlock);
    // Returns the new handle or nullptr when the table is full; writes the block.
    Handle* allocateHandle(ProcessFile* file, void* positionBlock);
    void freeHandle(Handle* handle, void* positionBlock);

    // Process files.
    ProcessFile* findFile(dev_t device, ino_t inode);
    ProcessFile* addFile(std::unique_ptr<ProcessFile> file);
    void removeFile(ProcessFile* file);
    std::vector<Handle*> handlesOf(const ProcessFile* file);

    // Scratch buffers reused by the read operations (calls are serialized), so a
    // read allocates nothing once they have grown to the file's record size.
    StoredRecord scratchRecord;
    IndexEntry scratchEntry;
    // One record's key values and encoded keys, one per index, for Insert.
    std::vector<RecordKey> scratchKeys;

    // Process transaction.
    bool transactionActive = false;
    std::vector<ProcessFile*> joinedFiles;  // in joining order

    // Record locks (5.1): the lock byte stays locked while any cursor holds it.
    int lockRecord(Handle& handle, int64_t pos, bool multiple);  // 0, 84 or 93 / 2
    void releaseRecordLock(Handle& handle, int64_t pos);
    void releaseCursorLocks(Handle& handle);
    void releaseLocksOnRecord(ProcessFile& file, int64_t pos);
    void releaseAllProcessLocks();

    // Shared read snapshots: ended by writes, Begin Transaction, the last Close,
    // or, at the latest, by the timer thread when the bound has passed.
    static constexpr std::chrono::milliseconds kSnapshotLifetime{20};
    void snapshotStarted(ProcessFile& file);
    // Whether the file's open snapshot is still younger than the bound. Asked by
    // every read, so it reads the coarse clock where that is cheap and fine enough.
    bool snapshotFresh(const ProcessFile& file) const;
    void endSnapshot(ProcessFile& file);
    void endAllSnapshots();
    bool snapshotTimerRunning() const { return timerRunning_; }

    // Forked child: every slot and connection inherited from the parent is dead.
    void forgetEverythingAfterFork();

  private:
    Engine();
    struct Slot {
        bool used = false;
        uint64_t check = 0;
        std::unique_ptr<Handle> handle;
    };
    static void snapshotTimer();
    static void* snapshotTimerThread(void*);
    std::vector<Slot> slots_;
    int32_t pid_ = 0;              // this process's id; renewed in a forked child
    int64_t coarseMarginNs_ = -1;  // see snapshotFresh; -1: the precise clock only
    bool timerRunning_ = false;
    std::vector<std::unique_ptr<ProcessFile>> files_;
};

}  // namespace kvx::engine
