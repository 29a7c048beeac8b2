// OpsWrite: Insert (2), Update (3) and Delete (4): each one SQLite transaction (or a
// savepoint in the process transaction) covering the record, every index entry
// and the counters; a failure leaves file, cursor and buffers as they were.
#include <cstring>
#include <vector>

#include "engine/CursorRules.h"
#include "engine/IndexMaintenance.h"
#include "engine/Operations.h"

namespace kvx::engine {

namespace {

constexpr int64_t kLastPosition = 4294967295LL;

void writeSigned(uint8_t* p, int len, int64_t value) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < len; ++i) {
        p[i] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

int64_t maxForLength(int len) {
    return len >= 8 ? INT64_MAX : (int64_t{1} << (len * 8 - 1)) - 1;
}

// The data length rules for the record given to Insert and Update.
int checkRecordLength(const Call& c, const FileMeta& meta) {
    if (c.dataSize < static_cast<unsigned>(meta.recordLength) || !c.data) return 22;
    if (meta.variableLength() && c.dataSize > 65535) return 22;
    return 0;
}

std::string recordFromCaller(const Call& c, const FileMeta& meta) {
    size_t n = meta.variableLength() ? c.dataSize : static_cast<size_t>(meta.recordLength);
    return std::string(reinterpret_cast<const char*>(c.data), n);
}

int storeFail(Call& c, ProcessFile& f, StoreResult r) {
    if (r == StoreResult::constraint) return 5;
    return storeStatus(c, f, r);
}

// The cursor's current record, as it must be for Update and Delete: present, not
// locked by another process, unchanged since this cursor read it.
int loadCurrentForChange(Call& c, Handle& h, StoredRecord& stored) {
    Cursor& cur = h.cursor;
    ProcessFile& f = *h.file;
    if (!cur.hasCurrent) return 8;
    if (f.lock.recordLockedByOther(cur.currentPos)) return 84;
    StoreResult r = f.store->getRecord(cur.currentPos, stored);
    if (r == StoreResult::notFound) return 80;
    if (r != StoreResult::ok) return storeFail(c, f, r);
    return stored.ver == cur.currentVer ? 0 : 80;
}

// Deletes the rows a failed Insert added when the call has no savepoint (see
// FileTransaction::Undo). Should even that fail, the file's transaction is rolled
// back whole, as SQLite itself does after an I/O error inside it.
class InsertUndo {
  public:
    InsertUndo(FileTransaction& tx, Storage& store, int64_t pos)
        : active_(tx.callerUndoes()), store_(store), pos_(pos) {}
    ~InsertUndo() {
        if (!active_ || !store_.inTransaction()) return;
        StoreResult r = StoreResult::ok;
        IndexEntry removed;
        for (int64_t indexId : indexes_) {
            if (r == StoreResult::ok) r = store_.deleteEntry(indexId, pos_, removed);
        }
        if (r == StoreResult::ok && record_) r = store_.deleteRecord(pos_);
        if (r != StoreResult::ok) store_.rollback();
    }
    InsertUndo(const InsertUndo&) = delete;
    InsertUndo& operator=(const InsertUndo&) = delete;

    void entryAdded(int64_t indexId) {
        if (active_) indexes_.push_back(indexId);
    }
    void reserve(size_t keys) {
        if (active_) indexes_.reserve(keys);
    }
    void recordAdded() { record_ = true; }
    void dismiss() { active_ = false; }

  private:
    bool active_;
    Storage& store_;
    int64_t pos_;
    bool record_ = false;
    std::vector<int64_t> indexes_;
};

}  // namespace

int opInsert(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    // A read first, so the checks see the current key layout; the write then
    // continues that snapshot when nothing was committed meanwhile.
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    const KeyDef* named = c.keyNumber >= 0 ? f.meta.findKey(c.keyNumber) : nullptr;
    if (named && c.keyLength < named->valueLength()) return 21;
    status = checkRecordLength(c, f.meta);
    if (status) return status;
    if (h.readOnly) return 46;
    status = tx.beginWrite(false, FileTransaction::Undo::byCaller);
    if (status) return status;
    FileMeta& meta = f.meta;
    // The key layout may have been reread: look the named key up again.
    named = c.keyNumber >= 0 ? meta.findKey(c.keyNumber) : nullptr;
    if (named && c.keyLength < named->valueLength()) return 21;
    status = checkRecordLength(c, meta);
    if (status) return status;
    status = tx.loadCounters();
    if (status) return status;
    std::string record = recordFromCaller(c, meta);
    auto* rec = reinterpret_cast<uint8_t*>(record.data());

    // Auto-increment fields: a zero takes the next value above the high-water mark.
    for (KeyDef& key : meta.keys) {
        if (!key.isAutoIncrement()) continue;
        const SegmentDef& s = key.segments[0];
        int64_t value = autoincValue(key, rec);
        if (value == 0) {
            int64_t high = key.hasAutoincHigh ? key.autoincHigh : 0;
            if (high >= maxForLength(s.length)) return 55;
            value = high + 1;
            writeSigned(rec + s.position - 1, s.length, value);
        }
        raiseAutoincHigh(key, value);
    }
    if (meta.nextPosition > kLastPosition) return 18;
    int64_t pos = meta.nextPosition;
    std::vector<RecordKey>& keys = e.scratchKeys;
    keys.resize(meta.keys.size());
    for (size_t i = 0; i < keys.size(); ++i) computeRecordKey(meta, meta.keys[i], record, keys[i]);
    // The first entry of a key without duplicates is written before anything
    // else, so a duplicate there fails with nothing to undo; a duplicate in any
    // other such key is looked for first when no savepoint guards the call.
    size_t first = keys.size();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].isNull || meta.keys[i].allowsDuplicates()) continue;
        if (first == keys.size()) {
            first = i;
            continue;
        }
        if (!tx.callerUndoes()) continue;
        IndexEntry existing;
        StoreResult r =
            f.store->seekEntry(meta.keys[i].indexId, Seek::equal, keys[i].encoded, 0, existing);
        if (r == StoreResult::ok) return 5;
        if (r != StoreResult::notFound) return storeFail(c, f, r);
    }
    InsertUndo undo(tx, *f.store, pos);
    undo.reserve(keys.size());
    IndexEntry namedEntry;
    bool namedHasEntry = false;
    auto addEntry = [&](size_t i) {
        KeyDef& key = meta.keys[i];
        IndexEntry made;
        StoreResult r = addIndexEntry(*f.store, key, keys[i].encoded, pos, made);
        if (r != StoreResult::ok) return r;
        undo.entryAdded(key.indexId);
        if (named && key.keyNumber == named->keyNumber) {
            namedEntry = std::move(made);
            namedHasEntry = true;
        }
        return StoreResult::ok;
    };
    StoreResult r = first < keys.size() ? addEntry(first) : StoreResult::ok;
    if (r == StoreResult::ok) r = f.store->insertRecord(StoredRecord{pos, 1, record});
    if (r == StoreResult::ok) undo.recordAdded();
    for (size_t i = 0; r == StoreResult::ok && i < keys.size(); ++i) {
        if (i != first && !keys[i].isNull) r = addEntry(i);
    }
    if (r != StoreResult::ok) return storeFail(c, f, r);
    meta.nextPosition++;
    meta.recordCount++;
    r = tx.saveFileCounters();
    for (size_t i = 0; r == StoreResult::ok && i < meta.keys.size(); ++i)
        r = tx.saveKeyCounters(meta.keys[i]);
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;
    undo.dismiss();

    // Success: hand back assigned values, the key value and the currency.
    for (const KeyDef& key : meta.keys) {
        if (!key.isAutoIncrement()) continue;
        const SegmentDef& s = key.segments[0];
        std::memcpy(c.data + s.position - 1, rec + s.position - 1, static_cast<size_t>(s.length));
    }
    named = c.keyNumber >= 0 ? meta.findKey(c.keyNumber) : nullptr;
    if (named) deliverKeyValue(c, keys[static_cast<size_t>(named - meta.keys.data())].value);
    setCurrent(h, pos, 1);
    setPhysical(h, pos);
    if (c.keyNumber != -1) {
        h.cursor.hasLogical = false;
        if (named && namedHasEntry) setLogical(h, *named, namedEntry);
    }
    return 0;
}

int opUpdate(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();  // checks against the current key layout, as for Insert
    if (status) return status;
    if (c.keyNumber != -1) {
        const KeyDef* path = logicalKeyOf(h);
        if (path && c.keyLength < path->valueLength()) return 21;
    }
    status = checkRecordLength(c, f.meta);
    if (status) return status;
    if (h.readOnly) return 46;
    status = tx.beginWrite();
    if (status) return status;
    FileMeta& meta = f.meta;
    Cursor& cur = h.cursor;
    StoredRecord stored;
    status = loadCurrentForChange(c, h, stored);
    if (status) return status;
    int64_t pos = cur.currentPos;
    StoreResult r;
    std::string record = recordFromCaller(c, meta);

    std::vector<RecordKey> oldKeys(meta.keys.size()), newKeys(meta.keys.size());
    for (size_t i = 0; i < meta.keys.size(); ++i) {
        computeRecordKey(meta, meta.keys[i], stored.data, oldKeys[i]);
        computeRecordKey(meta, meta.keys[i], record, newKeys[i]);
        if (!meta.keys[i].isModifiable() && oldKeys[i].value != newKeys[i].value) return 10;
    }
    KeyDef* path = logicalKeyOf(h);
    IndexEntry pathOld, pathNew;
    bool pathChanged = false, pathHasNew = false;
    for (size_t i = 0; i < meta.keys.size(); ++i) {
        KeyDef& key = meta.keys[i];
        const RecordKey& o = oldKeys[i];
        const RecordKey& n = newKeys[i];
        bool same = o.isNull == n.isNull && (o.isNull || o.encoded == n.encoded);
        if (same) continue;
        status = tx.loadCounters();
        if (status) return status;
        // A value given here counts for the mark as it does on Insert, or a
        // later Insert of 0 could be handed this record's value.
        if (key.isAutoIncrement())
            raiseAutoincHigh(key,
                             autoincValue(key, reinterpret_cast<const uint8_t*>(record.data())));
        IndexEntry removed, made;
        if (!o.isNull) {
            r = removeIndexEntry(*f.store, key, pos, &removed);
            if (r != StoreResult::ok) return storeFail(c, f, r);
        }
        if (!n.isNull) {
            r = addIndexEntry(*f.store, key, n.encoded, pos, made);
            if (r != StoreResult::ok) return storeFail(c, f, r);
        }
        r = tx.saveKeyCounters(key);
        if (r != StoreResult::ok) return storeFail(c, f, r);
        if (path && path->keyNumber == key.keyNumber) {
            pathChanged = true;
            pathOld = removed;
            pathHasNew = !n.isNull;
            pathNew = made;
        }
    }
    if (path && !pathChanged) {
        r = f.store->entryForPosition(path->indexId, pos, pathNew);
        if (r != StoreResult::ok && r != StoreResult::notFound) return storeFail(c, f, r);
        pathHasNew = r == StoreResult::ok;
    }
    r = f.store->updateRecord(StoredRecord{pos, stored.ver + 1, record});
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;

    if (cur.hasSingleLock && cur.singleLockPos == pos) e.releaseRecordLock(h, pos);
    cur.currentVer = stored.ver + 1;
    if (path && c.keyNumber != -1) {
        if (pathHasNew) {
            setLogical(h, *path, pathNew);
            size_t i = static_cast<size_t>(path - meta.keys.data());
            deliverKeyValue(c, newKeys[i].value);
        } else {
            cur.logicalOn = false;  // between, at the entry the record had
            if (pathChanged) cur.logicalEntry = pathOld;
        }
    } else if (path && pathChanged && cur.logicalEntry.pos == pos) {
        cur.logicalOn = false;
    }
    return 0;
}

int opDelete(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    if (h.readOnly) return 46;
    FileTransaction tx(e, f, c);
    int status = tx.beginWrite();
    if (status) return status;
    FileMeta& meta = f.meta;
    Cursor& cur = h.cursor;
    StoredRecord stored;
    status = loadCurrentForChange(c, h, stored);
    if (status) return status;
    int64_t pos = cur.currentPos;
    StoreResult r;
    status = tx.loadCounters();
    if (status) return status;
    KeyDef* path = logicalKeyOf(h);
    IndexEntry pathRemoved;
    bool pathHad = false;
    for (KeyDef& key : meta.keys) {
        IndexEntry removed;
        removed.pos = -1;
        r = removeIndexEntry(*f.store, key, pos, &removed);
        if (r != StoreResult::ok) return storeFail(c, f, r);
        if (removed.pos != -1) {
            r = tx.saveKeyCounters(key);
            if (r != StoreResult::ok) return storeFail(c, f, r);
            if (path && path->keyNumber == key.keyNumber) {
                pathRemoved = removed;
                pathHad = true;
            }
        }
    }
    r = f.store->deleteRecord(pos);
    if (r == StoreResult::ok) {
        meta.recordCount--;
        r = tx.saveFileCounters();
    }
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;

    e.releaseLocksOnRecord(f, pos);
    cur.hasCurrent = false;
    if (path) {
        cur.logicalOn = false;
        if (pathHad) cur.logicalEntry = pathRemoved;
    }
    cur.hasPhysical = true;
    cur.physicalPos = pos;
    return 0;
}

}  // namespace kvx::engine
