// WriterWorkload: the writer's units, their replay, and the checks of a file against
// the replayed model.
#include "tests/engine/WriterWorkload.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "tests/engine/EngineClient.h"

namespace kvx::enginetest {

namespace {

// Segment block for key number 5. writerFileSpec lists it after key 1, and runWriter passes it to
// Create Index when the unit toggles the extra key on.
const Key kExtraKey = {{5, 4, BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE, 0}};
constexpr int kExtraKeyNumber = 5;

// What the file holds, read with SQLite outside the engine.
struct FileState {
    // Record bytes keyed by the id in their first four bytes, so they compare directly with
    // Workload::model.
    std::map<int32_t, std::string> records;
    std::set<int> keys;
};

// Reads both tables straight from the file with a read-only SQLite connection, bypassing the
// engine, so the comparison does not depend on the engine's own read path.
FileState readState(const std::string& path) {
    FileState out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM btr_record", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string d(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                      static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        int32_t id;
        std::memcpy(&id, d.data(), 4);
        out.records[id] = d;
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT key_number FROM btr_key", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.keys.insert(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::set<int> modelKeys(const Workload& w) {
    std::set<int> keys = {0, 1};
    if (w.extraIndex) keys.insert(kExtraKeyNumber);
    return keys;
}

// The order of a record under one of the writer's keys, as comparable bytes: the id
// as a signed integer for key 0, the payload bytes as stored for keys 1 and 5.
std::string orderBytes(int keyNumber, const std::string& record) {
    // Keys 1 and 5 compare the raw payload bytes. For key 0, flipping the sign bit and writing
    // big-endian makes byte order follow signed order: id -1 becomes 7F FF FF FF and id 0 becomes
    // 80 00 00 00, so -1 sorts first.
    if (keyNumber != 0) return record.substr(4, 4);
    int32_t id;
    std::memcpy(&id, record.data(), 4);
    uint32_t biased = static_cast<uint32_t>(id) ^ 0x80000000u;
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(biased >> (24 - 8 * i));
    return out;
}

// Calls `first` once, then `next` until a nonzero status. It returns the records seen and leaves
// that final status in `status` for the caller to judge.
std::vector<std::string> walk(PositionBlock& pb, int first, int next, int keyNumber, int& status) {
    std::vector<std::string> out;
    ReadResult r = get(first, pb, keyNumber);
    while (r.status == 0) {
        out.push_back(r.record);
        r = get(next, pb, keyNumber);
    }
    status = r.status;
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

std::string writerRecord(int32_t id, uint32_t payload) {
    std::string r(kWriterRecordLength, 'p');
    std::memcpy(r.data(), &id, 4);
    std::memcpy(r.data() + 4, &payload, 4);
    return r;
}

std::string writerIdKey(int32_t id) {
    return std::string(reinterpret_cast<char*>(&id), 4);
}

std::vector<uint8_t> writerFileSpec() {
    return fileSpec(
        kWriterRecordLength,
        {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE, BTR_TYPE_INTEGER}}, kExtraKey});
}

// The draws depend on `model` and `nextId`, so the same seed gives the same units only if each
// unit is applied before the next one is drawn. Changing the number or order of rng() calls here
// changes every later unit and breaks replay against files already written.
std::vector<Workload::Op> Workload::nextUnit() {
    uint32_t pick = rng() % 400;
    // Picks 0-9 (10 in 400) toggle key 5 and pick 10 (1 in 400) replaces the file. Either op
    // always forms a unit of its own.
    if (pick < 10) return {Op{toggleIndex, 0, std::string()}};
    if (pick == 10) return {Op{replaceFile, 0, std::string()}};
    std::vector<Op> ops;
    // One time in five the unit is a transaction of 1 to 4 ops; otherwise it is a single op.
    int count = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 4) : 1;
    // Earlier ops in the unit update this copy, so a later op never updates or deletes an id the
    // same unit already deleted.
    std::map<int32_t, std::string> scratch = model;
    for (int i = 0; i < count; ++i) {
        Op op;
        // Below five records the op is always an insert, and rng() is drawn only otherwise. A kind
        // drawn by rng() % 3 can also be an insert.
        op.kind = scratch.size() < 5 ? insertRecord : static_cast<Kind>(rng() % 3);
        if (op.kind == insertRecord) {
            op.id = nextId++;
        } else {
            auto it = scratch.begin();
            std::advance(it, static_cast<long>(rng() % scratch.size()));
            op.id = it->first;
        }
        op.record = writerRecord(op.id, rng());
        if (op.kind == deleteRecord)
            scratch.erase(op.id);
        else
            scratch[op.id] = op.record;
        ops.push_back(op);
    }
    return ops;
}

// Mirrors on the model what runWriter did to the file; nextId is left alone, so ids keep rising
// across a replace.
void Workload::apply(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
            case toggleIndex:
                extraIndex = !extraIndex;
                break;
            // A replaced file is created fresh from writerFileSpec, so the model becomes empty
            // with key 5 absent.
            case replaceFile:
                model.clear();
                extraIndex = false;
                break;
            case deleteRecord:
                model.erase(op.id);
                break;
            default:
                model[op.id] = op.record;
        }
    }
}

// Only units made of one toggle or replace op qualify, which is how nextUnit always emits them.
bool Workload::syncsFully(const std::vector<Op>& ops) {
    return ops.size() == 1 && (ops[0].kind == toggleIndex || ops[0].kind == replaceFile);
}

// Returns 1 when open fails, 2 or 4 when beginning or ending a transaction fails, 3 when an op
// gives a nonzero status, and 5 when acknowledge returns false.
int runWriter(const std::string& path, uint32_t seed,
              const std::function<bool(uint32_t)>& acknowledge) {
    PositionBlock b;
    if (open(b, path) != 0) return 1;
    Workload w(seed);
    for (uint32_t unit = 1;; ++unit) {
        auto ops = w.nextUnit();
        unsigned int len = 0;
        // Single ops run without a transaction; only units with two or more ops are wrapped.
        bool txn = ops.size() > 1;
        if (txn && call(BTR_BEGIN_TRANSACTION, b, nullptr, len, nullptr, 0, 0) != 0) return 2;
        for (auto& op : ops) {
            std::string r = op.record;
            int s = 0;
            if (op.kind == Workload::toggleIndex) {
                auto spec = segmentBlocks(kExtraKey, 0);
                unsigned int specLen = static_cast<unsigned int>(spec.size());
                auto number = static_cast<signed char>(0x80 | kExtraKeyNumber);
                // The state before this unit's apply decides the call: with key 5 present it is
                // dropped, otherwise it is created.
                s = w.extraIndex
                        ? call(BTR_DROP_INDEX, b, nullptr, len, nullptr, 0, number)
                        : call(BTR_CREATE_INDEX, b, spec.data(), specLen, nullptr, 0, number);
            } else if (op.kind == Workload::replaceFile) {
                close(b);
                s = create(path, writerFileSpec());
                if (s == 0) s = open(b, path);
            } else if (op.kind == Workload::insertRecord) {
                s = insert(b, r);
            } else {
                // Positions on the record by key 0 first, since update and delete act on the
                // current record.
                s = get(BTR_GET_EQUAL, b, 0, writerIdKey(op.id)).status;
                if (s == 0) s = op.kind == Workload::updateRecord ? update(b, r) : remove(b);
            }
            if (s != 0) {
                std::fprintf(stderr, "unit %u, operation kind %d: status %d\n", unit, op.kind, s);
                return 3;
            }
        }
        if (txn && call(BTR_END_TRANSACTION, b, nullptr, len, nullptr, 0, 0) != 0) return 4;
        // The model is advanced before acknowledging, so every acknowledged unit number is already
        // part of `w.model`.
        w.apply(ops);
        if (!acknowledge(unit)) return 5;
    }
}

// Returns the smallest matching k. Unit 0 is the empty file with keys {0, 1}. When lowest >
// highest, nothing is checked and -1 comes back.
int64_t matchingUnit(const std::string& path, uint32_t seed, uint32_t lowest, uint32_t highest,
                     Workload& matched, std::string& state) {
    FileState file = readState(path);
    Workload replay(seed);
    for (uint32_t unit = 0; unit <= highest; ++unit) {
        if (unit > 0) replay.apply(replay.nextUnit());
        if (unit >= lowest && file.records == replay.model && file.keys == modelKeys(replay)) {
            matched = replay;
            return unit;
        }
    }
    // At this point `replay` holds the model after `highest` units. Only file records that are
    // missing from it or differ are counted, not model records the file lacks.
    size_t differing = 0;
    for (const auto& [id, data] : file.records)
        differing += replay.model.count(id) && replay.model.at(id) == data ? 0 : 1;
    state = "file " + std::to_string(file.records.size()) + " records and " +
            std::to_string(file.keys.size()) + " keys, model after unit " +
            std::to_string(highest) + " " + std::to_string(replay.model.size()) + " records, " +
            std::to_string(differing) + " differing";
    return -1;
}

std::string crossCheckThroughCalls(const std::string& path, const Workload& w) {
    PositionBlock pb;
    int status = open(pb, path);
    if (status != 0) return "open gave " + std::to_string(status);
    std::vector<std::string> expected;
    for (const auto& [id, data] : w.model) expected.push_back(data);
    expected = sorted(expected);
    std::string problem;
    ReadResult stat = get(BTR_STAT, pb, -1, std::string(), 2251);
    uint32_t count = 0;
    if (stat.status == 0) std::memcpy(&count, stat.record.data() + 6, 4);
    std::vector<std::string> stepped = walk(pb, BTR_STEP_FIRST, BTR_STEP_NEXT, 0, status);
    if (stat.status != 0) {
        problem = "stat gave " + std::to_string(stat.status);
    } else if (count != stepped.size() ||
               stat.record[4] != static_cast<char>(modelKeys(w).size())) {
        problem = "stat counts differ from the step walk or the model's keys";
    } else if (status != 9 || sorted(stepped) != expected) {
        problem = "step walk differs from the model";
    }
    // Each check runs only while `problem` is empty, so the first problem found is the one
    // returned.
    for (int key : modelKeys(w)) {
        if (!problem.empty()) break;
        std::vector<std::string> got = walk(pb, BTR_GET_FIRST, BTR_GET_NEXT, key, status);
        for (size_t i = 1; i < got.size() && problem.empty(); ++i) {
            std::string before = orderBytes(key, got[i - 1]), after = orderBytes(key, got[i]);
            // Key 0 must strictly increase because ids are unique. Keys 1 and 5 allow duplicates,
            // so equal neighbours are accepted there.
            if (after < before || (key == 0 && after == before))
                problem = "key " + std::to_string(key) + " walk out of order";
        }
        if (problem.empty() && (status != 9 || sorted(got) != expected))
            problem = "key " + std::to_string(key) + " walk differs from the model";
    }
    // The workload's ids start at 100, so id 1 never collides with a record the writer made.
    std::string fresh = writerRecord(1, 1);
    if (problem.empty() && (status = insert(pb, fresh)) != 0)
        problem = "insert gave " + std::to_string(status);
    close(pb);
    return problem;
}

void sendWriterErrorsToFile(const std::string& path) {
    // O_TRUNC gives each file a fresh log. dup2 replaces descriptor 2, so later writes to stderr,
    // including runWriter's status line, land in the file. If open fails, stderr is left as it
    // was.
    int fd = ::open((path + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) dup2(fd, 2);
}

std::string writerErrors(const std::string& path) {
    // A missing file reads as an empty string.
    std::ifstream in(path + ".stderr");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kvx::enginetest
