// CallContext: per-call transactions and buffer delivery.
#include "engine/CallContext.h"

#include <algorithm>
#include <cstring>

#include "engine/SqliteStorage.h"

namespace kvx::engine {

// Ok gives 0. Any other result first stores the store's last error text in call.storeError (empty
// when there is no store), then maps notFound to 2 and all else through statusOf.
int storeStatus(Call& call, ProcessFile& file, StoreResult r) {
    if (r == StoreResult::ok) return 0;
    call.storeError = file.store ? file.store->lastError() : std::string();
    if (r == StoreResult::notFound) return 2;  // an expected row is missing: damage
    return statusOf(r);
}

int FileTransaction::fail(StoreResult r) {
    return storeStatus(call_, file_, r);
}

// Clearing countersFresh makes the next loadCounters reread. Cached index statements are dropped
// and the schema reread only when the stored generation differs from the one held. Rollback's -1
// forces this for any stored generation other than -1.
int FileTransaction::refreshMeta() {
    FileMeta& meta = file_.meta;
    int64_t known = meta.specGeneration;
    meta.countersFresh = false;
    StoreResult r = file_.store->readFileRow(meta);
    if (r == StoreResult::ok && meta.specGeneration != known) {
        file_.store->forgetIndexStatements();
        r = file_.store->readSchema(meta);
    }
    return r == StoreResult::ok ? 0 : fail(r);
}

int FileTransaction::loadCounters() {
    // Counters are read at most once after each refreshMeta.
    if (file_.meta.countersFresh) return 0;
    StoreResult r = file_.store->readKeyCounters(file_.meta);
    return r == StoreResult::ok ? 0 : fail(r);
}

// The snapshot is missing, too old or gone: a new one starts.
int FileTransaction::beginFreshRead() {
    engine_.endSnapshot(file_);
    StoreResult r = file_.store->beginRead();
    if (r != StoreResult::ok) return fail(r);
    // A failed refresh rolls back the read just begun. snapshotStarted is called only once the
    // metadata is in.
    int status = refreshMeta();
    if (status) {
        file_.store->rollback();
        return status;
    }
    engine_.snapshotStarted(file_);
    return 0;
}

// The current snapshot always ends before beginRead decides afresh.
int FileTransaction::restartRead() {
    engine_.endSnapshot(file_);
    return beginRead();
}

// There are three ways to write. An open snapshot can be upgraded in place, the file can join the
// engine-wide transaction, or it can start a write transaction of its own.
int FileTransaction::beginWrite(bool fullSync, Undo undo) {
    // An upgrade is only tried outside an engine transaction, without fullSync, on an open
    // snapshot that is still fresh. If upgradeToWrite fails, the code falls through and ends the
    // snapshot.
    if (!engine_.transactionActive && !fullSync && file_.snapshotOpen &&
        engine_.snapshotFresh(file_) && file_.store->upgradeToWrite() == StoreResult::ok) {
        // The snapshot was the latest state, so the metadata read at its start
        // is current: write on in the same transaction.
        file_.snapshotOpen = false;
        mode_ = Mode::ownWrite;
        return 0;
    }
    engine_.endSnapshot(file_);
    if (engine_.transactionActive) {
        // A file joins the engine transaction once: its first write begins a store transaction,
        // refreshes metadata and lists it in joinedFiles. Later writes reuse that transaction.
        if (!file_.joined) {
            StoreResult r = file_.store->beginWrite(false);
            if (r != StoreResult::ok) return fail(r);
            int status = refreshMeta();
            if (status) {
                file_.store->rollback();
                return status;
            }
            file_.joined = true;
            engine_.joinedFiles.push_back(&file_);
        }
        file_.store->resetStreams();  // this connection is about to write
        if (undo == Undo::savepoint) {
            StoreResult r = file_.store->savepoint();
            if (r != StoreResult::ok) return fail(r);
        }
        mode_ = undo == Undo::savepoint ? Mode::savepoint : Mode::callerUndoes;
        // The counters are copied before the call changes them, because in these modes rollback
        // restores them from this copy.
        saved_.recordCount = file_.meta.recordCount;
        saved_.nextPosition = file_.meta.nextPosition;
        saved_.keys.clear();
        for (const KeyDef& k : file_.meta.keys) {
            saved_.keys.push_back(
                {k.entryCount, k.distinctCount, k.nextDup, k.autoincHigh, k.hasAutoincHigh});
        }
        saved_.countersFresh = file_.meta.countersFresh;
        return 0;
    }
    StoreResult r = file_.store->beginWrite(fullSync);
    if (r != StoreResult::ok) return fail(r);
    mode_ = Mode::ownWrite;
    int status = refreshMeta();
    // mode_ is already ownWrite, so this rollback undoes the store transaction and forces a schema
    // reload next time.
    if (status) rollback();
    return status;
}

int FileTransaction::commitWork() {
    StoreResult r = StoreResult::ok;
    // callerUndoes commits nothing here; the engine-wide transaction ends it. Only mode_ is
    // cleared.
    switch (mode_) {
        case Mode::none:
            return 0;
        case Mode::ownWrite:
            r = file_.store->commit();
            break;
        case Mode::savepoint:
            r = file_.store->releaseSavepoint();
            break;
        case Mode::callerUndoes:
            break;
    }
    if (r != StoreResult::ok) {
        // The status is taken before rollback so that storeError holds the commit's error.
        int status = fail(r);
        rollback();
        return status;
    }
    mode_ = Mode::none;
    return 0;
}

void FileTransaction::rollback() {
    switch (mode_) {
        case Mode::none:
            return;
        case Mode::ownWrite:
            file_.store->rollback();
            // Counters in memory may hold the undone work; the next begin rereads
            // them, and a forced generation check reloads the layout as well.
            break;
        case Mode::savepoint:
        case Mode::callerUndoes:
            // The stored counters may lag the transaction's (written at End), so
            // the call's own changes are undone in memory, not reread.
            if (mode_ == Mode::savepoint) file_.store->rollbackToSavepoint();
            file_.meta.recordCount = saved_.recordCount;
            file_.meta.nextPosition = saved_.nextPosition;
            for (size_t i = 0; i < saved_.keys.size() && i < file_.meta.keys.size(); ++i) {
                KeyDef& k = file_.meta.keys[i];
                const auto& s = saved_.keys[i];
                k.entryCount = s.entryCount;
                k.distinctCount = s.distinctCount;
                k.nextDup = s.nextDup;
                k.autoincHigh = s.autoincHigh;
                k.hasAutoincHigh = s.hasAutoincHigh;
            }
            file_.meta.countersFresh = saved_.countersFresh;
            break;
    }
    // Only ownWrite gets here with the reset. The next refreshMeta then sees a changed generation
    // and rereads the schema.
    if (mode_ == Mode::ownWrite) file_.meta.specGeneration = -1;  // force a full reload next time
    mode_ = Mode::none;
}

StoreResult FileTransaction::saveFileCounters() {
    // Inside an engine transaction nothing is written now. The file is only marked countersDirty.
    if (mode_ == Mode::savepoint || mode_ == Mode::callerUndoes) {
        file_.countersDirty = true;
        return StoreResult::ok;
    }
    return file_.store->writeFileCounters(file_.meta);
}

StoreResult FileTransaction::saveKeyCounters(const KeyDef& key) {
    if (mode_ == Mode::savepoint || mode_ == Mode::callerUndoes) {
        file_.countersDirty = true;
        return StoreResult::ok;
    }
    return file_.store->writeKeyCounters(key);
}

int deliverRecord(Call& call, const FileMeta& meta, const std::string& record, bool& partial) {
    partial = false;
    // On a short buffer the status is 22 with partial set, and dataLength is left unchanged.
    if (call.dataSize < record.size()) {
        // Only a variable-length record longer than the buffer gets here (the
        // fixed part was checked first): return what fits.
        if (call.data && call.dataSize > 0) std::memcpy(call.data, record.data(), call.dataSize);
        partial = true;
        (void)meta;
        return 22;
    }
    if (!record.empty()) std::memcpy(call.data, record.data(), record.size());
    if (call.dataLength) *call.dataLength = static_cast<unsigned int>(record.size());
    return 0;
}

void deliverKeyValue(Call& call, const std::string& keyValue) {
    // At most keyLength bytes are copied. Nothing is copied when there is no key buffer or the
    // value is empty, and the rest of the buffer is never padded.
    if (!call.key || keyValue.empty()) return;
    size_t n = keyValue.size() <= static_cast<size_t>(call.keyLength)
                   ? keyValue.size()
                   : static_cast<size_t>(call.keyLength);
    std::memcpy(call.key, keyValue.data(), n);
}

void deliverRecordKey(Call& call, const KeyDef& key, const uint8_t* record) {
    if (!call.key) return;
    const size_t room = static_cast<size_t>(call.keyLength);
    size_t at = 0;
    for (const SegmentDef& s : key.segments) {
        if (at >= room) break;
        size_t n = std::min(static_cast<size_t>(s.length), room - at);
        // Segment positions count from 1. For example, segments (position 5, length 4) and
        // (position 1, length 2) with keyLength 5 copy record bytes 4..7, then the single byte at
        // 0.
        std::memcpy(call.key + at, record + s.position - 1, n);
        at += n;
    }
}

uint32_t readU32(const uint8_t* p) {
    // Little-endian: bytes 01 02 03 04 read as 0x04030201.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeU32(uint8_t* p, uint32_t v) {
    // This is the inverse of readU32, lowest byte first.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace kvx::engine
