// The benchmark's anchor: the same work done directly with SQLite on the record
// manager's schema in the fastest correct way: prepared statements, reads inside
// one read transaction, stepping where the access is sequential, each write its
// own transaction in WAL mode with synchronous=NORMAL.
#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

#include "bench/engine/BenchWorkload.h"

namespace kvx::bench {

namespace {

const char* const kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE btr_file (id INTEGER PRIMARY KEY CHECK (id = 1), record_length INTEGER NOT NULL,"
    " page_size INTEGER NOT NULL, file_flags INTEGER NOT NULL, version_byte INTEGER NOT NULL,"
    " record_count INTEGER NOT NULL, next_position INTEGER NOT NULL, spec_generation INTEGER NOT "
    "NULL,"
    " owner_hash TEXT, owner_mode INTEGER, engine_version TEXT NOT NULL) STRICT;"
    "CREATE TABLE btr_key (key_number INTEGER PRIMARY KEY, index_id INTEGER NOT NULL UNIQUE,"
    " entry_count INTEGER NOT NULL, distinct_count INTEGER NOT NULL, next_dup INTEGER NOT NULL,"
    " autoinc_high INTEGER) STRICT;"
    "CREATE TABLE btr_segment (key_number INTEGER NOT NULL, segment_no INTEGER NOT NULL,"
    " position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER NOT NULL, key_type INTEGER "
    "NOT NULL,"
    " null_value INTEGER NOT NULL, acs_number INTEGER NOT NULL, PRIMARY KEY (key_number, "
    "segment_no))"
    " STRICT, WITHOUT ROWID;"
    "CREATE TABLE btr_record (pos INTEGER PRIMARY KEY, ver INTEGER NOT NULL, data BLOB NOT NULL) "
    "STRICT;"
    "CREATE TABLE btr_index_1 (k BLOB NOT NULL, dup INTEGER NOT NULL, pos INTEGER NOT NULL,"
    " PRIMARY KEY (k, dup)) STRICT, WITHOUT ROWID;"
    "CREATE UNIQUE INDEX btr_index_1_pos ON btr_index_1(pos);"
    "CREATE TABLE btr_index_2 (k BLOB NOT NULL, dup INTEGER NOT NULL, pos INTEGER NOT NULL,"
    " PRIMARY KEY (k, dup)) STRICT, WITHOUT ROWID;"
    "CREATE UNIQUE INDEX btr_index_2_pos ON btr_index_2(pos);"
    "INSERT INTO btr_file VALUES (1, 100, 4096, 0, 96, 0, 1, 0, NULL, NULL, 'anchor');"
    "INSERT INTO btr_key VALUES (0, 1, 0, 0, 1, NULL), (1, 2, 0, 0, 1, NULL);"
    "INSERT INTO btr_segment VALUES (0, 0, 1, 4, 256, 1, 0, 0), (1, 0, 5, 20, 257, 0, 0, 0);";

// The destructor finalizes every prepared statement before closing the connection, because
// sqlite3_close refuses to close while statements remain unfinalized.
class Anchor {
  public:
    ~Anchor() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        if (db_) sqlite3_close(db_);
    }

    bool open(const std::string& path) {
        // Only the main database file is deleted here; the caller removes the side files.
        std::remove(path.c_str());
        return sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
               sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // A statement that fails to prepare yields nullptr and is not kept in statements_. A kept one
    // is finalized by the destructor.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return nullptr;
        statements_.push_back(s);
        return s;
    }

    // Steps once, then resets so the statement can be reused. Bindings survive the reset, and a
    // ROW result counts as success, so single-row lookups run through exec() fetch only their
    // first row.
    bool exec(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    const char* error() const { return sqlite3_errmsg(db_); }

  private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Copies a row's blob out, as a caller of the record manager receives it.
size_t copyBlob(sqlite3_stmt* s, int column, uint8_t* out) {
    // out must hold the whole blob. The return value is the number of bytes copied.
    size_t n = static_cast<size_t>(sqlite3_column_bytes(s, column));
    std::memcpy(out, sqlite3_column_blob(s, column), n);
    return n;
}

}  // namespace

Figures runSqliteAnchor(const Workload& w, const std::string& path) {
    Figures f;
    Anchor a;
    // The message comes from sqlite3_errmsg, that is, the connection's most recent error.
    auto fail = [&f, &a](const char* what) {
        f.ok = false;
        f.failure = std::string(what) + ": " + a.error();
        return f;
    };
    if (!a.open(path)) return fail("schema");
    sqlite3_stmt* begin = a.prepare("BEGIN");
    sqlite3_stmt* beginWrite = a.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = a.prepare("COMMIT");
    sqlite3_stmt* insertRecord =
        a.prepare("INSERT INTO btr_record (pos, ver, data) VALUES (?, 1, ?)");
    sqlite3_stmt* insertIndex0 =
        a.prepare("INSERT INTO btr_index_1 (k, dup, pos) VALUES (?, 0, ?)");
    sqlite3_stmt* insertIndex1 =
        a.prepare("INSERT INTO btr_index_2 (k, dup, pos) VALUES (?, ?, ?)");
    sqlite3_stmt* walk0 = a.prepare(
        "SELECT r.data, i.k FROM btr_index_1 i JOIN btr_record r ON r.pos = i.pos ORDER BY i.k, "
        "i.dup");
    sqlite3_stmt* walk1 = a.prepare(
        "SELECT r.data, i.k FROM btr_index_2 i JOIN btr_record r ON r.pos = i.pos ORDER BY i.k, "
        "i.dup");
    sqlite3_stmt* step = a.prepare("SELECT data FROM btr_record ORDER BY pos");
    sqlite3_stmt* equal = a.prepare(
        "SELECT r.data, i.k FROM btr_index_1 i JOIN btr_record r ON r.pos = i.pos WHERE i.k = ? "
        "ORDER BY i.dup LIMIT 1");
    sqlite3_stmt* direct = a.prepare("SELECT data FROM btr_record WHERE pos = ?");
    sqlite3_stmt* update = a.prepare("UPDATE btr_record SET data = ?, ver = ver + 1 WHERE pos = ?");
    sqlite3_stmt* deleteRecord = a.prepare("DELETE FROM btr_record WHERE pos = ?");
    sqlite3_stmt* deleteIndex0 = a.prepare("DELETE FROM btr_index_1 WHERE pos = ?");
    sqlite3_stmt* deleteIndex1 = a.prepare("DELETE FROM btr_index_2 WHERE pos = ?");
    sqlite3_stmt* statFile = a.prepare(
        "SELECT record_length, page_size, file_flags, version_byte, record_count FROM btr_file");
    sqlite3_stmt* statKeys =
        a.prepare("SELECT key_number, distinct_count FROM btr_key ORDER BY key_number");
    sqlite3_stmt* statSegments = a.prepare(
        "SELECT position, length, flags, key_type, null_value, acs_number FROM btr_segment "
        "ORDER BY key_number, segment_no");
    sqlite3_stmt* present = a.prepare("SELECT 1 FROM btr_index_1 WHERE k = ? LIMIT 1");
    sqlite3_stmt* firstKey = a.prepare("SELECT k FROM btr_index_1 ORDER BY k, dup LIMIT 1");
    sqlite3_stmt* lastKey =
        a.prepare("SELECT k FROM btr_index_1 ORDER BY k DESC, dup DESC LIMIT 1");
    if (!lastKey) return fail("prepare");

    uint8_t record[kRecordLength];
    // The row's data is copied to the start of out and its key right after it, at offset
    // kRecordLength, much as the record manager fills a data buffer and a key buffer.
    uint8_t out[65535];
    // Counts rows per name so that duplicates get dup 1, 2, and so on. With 1,000,000 records
    // there are 100,000 names, so ids 5 and 100005 share one name and get dup 1 and dup 2.
    std::unordered_map<std::string, int64_t> nextDup;
    // pos = i + 1 matches the record manager's 1-based insertion numbers used by the direct,
    // update and delete samples. SQLITE_STATIC is usable because record, id and name outlive the
    // three exec calls inside this lambda.
    auto insertOne = [&](size_t i) {
        makeRecord(w.ids[i], w.records, record);
        int64_t pos = static_cast<int64_t>(i + 1);
        std::string name(reinterpret_cast<char*>(record + kNameOffset), kNameLength);
        std::string id = idKey(w.ids[i]);
        sqlite3_bind_int64(insertRecord, 1, pos);
        sqlite3_bind_blob(insertRecord, 2, record, kRecordLength, SQLITE_STATIC);
        sqlite3_bind_blob(insertIndex0, 1, id.data(), 4, SQLITE_STATIC);
        sqlite3_bind_int64(insertIndex0, 2, pos);
        sqlite3_bind_blob(insertIndex1, 1, name.data(), kNameLength, SQLITE_STATIC);
        sqlite3_bind_int64(insertIndex1, 2, ++nextDup[name]);
        sqlite3_bind_int64(insertIndex1, 3, pos);
        return a.exec(insertRecord) && a.exec(insertIndex0) && a.exec(insertIndex1);
    };
    Stopwatch bulk;
    bulk.start();
    for (size_t i = 0; i < w.bulkRecords; ++i) {
        // BEGIN IMMEDIATE takes the write lock when the transaction opens rather than at its first
        // write.
        if (i % kBatch == 0 && !a.exec(beginWrite)) return fail("begin");
        if (!insertOne(i)) return fail("insert");
        if (((i + 1) % kBatch == 0 || i + 1 == w.bulkRecords) && !a.exec(commit))
            return fail("commit");
    }
    bulk.stop();
    f.microsPerOp[kBulkInsert] =
        bulk.micros() / static_cast<double>(std::max<size_t>(1, w.bulkRecords));
    Stopwatch single;
    single.start();
    for (size_t i = w.bulkRecords; i < w.records; ++i) {
        // Each insert is its own transaction, matching one commit per call on the record manager
        // side.
        if (!a.exec(beginWrite) || !insertOne(i) || !a.exec(commit)) return fail("insert");
    }
    single.stop();
    f.microsPerOp[kInsert] = single.micros() / static_cast<double>(w.records - w.bulkRecords);

    // The whole loop runs inside one deferred read transaction, so its BEGIN and COMMIT costs are
    // spread over count operations.
    auto timedRead = [&](Operation op, size_t count, auto body) {
        Stopwatch t;
        t.start();
        a.exec(begin);
        body();
        a.exec(commit);
        t.stop();
        f.microsPerOp[op] = t.micros() / static_cast<double>(count ? count : 1);
    };
    // keyColumn -1 skips the key copy, as for plain stepping. The returned count is not used by
    // the callers here.
    auto walk = [&](sqlite3_stmt* s, int keyColumn) {
        size_t n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            copyBlob(s, 0, out);
            if (keyColumn >= 0) copyBlob(s, keyColumn, out + kRecordLength);
            ++n;
        }
        sqlite3_reset(s);
        return n;
    };
    timedRead(kWalkKey0, w.records, [&] { walk(walk0, 1); });
    timedRead(kWalkKey1, w.records, [&] { walk(walk1, 1); });
    timedRead(kStep, w.records, [&] { walk(step, -1); });
    // The ids are unique, so WHERE k = ? ORDER BY dup LIMIT 1 yields at most one row.
    timedRead(kGetEqual, w.equalSample.size(), [&] {
        for (int32_t id : w.equalSample) {
            std::string k = idKey(id);
            sqlite3_bind_blob(equal, 1, k.data(), 4, SQLITE_STATIC);
            if (sqlite3_step(equal) == SQLITE_ROW) {
                copyBlob(equal, 0, out);
                copyBlob(equal, 1, out + kRecordLength);
            }
            sqlite3_reset(equal);
        }
    });
    timedRead(kGetDirect, w.directSample.size(), [&] {
        for (uint32_t pos : w.directSample) {
            sqlite3_bind_int64(direct, 1, pos);
            if (sqlite3_step(direct) == SQLITE_ROW) copyBlob(direct, 0, out);
            sqlite3_reset(direct);
        }
    });

    Stopwatch updates;
    for (uint32_t pos : w.updateSample) {
        // Positions are 1-based, so position pos holds ids[pos - 1]. The record is rebuilt and its
        // last byte bumped before the timer starts, mirroring the record manager side. The UPDATE
        // runs in autocommit, so each one is its own transaction.
        makeRecord(w.ids[pos - 1], w.records, record);
        record[kRecordLength - 1] = static_cast<uint8_t>(record[kRecordLength - 1] + 1);
        updates.start();
        sqlite3_bind_blob(update, 1, record, kRecordLength, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, pos);
        bool ok = a.exec(update);
        updates.stop();
        if (!ok) return fail("update");
    }
    f.microsPerOp[kUpdate] = updates.micros() / static_cast<double>(w.updateSample.size());

    // One Stat is counted as three queries, one each for the file row, the key rows and the
    // segment rows.
    timedRead(kStat, w.statCalls, [&] {
        for (size_t i = 0; i < w.statCalls; ++i) {
            walk(statFile, -1);
            walk(statKeys, -1);
            walk(statSegments, -1);
        }
    });
    // One Find Percentage is counted as three single-row lookups: whether the key exists, the
    // first key and the last key.
    timedRead(kFindPercentage, w.percentSample.size(), [&] {
        for (int32_t id : w.percentSample) {
            std::string k = idKey(id);
            sqlite3_bind_blob(present, 1, k.data(), 4, SQLITE_STATIC);
            a.exec(present);
            a.exec(firstKey);
            a.exec(lastKey);
        }
    });

    Stopwatch deletes;
    for (uint32_t pos : w.deleteSample) {
        // Binding falls inside the timed span. Each delete removes the record and both index
        // entries by pos in one IMMEDIATE transaction.
        deletes.start();
        sqlite3_bind_int64(deleteRecord, 1, pos);
        sqlite3_bind_int64(deleteIndex0, 1, pos);
        sqlite3_bind_int64(deleteIndex1, 1, pos);
        bool ok = a.exec(beginWrite) && a.exec(deleteRecord) && a.exec(deleteIndex0) &&
                  a.exec(deleteIndex1) && a.exec(commit);
        deletes.stop();
        if (!ok) return fail("delete");
    }
    f.microsPerOp[kDelete] = deletes.micros() / static_cast<double>(w.deleteSample.size());
    return f;
}

}  // namespace kvx::bench
