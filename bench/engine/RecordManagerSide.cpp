// The benchmark's record manager side: every operation through the C entry
// BTRCALL32 of libbtrcalls.so, one call per operation, writes outside transactions.
#include <sys/resource.h>

#include <cstdio>

#include "bench/engine/BenchWorkload.h"
#include "engine/btrcalls.h"

namespace kvx::bench {

namespace {

// Linux reports getrusage's ru_maxrss in kilobytes, and it is the process's peak so far, so
// successive checkpoints can only stay level or rise.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each Handle owns its own position block, which BTRCALL32 uses to keep the open file and the
// current record between calls; that is how a Get Next or Step Next carries on from the preceding
// Get First or Step First on the same handle.
class Handle {
  public:
    // The key buffer length is always passed as 255, so callers must supply a key buffer of at
    // least 255 bytes.
    int call(int op, void* data, unsigned int* length, void* key, int keyNumber) {
        return BTRCALL32(static_cast<unsigned short>(op), block_, data, length, key, 255,
                         static_cast<signed char>(keyNumber));
    }

  private:
    uint8_t block_[BTR_POSITION_BLOCK_SIZE] = {};
};

// Builds the create spec as a 16-byte file header followed by two 16-byte key specs. Key positions
// are 1-based, hence the offset plus one. keys[0] is left zero-initialized and so is key number 0.
// The path is copied into a zero-filled 255-byte name buffer, and snprintf truncates a longer
// path.
bool create(const std::string& path) {
    uint8_t spec[16 + 2 * 16] = {};
    BtrFileSpec header{};
    header.recordLength = kRecordLength;
    header.pageSize = 4096;
    header.indexCount = 2;
    std::memcpy(spec, &header, sizeof(header));
    BtrKeySpec keys[2]{};
    keys[0].position = kIdOffset + 1;
    keys[0].length = 4;
    keys[0].flags = BTR_KEY_EXTENDED_TYPE;
    keys[0].extendedType = BTR_TYPE_INTEGER;
    keys[1].position = kNameOffset + 1;
    keys[1].length = kNameLength;
    keys[1].flags = BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES;
    keys[1].extendedType = BTR_TYPE_STRING;
    keys[1].keyNumber = 1;
    std::memcpy(spec + 16, keys, sizeof(keys));
    char name[255] = {};
    std::snprintf(name, sizeof(name), "%s", path.c_str());
    unsigned int length = sizeof(spec);
    uint8_t unused[BTR_POSITION_BLOCK_SIZE] = {};
    return BTRCALL32(BTR_CREATE, unused, spec, &length, name, 255, 0) == 0;
}

}  // namespace

Figures runRecordManager(const Workload& w, const std::string& path) {
    Figures f;
    auto fail = [&f](const char* what, int status) {
        f.ok = false;
        f.failure = std::string(what) + " returned status " + std::to_string(status);
        return f;
    };
    if (!create(path)) return fail("Create", -1);
    Handle h;
    char name[255] = {};
    std::snprintf(name, sizeof(name), "%s", path.c_str());
    unsigned int length = 0;
    int status = h.call(BTR_OPEN, nullptr, &length, name, 0);
    if (status != 0) return fail("Open", status);

    // The data buffer is 65535 bytes so that reads, which pass length = sizeof(record), accept a
    // record of any length. The key buffer matches the 255 passed by call().
    uint8_t record[65535];
    uint8_t key[255];
    Stopwatch watch;
    // The bulk of the file in transactions, with the peak RSS noted at each
    // quarter so growth shows; then the rest one insert (one commit) each.
    size_t quarter = std::max<size_t>(1, w.bulkRecords / 4);
    watch.start();
    for (size_t i = 0; i < w.bulkRecords; ++i) {
        // A transaction opens at i = 0, 1000, 2000 and so on. The branch at the end of the loop
        // closes it after every 1000th insert, or after the last bulk insert if that batch is
        // short.
        if (i % kBatch == 0 && (status = BTRCALL32(BTR_BEGIN_TRANSACTION, record, nullptr, &length,
                                                   nullptr, 0, 0)) != 0)
            return fail("Begin Transaction", status);
        makeRecord(w.ids[i], w.records, record);
        length = kRecordLength;
        status = h.call(BTR_INSERT, record, &length, key, 0);
        if (status != 0) return fail("Insert", status);
        if ((i + 1) % kBatch == 0 || i + 1 == w.bulkRecords) {
            status = BTRCALL32(BTR_END_TRANSACTION, record, nullptr, &length, nullptr, 0, 0);
            if (status != 0) return fail("End Transaction", status);
        }
        if ((i + 1) % quarter == 0) f.peakRssKb.emplace_back(i + 1, peakRssKb());
    }
    watch.stop();
    f.microsPerOp[kBulkInsert] =
        watch.micros() / static_cast<double>(std::max<size_t>(1, w.bulkRecords));
    Stopwatch single;
    single.start();
    for (size_t i = w.bulkRecords; i < w.records; ++i) {
        makeRecord(w.ids[i], w.records, record);
        length = kRecordLength;
        status = h.call(BTR_INSERT, record, &length, key, 0);
        if (status != 0) return fail("Insert", status);
    }
    single.stop();
    f.microsPerOp[kInsert] = single.micros() / static_cast<double>(w.records - w.bulkRecords);

    // status is captured by reference, so a failing walk leaves the last call's status for fail()
    // to report. A walk succeeds only when it stops with end of file after visiting exactly
    // w.records records. The walks therefore run before Delete removes any records.
    auto walk = [&](int first, int next, int keyNumber, Operation op) {
        Stopwatch t;
        size_t n = 0;
        t.start();
        length = sizeof(record);
        status = h.call(first, record, &length, key, keyNumber);
        while (status == 0) {
            ++n;
            length = sizeof(record);
            status = h.call(next, record, &length, key, keyNumber);
        }
        t.stop();
        f.microsPerOp[op] = t.micros() / static_cast<double>(n ? n : 1);
        return status == BTR_STATUS_END_OF_FILE && n == w.records;
    };
    if (!walk(BTR_GET_FIRST, BTR_GET_NEXT, 0, kWalkKey0)) return fail("Get Next key 0", status);
    if (!walk(BTR_GET_FIRST, BTR_GET_NEXT, 1, kWalkKey1)) return fail("Get Next key 1", status);
    if (!walk(BTR_STEP_FIRST, BTR_STEP_NEXT, 0, kStep)) return fail("Step Next", status);

    // One timed call per sample item; `setup` fills the buffers first (not timed).
    // Update and Delete make their record current with Get Direct in setup.
    auto timedCalls = [&](size_t count, Operation op, int code, int keyNumber, auto setup) {
        Stopwatch t;
        for (size_t i = 0; i < count; ++i) {
            if (!setup(i)) return false;
            t.start();
            status = h.call(code, record, &length, key, keyNumber);
            t.stop();
            if (status != 0) return false;
        }
        f.microsPerOp[op] = t.micros() / static_cast<double>(count ? count : 1);
        return true;
    };
    // The 4-byte id is copied in native byte order as the key. bufferLength sets the data length
    // passed: a full record buffer for Get Equal, 4 bytes for Find Percentage.
    auto byId = [&](const std::vector<int32_t>& ids, unsigned int bufferLength) {
        return [&ids, bufferLength, &key, &length](size_t i) {
            std::memcpy(key, &ids[i], 4);
            length = bufferLength;
            return true;
        };
    };
    // Get Direct reads the 1-based position from the first 4 bytes of the data buffer and loads
    // that record into it. This makes the record current for the Update or Delete that follows,
    // and leaves its bytes in record for Update to modify.
    auto makeCurrent = [&](uint32_t pos) {
        std::memcpy(record, &pos, 4);
        length = sizeof(record);
        return h.call(BTR_GET_DIRECT, record, &length, key, -1) == 0;
    };
    if (!timedCalls(w.equalSample.size(), kGetEqual, BTR_GET_EQUAL, 0,
                    byId(w.equalSample, sizeof(record))))
        return fail("Get Equal", status);
    if (!timedCalls(w.directSample.size(), kGetDirect, BTR_GET_DIRECT, -1, [&](size_t i) {
            std::memcpy(record, &w.directSample[i], 4);
            length = sizeof(record);
            return true;
        }))
        return fail("Get Direct", status);
    if (!timedCalls(w.updateSample.size(), kUpdate, BTR_UPDATE, -1, [&](size_t i) {
            if (!makeCurrent(w.updateSample[i])) return false;
            // The last filler byte is bumped so that each Update writes a changed 100-byte record.
            record[kRecordLength - 1] = static_cast<uint8_t>(record[kRecordLength - 1] + 1);
            length = kRecordLength;
            return true;
        }))
        return fail("Update", status);
    if (!timedCalls(w.statCalls, kStat, BTR_STAT, -1, [&](size_t) {
            length = 2251;
            return true;
        }))
        return fail("Stat", status);
    if (!timedCalls(w.percentSample.size(), kFindPercentage, BTR_FIND_PERCENTAGE, 0,
                    byId(w.percentSample, 4)))
        return fail("Find Percentage", status);
    // Delete runs last because it removes records that the earlier samples and walks still expect
    // to find.
    if (!timedCalls(w.deleteSample.size(), kDelete, BTR_DELETE, 0, [&](size_t i) {
            if (!makeCurrent(w.deleteSample[i])) return false;
            length = 0;
            return true;
        }))
        return fail("Delete", status);
    h.call(BTR_CLOSE, nullptr, &length, nullptr, 0);
    return f;
}

}  // namespace kvx::bench
