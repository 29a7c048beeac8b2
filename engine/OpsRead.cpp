// OpsRead: the Get operations (5-13), the Step operations, Get Direct, Get Position
// and Find Percentage. Reads run in one read transaction per call and never change
// currency when they fail (except the partial read of a long variable record).
#include <cstring>

#include "engine/CursorRules.h"
#include "engine/IndexMaintenance.h"
#include "engine/Operations.h"

namespace kvx::engine {

namespace {

// Takes the record lock a biased read asks for, then re-reads the record in a
// fresh snapshot so the data returned is the latest committed version.
int lockForRead(Engine& e, Call& c, Handle& h, FileTransaction& tx, StoredRecord& rec) {
    // Bias 0 takes no lock; a bias of 300 or more asks lockRecord for one of multiple locks, and
    // anything lower asks for a single lock.
    if (c.bias == 0) return 0;
    bool multiple = c.bias >= 300;
    int status = e.lockRecord(h, rec.pos, multiple);
    if (status) return status;
    if (h.file->joined) return 0;  // the process transaction already sees the latest state
    int64_t layout = h.file->meta.specGeneration;
    // The read is restarted after the lock is taken, so the record is read again from a state no
    // older than the lock.
    status = tx.restartRead();
    if (status) return status;
    if (h.file->meta.specGeneration != layout) {
        // The key layout changed meanwhile: what was found belongs to the old
        // one. Nothing is returned; the caller's retry works on the new layout.
        e.releaseRecordLock(h, rec.pos);
        return 84;
    }
    StoreResult r = h.file->store->getRecord(rec.pos, rec);
    if (r == StoreResult::notFound) {
        e.releaseRecordLock(h, rec.pos);
        return 84;  // deleted meanwhile: the caller's retry finds what is there now
    }
    return storeStatus(c, *h.file, r);
}

// Whether the key buffer shares bytes with the data buffer.
bool buffersOverlap(const Call& c) {
    auto data = reinterpret_cast<uintptr_t>(c.data);
    auto key = reinterpret_cast<uintptr_t>(c.key);
    // Half-open ranges intersect: data at 1000 with size 100 and a key at 1050 with length 10
    // overlap; a null key never does.
    return c.key && key < data + c.dataSize && data < key + static_cast<unsigned>(c.keyLength);
}

const uint8_t* recordBytes(const StoredRecord& rec) {
    return reinterpret_cast<const uint8_t*>(rec.data.data());
}

int fetchRecord(Call& c, ProcessFile& f, int64_t pos, StoredRecord& rec) {
    StoreResult r = f.store->getRecord(pos, rec);
    if (r == StoreResult::notFound) return 2;  // an index entry without its record: damage
    return storeStatus(c, f, r);
}

// Takes a biased read's lock, then delivers the record found and moves the
// current record and physical currency to it. Returns 0, or 22 for a partial read
// (currency moves then too), or the failure; `moved` says whether currency moved.
// A record an unbiased streamed read already copied into the data buffer
// (direct.filled) only needs its length written.
int lockAndDeliver(Engine& e, Call& c, Handle& h, FileTransaction& tx, StoredRecord& rec,
                   const RecordBuffer& direct, bool& moved) {
    moved = false;
    bool partial = false;
    int status = 0;
    // A filled direct buffer comes only from a bias-0 stream, so no lock is needed and only the
    // length is reported.
    if (direct.filled) {
        *c.dataLength = static_cast<unsigned int>(direct.length);
    } else {
        status = lockForRead(e, c, h, tx, rec);
        if (status) return status;
        status = deliverRecord(c, h.file->meta, rec.data, partial);
    }
    // Currency moves on success and on a partial read (22), which has delivered part of the
    // record; any other failure leaves it where it was.
    moved = status == 0 || partial;
    if (moved) {
        setCurrent(h, rec.pos, rec.ver);
        setPhysical(h, rec.pos);
    }
    return status;
}

int64_t clampPercent(int64_t v) {
    // Keeps the result in 0..10000, the range the rank formulas below produce.
    return v < 0 ? 0 : v > 10000 ? 10000 : v;
}

// Packs seven bytes from `from`, high byte first, padding past the end with zeros: "AB" from 0
// gives 0x41420000000000.
uint64_t sevenBytes(const std::string& s, size_t from) {
    uint64_t v = 0;
    for (size_t i = 0; i < 7; ++i)
        v = (v << 8) | (from + i < s.size() ? static_cast<uint8_t>(s[from + i]) : 0);
    return v;
}

}  // namespace

int opGetKeyed(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    // The read starts first, so every check below sees the current key layout.
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    FileMeta& meta = f.meta;
    KeyDef* key = c.keyNumber >= 0 ? meta.findKey(c.keyNumber) : nullptr;
    if (!key) return 6;
    // The key buffer must hold a full key value (21) and the data buffer a full fixed record (22).
    if (c.keyLength < key->valueLength()) return 21;
    if (c.dataSize < static_cast<unsigned>(meta.recordLength) || !c.data) return 22;

    IndexEntry& entry = e.scratchEntry;
    StoredRecord& rec = e.scratchRecord;
    RecordBuffer direct;
    bool haveRecord = false;
    StoreResult r;
    // Not found gives 9, except for Get Equal (5), which gives 4.
    int notFound = 9;
    switch (c.operation) {
        case 6:
        case 7: {
            KeyDef* logical = logicalKeyOf(h);
            // Next and previous need logical currency (8), on the same key as asked (7).
            if (!logical) return 8;
            if (logical->keyNumber != key->keyNumber) return 7;
            const IndexEntry& from = h.cursor.logicalEntry;
            if (c.bias == 0) {
                // Sequential reading: continue this cursor's open scan when it
                // stands exactly where the previous call left it. The record goes
                // straight to the data buffer, unless the key value (taken from
                // the record delivered) would be written over it.
                if (!buffersOverlap(c)) direct = {c.data, c.dataSize};
                r = f.store->streamEntry(h.slot, c.operation == 6, key->indexId,
                                         key->allowsDuplicates(), from, entry, rec, &direct);
                haveRecord = r == StoreResult::ok;
                break;
            }
            // With a bias, the entry is found again by seeking past the current key value and
            // duplicate counter, not by the open scan.
            r = f.store->seekEntry(key->indexId, c.operation == 6 ? Seek::next : Seek::previous,
                                   from.k, from.dup, entry);
            break;
        }
        case 12:
        case 13:
            r = f.store->seekEntryWithRecord(key->indexId,
                                             c.operation == 12 ? Seek::first : Seek::last,
                                             std::string(), 0, entry, rec);
            haveRecord = r == StoreResult::ok;
            break;
        default: {
            std::string encoded;
            encodeKey(*key, meta.acs, c.key, encoded);
            // Operations 5, 8, 9 and 10 seek equal, greater, greater-or-equal and less; any other
            // operation reaching here seeks less-or-equal.
            Seek seek = c.operation == 5    ? Seek::equal
                        : c.operation == 8  ? Seek::greater
                        : c.operation == 9  ? Seek::greaterOrEqual
                        : c.operation == 10 ? Seek::less
                                            : Seek::lessOrEqual;
            if (c.operation == 5) notFound = 4;
            r = f.store->seekEntryWithRecord(key->indexId, seek, encoded, 0, entry, rec);
            haveRecord = r == StoreResult::ok;
            break;
        }
    }
    if (r == StoreResult::notFound) return notFound;
    if (r != StoreResult::ok) return storeStatus(c, f, r);
    // Only the plain seek after a biased next or previous comes back without the record.
    if (!haveRecord) {
        status = fetchRecord(c, f, entry.pos, rec);
        if (status) return status;
    }
    bool moved = false;
    status = lockAndDeliver(e, c, h, tx, rec, direct, moved);
    if (!moved) return status;
    // The key value is cut from the record delivered, taken from the data buffer when the stream
    // wrote straight into it.
    deliverRecordKey(c, *key, direct.filled ? c.data : recordBytes(rec));
    setLogical(h, *key, entry);
    // A partial read also commits, and then returns 22 with currency moved.
    tx.commit();
    return status;
}

int opStep(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    if (c.dataSize < static_cast<unsigned>(f.meta.recordLength) || !c.data) return 22;
    Cursor& cur = h.cursor;
    Step step = Step::first;
    switch (c.operation) {
        case 33:
            step = Step::first;
            break;
        case 34:
            step = Step::last;
            break;
        case 24:
            // Operation 24 steps forward, and any other besides 33 and 34 steps backward; without
            // physical currency they start from the first or last record.
            step = cur.hasPhysical ? Step::next : Step::first;
            break;
        default:
            step = cur.hasPhysical ? Step::previous : Step::last;
            break;
    }
    StoredRecord& rec = e.scratchRecord;
    RecordBuffer direct;
    // Only an unlocked next or previous continues the handle's stream; other steps start at a
    // given position.
    bool sequential = c.bias == 0 && (step == Step::next || step == Step::previous);
    if (sequential) direct = {c.data, c.dataSize};
    StoreResult r = sequential ? f.store->streamRecord(h.slot, step == Step::next, cur.physicalPos,
                                                       rec, &direct)
                               : f.store->stepRecord(step, cur.physicalPos, rec);
    if (r == StoreResult::notFound) return 9;
    if (r != StoreResult::ok) return storeStatus(c, f, r);
    bool moved = false;
    status = lockAndDeliver(e, c, h, tx, rec, direct, moved);
    if (!moved) return status;
    // A physical step leaves no logical currency.
    cur.hasLogical = false;
    tx.commit();
    return status;
}

int opGetDirect(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    FileMeta& meta = f.meta;
    KeyDef* key = c.keyNumber >= 0 ? meta.findKey(c.keyNumber) : nullptr;
    // A key number of -1 reads by position alone; a key number makes the record's entry in that
    // index the logical currency.
    if (c.keyNumber < -1 || (c.keyNumber >= 0 && !key)) return 6;
    if (key && c.keyLength < key->valueLength()) return 21;
    if (!c.data || c.dataSize < 4 || c.dataSize < static_cast<unsigned>(meta.recordLength))
        return 22;
    // The position is the first four bytes of the data buffer; 0 is never accepted as a record
    // position here.
    int64_t pos = readU32(c.data);
    if (pos == 0) return 43;
    StoredRecord& rec = e.scratchRecord;
    StoreResult r = f.store->getRecord(pos, rec);
    if (r == StoreResult::notFound) return 43;
    if (r != StoreResult::ok) return storeStatus(c, f, r);
    IndexEntry entry;
    RecordKey rk;
    if (key) {
        computeRecordKey(meta, *key, rec.data, rk);
        // A record whose value for this key is null has no entry in that index, hence 44.
        if (rk.isNull) return 44;
        r = f.store->entryForPosition(key->indexId, pos, entry);
        // A non-null key with no entry is treated as damage.
        if (r == StoreResult::notFound) return 2;
        if (r != StoreResult::ok) return storeStatus(c, f, r);
    }
    bool moved = false;
    // An empty buffer is never filled, so this read always goes through lockForRead.
    status = lockAndDeliver(e, c, h, tx, rec, RecordBuffer(), moved);
    if (!moved) return status;
    if (key) {
        // The re-read of a locked read may have seen a newer version of the key.
        deliverRecordKey(c, *key, recordBytes(rec));
        setLogical(h, *key, entry);
    } else {
        h.cursor.hasLogical = false;
    }
    tx.commit();
    return status;
}

int opGetPosition(Engine&, Call& c) {
    if (!c.data || c.dataSize < 4) return 22;
    Cursor& cur = c.handle->cursor;
    // Only cursor state is read, so no transaction is started.
    if (!cur.hasCurrent) return 8;
    writeU32(c.data, static_cast<uint32_t>(cur.currentPos));
    *c.dataLength = 4;
    return 0;
}

int opFindPercentage(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    FileMeta& meta = f.meta;
    const KeyDef* named = c.keyNumber >= 0 ? meta.findKey(c.keyNumber) : nullptr;
    if (c.keyNumber < -1 || (c.keyNumber >= 0 && !named)) return 6;
    if (named && c.keyLength < named->valueLength()) return 21;
    if (!c.data || c.dataSize < 4) return 22;
    status = tx.loadCounters();
    if (status) return status;
    StoreResult r = StoreResult::ok;
    int64_t result = 0;
    constexpr int64_t kExactLimit = 10000;
    if (c.keyNumber >= 0) {
        KeyDef* key = meta.findKey(c.keyNumber);
        if (!key) return 6;
        std::string target;
        encodeKey(*key, meta.acs, c.key, target);
        IndexEntry found;
        r = f.store->seekEntry(key->indexId, Seek::equal, target, 0, found);
        // The value given must exist exactly in the index.
        if (r == StoreResult::notFound) return 4;
        if (r != StoreResult::ok) return storeStatus(c, f, r);
        int64_t n = key->entryCount;
        if (n <= 1) {
            result = 0;
        } else if (n <= kExactLimit) {
            int64_t rank = 0;
            // kExactLimit+1 is passed as the bound, above any rank possible when n is at most
            // kExactLimit.
            r = f.store->countEntriesBefore(key->indexId, target, kExactLimit + 1, rank);
            if (r != StoreResult::ok) return storeStatus(c, f, r);
            // Dividing the rank by n-1 maps the first entry to 0 and the last to 10000: rank 2 of
            // 5 entries gives 10000*2/4 = 5000.
            result = 10000 * rank / (n - 1);
        } else {
            IndexEntry first, last;
            r = f.store->seekEntry(key->indexId, Seek::first, std::string(), 0, first);
            if (r == StoreResult::ok)
                r = f.store->seekEntry(key->indexId, Seek::last, std::string(), 0, last);
            if (r != StoreResult::ok) return storeStatus(c, f, r);
            // Above the limit the rank is estimated: bytes shared by the first and last keys are
            // skipped, and the next seven are compared as numbers.
            size_t common = 0;
            while (common < first.k.size() && common < last.k.size() &&
                   first.k[common] == last.k[common])
                ++common;
            uint64_t fv = sevenBytes(first.k, common), lv = sevenBytes(last.k, common),
                     tv = sevenBytes(target, common);
            // A target whose shared prefix sorts before the first key's takes the first value, and
            // one that sorts after takes the last, before clamping to the range.
            if (target.compare(0, common, first.k, 0, common) < 0) tv = fv;
            if (target.compare(0, common, first.k, 0, common) > 0) tv = lv;
            tv = tv < fv ? fv : tv > lv ? lv : tv;
            // long double keeps the product in range: a 56-bit difference times 10000 would
            // overflow 64 bits.
            result =
                lv == fv
                    ? 0
                    : static_cast<int64_t>(static_cast<long double>(tv - fv) * 10000 / (lv - fv));
        }
    } else {
        int64_t pos = readU32(c.data);
        StoredRecord rec;
        // Position 0 is refused as absent, giving 43 like a missing record.
        r = pos == 0 ? StoreResult::notFound : f.store->getRecord(pos, rec);
        if (r == StoreResult::notFound) return 43;
        if (r != StoreResult::ok) return storeStatus(c, f, r);
        int64_t n = meta.recordCount;
        if (n <= 1) {
            result = 0;
        } else if (n <= kExactLimit) {
            int64_t rank = 0;
            r = f.store->countRecordsBefore(pos, kExactLimit + 1, rank);
            if (r != StoreResult::ok) return storeStatus(c, f, r);
            // The same rank scale as for keys, counted over positions before this one.
            result = 10000 * rank / (n - 1);
        } else {
            StoredRecord first, last;
            r = f.store->stepRecord(Step::first, 0, first);
            if (r == StoreResult::ok) r = f.store->stepRecord(Step::last, 0, last);
            if (r != StoreResult::ok) return storeStatus(c, f, r);
            // Above the limit, positions are assumed spread evenly between the first and last
            // record: first 10, last 110 and position 60 give 5000.
            result = last.pos == first.pos ? 0 : 10000 * (pos - first.pos) / (last.pos - first.pos);
        }
    }
    tx.commit();
    writeU32(c.data, static_cast<uint32_t>(clampPercent(result)));
    *c.dataLength = 4;
    return 0;
}

int opUnlock(Engine& e, Call& c) {
    Handle& h = *c.handle;
    Cursor& cur = h.cursor;
    if (c.keyNumber >= 0) {
        // A non-negative key number releases the single record lock, and gives 81 when none is
        // held.
        if (!cur.hasSingleLock) return 81;
        e.releaseRecordLock(h, cur.singleLockPos);
        return 0;
    }
    if (c.keyNumber == -1) {
        if (!c.data || c.dataSize < 4) return 22;
        int64_t pos = readU32(c.data);
        if (!cur.multipleLocks.count(pos)) return 81;
        e.releaseRecordLock(h, pos);
        return 0;
    }
    if (c.keyNumber == -2) {
        if (cur.multipleLocks.empty()) return 81;
        // The loop walks a copy, so the set it visits stays fixed whatever releasing does to
        // cur.multipleLocks.
        std::set<int64_t> held = cur.multipleLocks;
        for (int64_t pos : held) e.releaseRecordLock(h, pos);
        return 0;
    }
    // Key numbers below -2 are rejected.
    return 6;
}

}  // namespace kvx::engine
