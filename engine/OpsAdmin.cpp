// OpsAdmin: Stat (15), Set Owner (29), Clear Owner (30), Create Index (31) and
// Drop Index (32): the operations on a file's description rather than its records.
#include <cstring>
#include <set>

#include "engine/IndexMaintenance.h"
#include "engine/KeySpecParser.h"
#include "engine/Operations.h"
#include "engine/OwnerName.h"

namespace kvx::engine {

namespace {

// Keeps only the low 16 bits of v, so callers clamp larger values first.
void put16(uint8_t* p, int64_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// This is the total number of segments over all keys. It sizes Stat's reply and enforces the
// 119-segment limit.
size_t segmentCount(const FileMeta& meta) {
    size_t n = 0;
    for (const KeyDef& k : meta.keys) n += k.segments.size();
    return n;
}

// A constraint failure from the store becomes status 5; every other failure goes through
// storeStatus.
int storeFail(Call& c, ProcessFile& f, StoreResult r) {
    if (r == StoreResult::constraint) return 5;
    return storeStatus(c, f, r);
}

}  // namespace

int opStat(Engine& e, Call& c) {
    // Only key numbers 0 and -1 are accepted.
    if (c.keyNumber != 0 && c.keyNumber != -1) return 6;
    ProcessFile& f = *c.handle->file;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();
    if (status) return status;
    FileMeta& meta = f.meta;
    if (!c.data || c.dataSize < 16 + 16 * segmentCount(meta)) return 22;
    status = tx.loadCounters();
    if (status) return status;
    StoreResult r = StoreResult::ok;
    int64_t freePages = 0;
    if (r == StoreResult::ok) r = f.store->freePageCount(freePages);
    if (r != StoreResult::ok) return storeStatus(c, f, r);
    tx.commit();
    size_t need = 16 + 16 * segmentCount(meta);
    // The buffer size is checked again against the layout after the commit.
    if (c.dataSize < need) return 22;

    uint8_t* b = c.data;
    std::memset(b, 0, 16);
    put16(b, meta.recordLength);
    put16(b + 2, meta.pageSize);
    b[4] = static_cast<uint8_t>(meta.keys.size());
    b[5] = static_cast<uint8_t>(meta.versionByte);
    // The record count is truncated to 32 bits, and free pages are clamped to 65535.
    writeU32(b + 6, static_cast<uint32_t>(meta.recordCount));
    put16(b + 10, meta.fileFlags);
    put16(b + 14, freePages > 65535 ? 65535 : freePages);
    size_t offset = 16;
    for (const KeyDef& key : meta.keys) {
        for (const SegmentDef& s : key.segments) {
            // The distinct count belongs to the key and is repeated in each of its segments'
            // blocks.
            writeSegmentSpec(s, key.keyNumber, key.distinctCount, b + offset);
            offset += 16;
        }
    }
    // ACS bodies are appended only while whole ones fit; the rest are left out, and dataLength
    // reports only the bytes written.
    for (const auto& [number, body] : meta.acsBodies) {
        if (offset + 265 > c.dataSize) break;
        std::memcpy(b + offset, body.data(), 265);
        offset += 265;
    }
    *c.dataLength = static_cast<unsigned int>(offset);
    if (c.key && c.keyLength >= 1) c.key[0] = 0;
    return 0;
}

int opSetOwner(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    // The mode comes from keyNumber (0..3). The name must be identical in the data and key buffers
    // and must be acceptable. The done helper wipes the name on every early return.
    int mode = c.keyNumber;
    if (mode < 0 || mode > 3) return 6;
    std::string name = takeOwnerName(c.data, c.dataSize);
    std::string again =
        takeOwnerName(c.key, c.keyLength > 0 ? static_cast<unsigned>(c.keyLength) : 0);
    bool acceptable = name == again && ownerNameAcceptable(name);
    wipeOwnerName(again);
    auto done = [&name](int s) {
        wipeOwnerName(name);
        return s;
    };
    if (h.readOnly) return done(46);
    if (e.transactionActive) return done(41);
    if (!acceptable) return done(51);
    if (mode >= 2) return done(41);  // encryption is not built: refuse rather than pretend
    FileTransaction tx(e, f, c);
    int status = tx.beginWrite(true);
    if (status) return done(status);
    // An owner that is already set gives 50, so it must be cleared first.
    if (!f.meta.ownerHash.empty()) return done(50);
    std::string hash;
    if (!hashOwnerName(name, hash)) return done(2001);
    wipeOwnerName(name);
    StoreResult r = f.store->setOwner(hash, mode);
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;
    // Memory is updated only after a successful commit, so a failure leaves the cached owner
    // unchanged.
    f.meta.ownerHash = hash;
    f.meta.ownerMode = mode;
    return 0;
}

int opClearOwner(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    if (h.readOnly) return 46;
    if (e.transactionActive) return 41;
    FileTransaction tx(e, f, c);
    int status = tx.beginWrite(true);
    if (status) return status;
    // Clearing a file that has no owner succeeds without writing anything.
    if (f.meta.ownerHash.empty()) return 0;
    StoreResult r = f.store->setOwner(std::string(), 0);
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;
    f.meta.ownerHash.clear();
    f.meta.ownerMode = 0;
    return 0;
}

int opCreateIndex(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    // With the high bit set, the caller picks the number in the low 7 bits (at most 118).
    // Otherwise the lowest free number from 0 to 118 is chosen.
    auto requested = static_cast<unsigned char>(c.keyNumber);
    bool manual = (requested & 0x80) != 0;
    int wanted = requested & 0x7F;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();  // the checks below see the current key layout
    if (status) return status;
    if (manual && (wanted > 118 || f.meta.findKey(wanted))) return 6;
    // Segments, then an optional collating sequence.
    KeyDef key;
    size_t offset = 0;
    int ignoredNumber = 0;
    if (!c.data || !readKeySegments(c.data, c.dataSize, offset, key, ignoredNumber)) return 22;
    // The trailing bytes must be either none or exactly one 265-byte ACS block.
    size_t trailing = c.dataSize - offset;
    if (trailing != 0 && trailing != 265) return 22;
    if (h.readOnly) return 46;
    if (e.transactionActive) return 41;
    status = tx.beginWrite(true);
    if (status) return status;
    FileMeta& meta = f.meta;
    // Key numbers are checked again after beginWrite, against the layout seen under the write.
    if (manual && meta.findKey(wanted)) return 6;
    if (meta.keys.size() >= 119 || segmentCount(meta) + key.segments.size() > 119) return 26;
    if (!manual) {
        wanted = -1;
        for (int n = 0; n <= 118 && wanted < 0; ++n) {
            if (!meta.findKey(n)) wanted = n;
        }
        if (wanted < 0) return 26;
    }
    AcsMap acs = meta.acs;
    int newAcsNumber = -1;
    std::string acsBody;
    if (trailing == 265) {
        const uint8_t* block = c.data + offset;
        if (!acsBlockValid(block)) return 48;
        acsBody.assign(reinterpret_cast<const char*>(block), 265);
        // An identical stored body reuses its ACS number; otherwise the new number is one above
        // the highest. Every 0x20 segment of the new key takes that number.
        for (const auto& [number, body] : meta.acsBodies) {
            if (body == acsBody) newAcsNumber = number;
        }
        if (newAcsNumber < 0) {
            newAcsNumber = meta.acs.empty() ? 0 : meta.acs.rbegin()->first + 1;
            acs[newAcsNumber] = acsTableOf(block);
        }
        for (SegmentDef& s : key.segments) {
            if (s.flags & 0x20) s.acsNumber = newAcsNumber;
        }
    }
    status = validateKey(key, meta.recordLength, acs);
    if (status) return status;

    key.keyNumber = wanted;
    // The new indexId is one above the current specGeneration.
    key.indexId = meta.specGeneration + 1;
    key.entryCount = 0;
    key.distinctCount = 0;
    key.nextDup = 1;
    key.hasAutoincHigh = key.isAutoIncrement();
    key.autoincHigh = 0;
    StoreResult r = f.store->createIndex(key);
    // The ACS body is written only when its number is new to the file.
    if (r == StoreResult::ok && newAcsNumber >= 0 &&
        meta.acs.find(newAcsNumber) == meta.acs.end()) {
        r = f.store->writeAcs(newAcsNumber, acsBody);
    }
    if (r != StoreResult::ok) return storeFail(c, f, r);
    // One pass over the records in position order.
    FileMeta view = meta;  // for the encoder's ACS tables
    view.acs = acs;
    StoredRecord rec;
    RecordKey rk;
    IndexEntry made;
    int64_t from = 0;
    for (;;) {
        // The scan starts with Step::first and then continues with next from the last position
        // seen.
        r = f.store->stepRecord(from == 0 ? Step::first : Step::next, from, rec);
        if (r == StoreResult::notFound) break;
        if (r != StoreResult::ok) return storeFail(c, f, r);
        from = rec.pos;
        // A record shorter than the record length aborts the scan with status 2.
        if (rec.data.size() < static_cast<size_t>(meta.recordLength)) return 2;
        computeRecordKey(view, key, rec.data, rk);
        // The high-water mark is raised for every record, including those skipped below for a null
        // key.
        if (key.isAutoIncrement())
            raiseAutoincHigh(key,
                             autoincValue(key, reinterpret_cast<const uint8_t*>(rec.data.data())));
        if (rk.isNull) continue;
        // A duplicate in a key without duplicates comes back as a constraint failure, which
        // becomes status 5.
        r = addIndexEntry(*f.store, key, rk.encoded, rec.pos, made);
        if (r != StoreResult::ok) return storeFail(c, f, r);
    }
    // The counters are written once after the whole pass, then the generation is bumped so the
    // layout is reloaded.
    r = f.store->writeKeyCounters(key);
    if (r == StoreResult::ok) r = f.store->bumpGeneration();
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;
    // Reload the layout at the next call; cursors' logical currency lapses with it.
    meta.specGeneration = -1;
    return 0;
}

int opDropIndex(Engine& e, Call& c) {
    Handle& h = *c.handle;
    ProcessFile& f = *h.file;
    auto u = static_cast<unsigned char>(c.keyNumber);
    int number = u & 0x7F;
    // With the high bit clear, the remaining keys are renumbered.
    bool renumber = (u & 0x80) == 0;
    FileTransaction tx(e, f, c);
    int status = tx.beginRead();  // the checks below see the current key layout
    if (status) return status;
    if (!f.meta.findKey(number)) return 6;
    if (h.readOnly) return 46;
    if (e.transactionActive) return 41;
    status = tx.beginWrite(true);
    if (status) return status;
    // The key is looked up again under the write transaction before it is dropped.
    KeyDef* key = f.meta.findKey(number);
    if (!key) return 6;
    StoreResult r = f.store->dropIndex(*key, renumber);
    if (r == StoreResult::ok) r = f.store->bumpGeneration();
    if (r != StoreResult::ok) return storeFail(c, f, r);
    status = tx.commit();
    if (status) return status;
    f.meta.specGeneration = -1;
    return 0;
}

}  // namespace kvx::engine
