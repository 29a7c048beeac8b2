// SqliteStorage: records, index entries and metadata of one data file kept in SQLite.
// Fixed statements are prepared on first use and kept for the connection's life;
// index statements are kept per index table until the key layout changes.
#include "engine/SqliteStorage.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/SqliteSchema.h"

namespace kvx::engine {

namespace {

// Written into btr_file.engine_version when a file is created.
constexpr const char* kEngineVersion = "kvx-btrcalls 1.0";
// A write waits at most 50 ms for the lock before reporting busy; a read waits up to a second.
// beginRead and beginWrite each set their own timeout.
constexpr int kWriteBusyMs = 50;
constexpr int kReadBusyMs = 1000;

// The FixedStmt value is the index into this array, so the order here is the numbering fixed()
// relies on. The count statement's inner LIMIT caps the work at the limit instead of counting
// every row.
const char* const kFixedSql[] = {
    "SELECT record_length, page_size, file_flags, version_byte, record_count, next_position, "
    "spec_generation, "
    "owner_hash, owner_mode FROM btr_file WHERE id = 1",
    "UPDATE btr_file SET record_count = ?1, next_position = ?2 WHERE id = 1",
    "UPDATE btr_key SET entry_count = ?1, distinct_count = ?2, next_dup = ?3, autoinc_high = ?4 "
    "WHERE key_number = ?5",
    "SELECT pos, ver, data FROM btr_record WHERE pos = ?1",
    "SELECT pos, ver, data FROM btr_record ORDER BY pos LIMIT 1",
    "SELECT pos, ver, data FROM btr_record ORDER BY pos DESC LIMIT 1",
    "SELECT pos, ver, data FROM btr_record WHERE pos > ?1 ORDER BY pos LIMIT 1",
    "SELECT pos, ver, data FROM btr_record WHERE pos < ?1 ORDER BY pos DESC LIMIT 1",
    "INSERT INTO btr_record (pos, ver, data) VALUES (?1, ?2, ?3)",
    "UPDATE btr_record SET ver = ?2, data = ?3 WHERE pos = ?1",
    "DELETE FROM btr_record WHERE pos = ?1",
    "SELECT count(*) FROM (SELECT 1 FROM btr_record WHERE pos < ?1 LIMIT ?2)",
    "SELECT key_number, entry_count, distinct_count, next_dup, autoinc_high FROM btr_key",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT call",
    "RELEASE call",
    "ROLLBACK TO call",
    "UPDATE btr_file SET id = 1 WHERE id = 0",  // changes nothing; takes the write lock
};

constexpr int kFirstJoinedSeek = 13;  // statement number of the first seek joined with its record

// Seeks 0 to 8 in order are: equal, greater, greater or equal, less, less or equal, first, last,
// next and previous. Cases 5 and 6 have no parameter, and 7 and 8 also take the duplicate number,
// as bindSeek expects. Descending seeks also order dup descending, so the last duplicate of the
// nearest lower key is found.
std::string seekSql(int seek, const std::string& head) {
    switch (seek) {
        case 0:
            return head + " WHERE i.k = ?1 ORDER BY i.k, i.dup LIMIT 1";
        case 1:
            return head + " WHERE i.k > ?1 ORDER BY i.k, i.dup LIMIT 1";
        case 2:
            return head + " WHERE i.k >= ?1 ORDER BY i.k, i.dup LIMIT 1";
        case 3:
            return head + " WHERE i.k < ?1 ORDER BY i.k DESC, i.dup DESC LIMIT 1";
        case 4:
            return head + " WHERE i.k <= ?1 ORDER BY i.k DESC, i.dup DESC LIMIT 1";
        case 5:
            return head + " ORDER BY i.k, i.dup LIMIT 1";
        case 6:
            return head + " ORDER BY i.k DESC, i.dup DESC LIMIT 1";
        case 7:
            // A row-value comparison. From ("A", 3) it returns ("A", 4) if that exists, and
            // otherwise the first entry of the next larger key.
            return head + " WHERE (i.k, i.dup) > (?1, ?2) ORDER BY i.k, i.dup LIMIT 1";
        default:
            return head + " WHERE (i.k, i.dup) < (?1, ?2) ORDER BY i.k DESC, i.dup DESC LIMIT 1";
    }
}

// The statement numbers are: 0 to 8 plain seeks, 9 lookup by position, 10 insert, 11 delete, 12
// count before, and 13 to 21 the same nine seeks joined with the record. For example, 15 is seek 2
// (greater or equal) with ver and data added.
std::string indexSql(int which, const std::string& t) {
    if (which < 9) return seekSql(which, "SELECT i.k, i.dup, i.pos FROM " + t + " AS i");
    if (which >= kFirstJoinedSeek) {
        return seekSql(which - kFirstJoinedSeek, "SELECT i.k, i.dup, i.pos, r.ver, r.data FROM " +
                                                     t +
                                                     " AS i JOIN btr_record AS r ON r.pos = i.pos");
    }
    switch (which) {
        case 9:
            return "SELECT k, dup, pos FROM " + t + " WHERE pos = ?1";
        case 10:
            return "INSERT INTO " + t + " (k, dup, pos) VALUES (?1, ?2, ?3)";
        case 11:
            // RETURNING lets deleteEntry read the removed entry from the same statement that
            // deletes it.
            return "DELETE FROM " + t + " WHERE pos = ?1 RETURNING k, dup, pos";
        default:
            // Counts entries with a smaller key, all duplicates included, capped at ?2 by the
            // inner LIMIT.
            return "SELECT count(*) FROM (SELECT 1 FROM " + t + " WHERE k < ?1 LIMIT ?2)";
    }
}

StoreResult mapCode(int rc) {
    // Connections are opened with extended result codes, so the low byte is taken first. For
    // example, SQLITE_BUSY_SNAPSHOT (517) becomes SQLITE_BUSY (5) and maps to busy.
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return StoreResult::ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreResult::busy;
        case SQLITE_FULL:
            return StoreResult::diskFull;
        case SQLITE_NOMEM:
            return StoreResult::noMemory;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StoreResult::corrupt;
        case SQLITE_CONSTRAINT:
            return StoreResult::constraint;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return StoreResult::permission;
        // Any other code, SQLITE_ERROR included, is reported as an I/O error.
        default:
            return StoreResult::ioError;
    }
}

// Resets a statement and clears its bindings when the scope ends.
class StmtUse {
  public:
    // Holds no ownership: the statement stays cached, only its state is reset.
    explicit StmtUse(sqlite3_stmt* st) : st_(st) {}
    // Resetting ends the statement's read, so the next use starts over. Clearing the bindings
    // drops the SQLITE_STATIC pointers into caller strings before those strings go away.
    ~StmtUse() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;

  private:
    sqlite3_stmt* st_;
};

void bindBlob(sqlite3_stmt* st, int i, const std::string& s) {
    // With SQLITE_STATIC, SQLite reads the caller's bytes in place, so the string must live until
    // StmtUse clears the binding. An empty string is bound as "" with length 0, giving a
    // zero-length blob rather than NULL, which the NOT NULL columns would refuse.
    sqlite3_bind_blob(st, i, s.empty() ? "" : s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
}

// For a statement that outlives the call: SQLite keeps its own copy.
void bindBlobCopy(sqlite3_stmt* st, int i, const std::string& s) {
    // Used by streams: their statement stays bound across calls, after the caller's key string may
    // have changed or been freed.
    sqlite3_bind_blob(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A blob column's bytes and size (null and 0 for an empty or NULL column). The
// column's value is fetched once and read with the value calls, which skip the
// statement checks that column_blob and column_bytes would each repeat. (The
// value is unprotected: fine, as a connection is only used under the call mutex.)
const void* blobColumn(sqlite3_stmt* st, int i, size_t& n) {
    sqlite3_value* v = sqlite3_column_value(st, i);
    const void* p = sqlite3_value_blob(v);
    // n is 0 whenever the pointer is null, which covers both a NULL column and an empty blob.
    n = p ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0;
    return p;
}

// Copies a blob column into an existing string, reusing its storage. Rows read
// in a scan mostly have the size of the previous one, so the resize is then
// free and the copy one memcpy (string::assign takes its general replace path,
// which costs more than the copy of a short record).
void assignBytes(const void* p, size_t n, std::string& out) {
    // When n equals the current size, resize changes nothing and only the memcpy does work.
    out.resize(n);
    if (n > 0) std::memcpy(out.data(), p, n);
}

void assignBlob(sqlite3_stmt* st, int i, std::string& out) {
    size_t n = 0;
    const void* p = blobColumn(st, i, n);
    assignBytes(p, n, out);
}

// Binds a seek's key (and duplicate number, for next / previous).
void bindSeek(sqlite3_stmt* st, Seek seek, const std::string& k, int64_t dup) {
    // first and last take no parameters; every other seek binds the key as ?1.
    if (seek != Seek::first && seek != Seek::last) bindBlob(st, 1, k);
    // Only next and previous compare (k, dup), so only they bind ?2.
    if (seek == Seek::next || seek == Seek::previous) sqlite3_bind_int64(st, 2, dup);
}

std::string columnBlob(sqlite3_stmt* st, int i) {
    size_t n = 0;
    const void* p = blobColumn(st, i, n);
    // Returns a fresh string, for values that are kept, such as ACS bodies.
    return p ? std::string(static_cast<const char*>(p), n) : std::string();
}

// SQLite as built by Debian reads names starting with "file:" as URIs even without
// SQLITE_OPEN_URI, so a caller's name could pick options or another file. Such a
// (relative) name is passed as "./file:...", which is the same file and no URI.
std::string plainName(const std::string& path) {
    // For example, "file:data?mode=ro" becomes "./file:data?mode=ro". Absolute paths and other
    // names are passed unchanged.
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

bool syncFullRequested() {
    // Only the exact value "full" counts. Any other value, or no variable at all, leaves the sync
    // mode to each beginWrite call.
    const char* v = std::getenv("BTRCALLS_SYNC");
    return v && std::strcmp(v, "full") == 0;
}

}  // namespace

int statusOf(StoreResult r) {
    switch (r) {
        case StoreResult::ok:
            return 0;
        case StoreResult::notFound:
            return 2;  // callers handle notFound themselves
        case StoreResult::busy:
            return 85;
        case StoreResult::diskFull:
            return 18;
        case StoreResult::noMemory:
            return 2001;
        case StoreResult::permission:
            return 94;
        // corrupt, constraint and ioError fall here and share the value used for notFound.
        default:
            return 2;
    }
}

// The environment is read once per connection; changing it later has no effect on an open
// connection.
SqliteStorage::SqliteStorage(sqlite3* db) : db_(db), syncAlwaysFull_(syncFullRequested()) {}

// The statements are finalized before the close, so the connection has nothing left open. An open
// transaction is rolled back explicitly rather than left to the close.
SqliteStorage::~SqliteStorage() {
    if (!db_) return;
    finalizeAll();
    if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

// After abandon the destructor returns at once: it neither finalizes statements nor closes the
// handle.
void SqliteStorage::abandon() {
    db_ = nullptr;
}

// Streams go first, then the fixed statements, then the index statements. Slots are set back to
// null so fixed() prepares them again on the next use.
void SqliteStorage::finalizeAll() {
    for (auto& [owner, stream] : streams_) {
        for (sqlite3_stmt* st : stream.st) sqlite3_finalize(st);
    }
    streams_.clear();
    for (auto& st : fixed_) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    // streams_ is already empty here, so forgetIndexStatements only releases the index sets.
    forgetIndexStatements();
}

// Needed whenever the key layout changes. The cached SQL names index tables by id, and the stream
// entry statements name them too, so both are dropped. Record stream statements survive.
void SqliteStorage::forgetIndexStatements() {
    for (auto& [id, set] : index_) {
        for (auto& st : set.stmt) sqlite3_finalize(st);
    }
    index_.clear();
    for (auto& [owner, stream] : streams_) forgetEntryStatements(stream);
}

// The message is kept before the code is mapped; createFile hands lastError_ back to its caller.
StoreResult SqliteStorage::fail(int rc) {
    const char* msg = sqlite3_errmsg(db_);
    lastError_ = msg ? msg : "";
    return mapCode(rc);
}

StoreResult SqliteStorage::exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? StoreResult::ok : fail(rc);
}

// Prepared on first use with the persistent hint, and kept until finalizeAll.
StoreResult SqliteStorage::fixed(FixedStmt which, sqlite3_stmt*& out) {
    if (!fixed_[which]) {
        int rc = sqlite3_prepare_v3(db_, kFixedSql[which], -1, SQLITE_PREPARE_PERSISTENT,
                                    &fixed_[which], nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }
    out = fixed_[which];
    return StoreResult::ok;
}

// index_[indexId] creates an empty set on first use. If preparing fails, for example because the
// table no longer exists, the slot stays null, so the next call tries again.
StoreResult SqliteStorage::indexStmt(int64_t indexId, IndexStmt which, sqlite3_stmt*& out) {
    IndexStatements& set = index_[indexId];
    if (!set.stmt[which]) {
        std::string sql = indexSql(which, indexTableName(indexId));
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                    &set.stmt[which], nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }
    out = set.stmt[which];
    return StoreResult::ok;
}

// SQLITE_DONE is also ok but with row false; callers use that to report notFound.
StoreResult SqliteStorage::stepOne(sqlite3_stmt* st, bool& row) {
    int rc = sqlite3_step(st);
    row = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return StoreResult::ok;
    return fail(rc);
}

// For rarely run statements such as schema writes: prepared, bound, stepped once and finalized,
// with nothing cached. Success means SQLITE_DONE.
template <typename Bind>
StoreResult SqliteStorage::runOnce(const char* sql, Bind bind) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    bind(st);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? StoreResult::ok : fail(rc);
}

// Cached counterpart of runOnce. StmtUse resets the statement however the call ends, and a step
// that returns a row counts as success.
template <typename Bind>
StoreResult SqliteStorage::runFixed(FixedStmt which, Bind bind) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(which, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bind(st);
    bool row = false;
    return stepOne(st, row);
}

// ---- opening and creating ----

bool SqliteStorage::mayBeOurs(const std::string& path) {
    // The 16-byte magic string at the start of every SQLite database file.
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    int fd = ::open(plainName(path).c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is not judged here; open() reports the real error.
    if (fd < 0) return true;
    char head[sizeof kHeader];
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n < 0) return true;
    // A short file fails the test. An empty file, for example, reads 0 bytes and is reported as
    // not ours, even though SQLite would treat it as a new database.
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kHeader, sizeof head) == 0;
}

// A foreign file sets notOurs and returns ok with out left empty. Real failures return an error.
// out is set only when the header values, the journal mode and the whole schema all check out.
StoreResult SqliteStorage::open(const std::string& path, std::unique_ptr<SqliteStorage>& out,
                                bool& notOurs) {
    notOurs = false;
    sqlite3* db = nullptr;
    // No CREATE flag, so a missing file fails. NOMUTEX leaves locking to the callers, and
    // EXRESCODE is why mapCode masks the low byte.
    int rc = sqlite3_open_v2(plainName(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    if (rc != SQLITE_OK) {
        StoreResult r = mapCode(rc);
        sqlite3_close_v2(db);
        // An open that fails with a code mapping to ok is still reported as an I/O error.
        return r == StoreResult::ok ? StoreResult::ioError : r;
    }
    // The store owns db from here on, so every early return below closes the connection through
    // its destructor.
    std::unique_ptr<SqliteStorage> store(new SqliteStorage(db));
    // Together these settings keep a file's schema from running code: defensive mode, untrusted
    // schema, and no triggers or views. They are set before anything is read from the file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_busy_timeout(db, kReadBusyMs);

    // Identity from the database header: not ours -> notOurs.
    sqlite3_stmt* st = nullptr;
    auto pragmaInt = [&](const char* sql, int64_t& value, std::string* text) -> int {
        int prc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (prc != SQLITE_OK) return prc;
        prc = sqlite3_step(st);
        if (prc == SQLITE_ROW) {
            value = sqlite3_column_int64(st, 0);
            if (text) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                *text = t ? reinterpret_cast<const char*>(t) : "";
            }
            prc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        st = nullptr;
        return prc;
    };
    int64_t appId = 0, userVersion = 0, unused = 0;
    std::string journal;
    rc = pragmaInt("PRAGMA application_id", appId, nullptr);
    if (rc == SQLITE_OK) rc = pragmaInt("PRAGMA user_version", userVersion, nullptr);
    // A file that is not a database shows up on this first read of its header. It is reported as
    // foreign, not as an error.
    if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
        notOurs = true;
        return StoreResult::ok;
    }
    if (rc != SQLITE_OK) return store->fail(rc);
    // For example, an ordinary SQLite database with application_id 0 is refused here.
    if (appId != kApplicationId || userVersion != kSchemaVersion) {
        notOurs = true;
        return StoreResult::ok;
    }
    rc = pragmaInt("PRAGMA journal_mode", unused, &journal);
    if (rc != SQLITE_OK) return store->fail(rc);
    // createFile always switches to WAL, so a file in any other journal mode was not made by it.
    if (journal != "wal") {
        notOurs = true;
        return StoreResult::ok;
    }
    // A negative cache_size counts KiB, so -16384 gives a 16 MiB page cache. beginWrite later
    // moves between NORMAL and FULL as needed.
    StoreResult r = store->exec(
        "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; PRAGMA trusted_schema=OFF; "
        "PRAGMA cache_size=-16384");
    if (r != StoreResult::ok) return r;
    // The schema is read inside a read transaction so it cannot change between the two queries of
    // schemaIsExpected. The rollback below ends that transaction whatever the result.
    r = store->beginRead();
    if (r != StoreResult::ok) return r;
    bool storeFailure = false;
    bool expected = schemaIsExpected(db, storeFailure);
    store->rollback();
    // A SQLite failure during the check is returned as an error, not taken as a foreign file.
    if (storeFailure) return store->fail(sqlite3_errcode(db));
    if (!expected) {
        notOurs = true;
        return StoreResult::ok;
    }
    out = std::move(store);
    return StoreResult::ok;
}

// The whole schema is written in one BEGIN IMMEDIATE transaction, so either everything is
// committed or nothing is. The file itself is still created even on failure.
StoreResult SqliteStorage::createFile(const std::string& path, const FileMeta& spec,
                                      std::string& error) {
    sqlite3* db = nullptr;
    // Page size and WAL are set before the first table exists, since page_size has effect only on
    // an empty database.
    int rc = sqlite3_open_v2(
        plainName(path).c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "open failed";
        sqlite3_close_v2(db);
        return mapCode(rc) == StoreResult::ok ? StoreResult::ioError : mapCode(rc);
    }
    StoreResult r;
    {
        // A temporary store, used only to reach exec, writeSchema and commit on this connection.
        SqliteStorage store(db);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        r = store.exec("PRAGMA page_size=4096; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        if (r == StoreResult::ok) {
            r = store.exec("BEGIN IMMEDIATE");
            if (r == StoreResult::ok) {
                // Set by hand because exec bypasses beginWrite; the cleanup below relies on it.
                store.inTransaction_ = true;
                char pragma[96];
                std::snprintf(pragma, sizeof pragma,
                              "PRAGMA application_id=%d; PRAGMA user_version=%d", kApplicationId,
                              kSchemaVersion);
                r = store.exec(pragma);
                if (r == StoreResult::ok) r = store.writeSchema(spec);
                if (r == StoreResult::ok) r = store.commit();
            }
        }
        // Copied before the cleanup, whose rollback can overwrite lastError_, so the first
        // failure's message is the one returned.
        error = store.lastError_;
        store.finalizeAll();
        // commit clears the flag on success, so this rollback runs only after a failure.
        if (store.inTransaction_) store.rollback();
        store.db_ = nullptr;  // closed below, after the statements are gone
    }
    // sqlite3_close (not close_v2) fails while statements remain, which is why finalizeAll ran
    // first.
    rc = sqlite3_close(db);
    // A close failure is reported only if everything before it succeeded.
    if (r == StoreResult::ok && rc != SQLITE_OK) r = mapCode(rc);
    return r;
}

// Used by createFile and by replaceContents, both inside a write transaction. The file row starts
// with 0 records, next position 1 and no owner. Then come the keys with their tables and segment
// rows, and last the ACS bodies.
StoreResult SqliteStorage::writeSchema(const FileMeta& spec) {
    for (const char* sql : fixedTableSql()) {
        StoreResult r = exec(sql);
        if (r != StoreResult::ok) return r;
    }
    StoreResult r = runOnce(
        "INSERT INTO btr_file (id, record_length, page_size, file_flags, version_byte, "
        "record_count, next_position, spec_generation, owner_hash, owner_mode, "
        "engine_version) VALUES (1, ?1, ?2, ?3, ?4, 0, 1, ?5, NULL, NULL, ?6)",
        [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 1, spec.recordLength);
            sqlite3_bind_int(st, 2, spec.pageSize);
            sqlite3_bind_int(st, 3, spec.fileFlags);
            sqlite3_bind_int(st, 4, spec.versionByte);
            sqlite3_bind_int64(st, 5, spec.specGeneration);
            // SQLITE_STATIC is enough here because kEngineVersion is a string literal.
            sqlite3_bind_text(st, 6, kEngineVersion, -1, SQLITE_STATIC);
        });
    if (r != StoreResult::ok) return r;
    for (const KeyDef& key : spec.keys) {
        r = createIndex(key);
        if (r != StoreResult::ok) return r;
    }
    for (const auto& [number, body] : spec.acsBodies) {
        r = writeAcs(number, body);
        if (r != StoreResult::ok) return r;
    }
    return StoreResult::ok;
}

// ---- transactions ----

StoreResult SqliteStorage::control(FixedStmt which) {
    // Runs a parameterless transaction statement through the cache.
    return runFixed(which, [](sqlite3_stmt*) {});
}

// A plain BEGIN is deferred, so no lock is taken until the first read.
StoreResult SqliteStorage::beginRead() {
    sqlite3_busy_timeout(db_, kReadBusyMs);
    StoreResult r = control(kBegin);
    if (r == StoreResult::ok) inTransaction_ = true;
    return r;
}

StoreResult SqliteStorage::beginWrite(bool fullSync) {
    bool full = fullSync || syncAlwaysFull_;
    if (full != fullSyncActive_) {
        StoreResult r = exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        if (r != StoreResult::ok) return r;
        fullSyncActive_ = full;
    }
    // With the 50 ms timeout, a BEGIN IMMEDIATE that cannot get the lock in time returns busy to
    // the caller.
    sqlite3_busy_timeout(db_, kWriteBusyMs);
    StoreResult r = control(kBeginImmediate);
    if (r == StoreResult::ok) inTransaction_ = true;
    return r;
}

// Turns an open read transaction into a write by running the no-op UPDATE. It returns busy when no
// transaction is open, or when a previous beginWrite(true) left FULL active on a connection whose
// default is NORMAL.
StoreResult SqliteStorage::upgradeToWrite() {
    // Only for plain writes: the commit must keep the connection's usual sync mode.
    if (!inTransaction() || fullSyncActive_ != syncAlwaysFull_) return StoreResult::busy;
    // Active streams are ended before the lock is claimed; they restart on their next call.
    resetStreams();
    // No waiting here: when another writer holds the lock the caller falls back to
    // BEGIN IMMEDIATE, which waits the write's 50 ms once.
    sqlite3_busy_timeout(db_, 0);
    return control(kClaimWriteLock);
}

// Streams are reset first so no statement is mid-step at COMMIT.
StoreResult SqliteStorage::commit() {
    resetStreams();
    StoreResult r = control(kCommit);
    // A failed COMMIT, such as busy, leaves the transaction open and the flag set. If SQLite has
    // already left the transaction, the flag is cleared anyway.
    if (r == StoreResult::ok || sqlite3_get_autocommit(db_)) inTransaction_ = false;
    return r;
}

void SqliteStorage::rollback() {
    resetStreams();
    // Runs only when SQLite still has a transaction. If the cached ROLLBACK fails, a direct
    // sqlite3_exec is tried.
    if (!sqlite3_get_autocommit(db_) && control(kRollback) != StoreResult::ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Cleared unconditionally, since the caller treats the transaction as over.
    inTransaction_ = false;
}

// Asks SQLite rather than inTransaction_, and returns false after abandon.
bool SqliteStorage::inTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}

// The savepoint named "call" nests inside the current transaction.
StoreResult SqliteStorage::savepoint() {
    return control(kSavepoint);
}
StoreResult SqliteStorage::releaseSavepoint() {
    return control(kRelease);
}
void SqliteStorage::rollbackToSavepoint() {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE is needed to
    // remove it. Both results are ignored.
    control(kRollbackTo);
    control(kRelease);
}

// ---- metadata ----

StoreResult SqliteStorage::readFileRow(FileMeta& meta) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(kFileRow, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bool row = false;
    r = stepOne(st, row);
    if (r != StoreResult::ok) return r;
    // The file row must exist; a file without it is treated as damaged.
    if (!row) return StoreResult::corrupt;
    meta.recordLength = sqlite3_column_int(st, 0);
    meta.pageSize = sqlite3_column_int(st, 1);
    meta.fileFlags = sqlite3_column_int(st, 2);
    meta.versionByte = sqlite3_column_int(st, 3);
    meta.recordCount = sqlite3_column_int64(st, 4);
    meta.nextPosition = sqlite3_column_int64(st, 5);
    meta.specGeneration = sqlite3_column_int64(st, 6);
    const unsigned char* hash = sqlite3_column_text(st, 7);
    // A NULL owner_hash becomes "", and a NULL owner_mode reads as 0.
    meta.ownerHash = hash ? reinterpret_cast<const char*>(hash) : "";
    meta.ownerMode = sqlite3_column_int(st, 8);
    // A record length outside 1 to 65535, or a next position below 1, cannot come from createFile
    // and is refused.
    if (meta.recordLength < 1 || meta.recordLength > 65535 || meta.nextPosition < 1)
        return StoreResult::corrupt;
    // Cached for recordSizeValid, so this must run before any record is read.
    recordLength_ = static_cast<size_t>(meta.recordLength);
    variableLength_ = meta.variableLength();
    return StoreResult::ok;
}

// Rebuilds the key, segment and ACS parts of meta from scratch, then checks every key's segments
// against the record length.
StoreResult SqliteStorage::readSchema(FileMeta& meta) {
    StoreResult r = readFileRow(meta);
    if (r != StoreResult::ok) return r;
    meta.keys.clear();
    meta.acs.clear();
    meta.acsBodies.clear();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(
        db_,
        "SELECT key_number, index_id, entry_count, distinct_count, next_dup, autoinc_high "
        "FROM btr_key ORDER BY key_number",
        -1, &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        KeyDef key;
        key.keyNumber = sqlite3_column_int(st, 0);
        key.indexId = sqlite3_column_int64(st, 1);
        key.entryCount = sqlite3_column_int64(st, 2);
        key.distinctCount = sqlite3_column_int64(st, 3);
        key.nextDup = sqlite3_column_int64(st, 4);
        key.hasAutoincHigh = sqlite3_column_type(st, 5) != SQLITE_NULL;
        key.autoincHigh = sqlite3_column_int64(st, 5);
        meta.keys.push_back(std::move(key));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);
    rc = sqlite3_prepare_v2(
        db_,
        "SELECT key_number, position, length, flags, key_type, null_value, acs_number "
        "FROM btr_segment ORDER BY key_number, segment_no",
        -1, &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Rows arrive ordered by key number and segment number, so each key's segments are
        // appended in their stored order.
        KeyDef* key = meta.findKey(sqlite3_column_int(st, 0));
        // A segment whose key number has no btr_key row is ignored.
        if (!key) continue;
        SegmentDef seg;
        seg.position = sqlite3_column_int(st, 1);
        seg.length = sqlite3_column_int(st, 2);
        seg.flags = sqlite3_column_int(st, 3);
        seg.keyType = sqlite3_column_int(st, 4);
        // The file stores one type, so the extended type is set to the same value.
        seg.extendedType = seg.keyType;
        seg.nullValue = sqlite3_column_int(st, 5);
        seg.acsNumber = sqlite3_column_int(st, 6);
        key->segments.push_back(seg);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);
    rc = sqlite3_prepare_v2(db_, "SELECT acs_number, body FROM btr_acs ORDER BY acs_number", -1,
                            &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int number = sqlite3_column_int(st, 0);
        std::string body = columnBlob(st, 1);
        // Only 265-byte bodies are used; a body of any other size is skipped, leaving that ACS
        // number unknown.
        if (body.size() != 265) continue;
        AcsTable table;
        // The table is the 256 bytes after the first 9 of the body; the whole body is also kept
        // for writing back.
        std::memcpy(table.data(), body.data() + 9, 256);
        meta.acs[number] = table;
        meta.acsBodies[number] = std::move(body);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);
    meta.countersFresh = true;
    // A key whose stored definition could make the encoder read past a record is
    // damage, not data: refuse the file rather than risk an overrun.
    for (const KeyDef& key : meta.keys) {
        if (key.segments.empty()) return StoreResult::corrupt;
        for (const SegmentDef& s : key.segments) {
            // Positions are 1-based. With record length 100, position 95 and length 10 end at byte
            // 104, so the file is refused.
            if (s.position < 1 || s.length < 1 || s.length > 255 ||
                s.position + s.length - 1 > meta.recordLength || !keyTypeIndexable(s.keyType) ||
                !keyTypeAcceptsLength(s.keyType, s.length)) {
                return StoreResult::corrupt;
            }
        }
    }
    return StoreResult::ok;
}

// Refreshes only the counters of keys already loaded by readSchema, using the cached statement. A
// key in meta with no row keeps its old values.
StoreResult SqliteStorage::readKeyCounters(FileMeta& meta) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(kKeyCounters, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        KeyDef* key = meta.findKey(sqlite3_column_int(st, 0));
        if (!key) return StoreResult::corrupt;  // layout changed without a generation bump
        key->entryCount = sqlite3_column_int64(st, 1);
        key->distinctCount = sqlite3_column_int64(st, 2);
        key->nextDup = sqlite3_column_int64(st, 3);
        key->hasAutoincHigh = sqlite3_column_type(st, 4) != SQLITE_NULL;
        key->autoincHigh = sqlite3_column_int64(st, 4);
    }
    if (rc != SQLITE_DONE) return fail(rc);
    meta.countersFresh = true;
    return StoreResult::ok;
}

// Uses the cached UPDATE. The file row has id 1, as written by writeSchema.
StoreResult SqliteStorage::writeFileCounters(const FileMeta& meta) {
    return runFixed(kUpdateFileCounters, [&](sqlite3_stmt* st) {
        sqlite3_bind_int64(st, 1, meta.recordCount);
        sqlite3_bind_int64(st, 2, meta.nextPosition);
    });
}

StoreResult SqliteStorage::writeKeyCounters(const KeyDef& key) {
    return runFixed(kUpdateKeyCounters, [&](sqlite3_stmt* st) {
        sqlite3_bind_int64(st, 1, key.entryCount);
        sqlite3_bind_int64(st, 2, key.distinctCount);
        sqlite3_bind_int64(st, 3, key.nextDup);
        // A key without an autoincrement high value stores NULL, which readSchema reads back as
        // hasAutoincHigh false.
        if (key.hasAutoincHigh)
            sqlite3_bind_int64(st, 4, key.autoincHigh);
        else
            sqlite3_bind_null(st, 4);
        sqlite3_bind_int(st, 5, key.keyNumber);
    });
}

// Reads the count of unused pages in the file; on a step without a row the count is 0.
StoreResult SqliteStorage::freePageCount(int64_t& pages) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA freelist_count", -1, &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(st);
    pages = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? StoreResult::ok : fail(rc);
}

// ---- records ----

// A stored record shorter than the fixed part (or longer, in a fixed-length file)
// is damage: it is reported, never handed to code that reads key fields from it.
bool SqliteStorage::recordSizeValid(size_t size) const {
    if (size < recordLength_) return false;
    // With record length 100, a fixed-length file accepts only 100-byte records, and a
    // variable-length file accepts 100 to 65535 bytes.
    return variableLength_ ? size <= 65535 : size == recordLength_;
}

// The bytes go straight into the caller's buffer when it has room. Otherwise they go into
// out.data, and direct->filled is left untouched, so callers must check filled.
StoreResult SqliteStorage::takeRecord(sqlite3_stmt* st, int column, StoredRecord& out,
                                      RecordBuffer* direct) {
    size_t n = 0;
    const void* p = blobColumn(st, column, n);
    if (!recordSizeValid(n)) return StoreResult::corrupt;
    if (direct && n <= direct->room) {
        std::memcpy(direct->bytes, p, n);
        direct->length = n;
        direct->filled = true;
        return StoreResult::ok;
    }
    // Reuses out.data's storage; see assignBytes.
    assignBytes(p, n, out.data);
    return StoreResult::ok;
}

// The statement's columns must be pos, ver, data in that order; a step with no row means notFound.
StoreResult SqliteStorage::readRecordRow(sqlite3_stmt* st, StoredRecord& out,
                                         RecordBuffer* direct) {
    bool row = false;
    StoreResult r = stepOne(st, row);
    if (r != StoreResult::ok) return r;
    if (!row) return StoreResult::notFound;
    out.pos = sqlite3_column_int64(st, 0);
    out.ver = sqlite3_column_int64(st, 1);
    return takeRecord(st, 2, out, direct);
}

StoreResult SqliteStorage::getRecord(int64_t pos, StoredRecord& out) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(kGetRecord, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, pos);
    return readRecordRow(st, out);
}

// first and last bind nothing; next and previous bind the starting position as ?1.
StoreResult SqliteStorage::stepRecord(Step step, int64_t from, StoredRecord& out) {
    FixedStmt which = step == Step::first  ? kStepFirst
                      : step == Step::last ? kStepLast
                      : step == Step::next ? kStepNext
                                           : kStepPrevious;
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(which, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    if (step == Step::next || step == Step::previous) sqlite3_bind_int64(st, 1, from);
    return readRecordRow(st, out);
}

// A position already present fails with constraint (primary key).
StoreResult SqliteStorage::insertRecord(const StoredRecord& rec) {
    return writeRecord(kInsertRecord, rec);
}

// Updating a missing position succeeds without changing anything.
StoreResult SqliteStorage::updateRecord(const StoredRecord& rec) {
    return writeRecord(kUpdateRecord, rec);
}

StoreResult SqliteStorage::writeRecord(FixedStmt which, const StoredRecord& rec) {
    return runFixed(which, [&](sqlite3_stmt* st) {
        sqlite3_bind_int64(st, 1, rec.pos);
        sqlite3_bind_int64(st, 2, rec.ver);
        // Bound SQLITE_STATIC: rec must stay alive until runFixed's StmtUse clears the binding.
        bindBlob(st, 3, rec.data);
    });
}

// Deleting a missing position also succeeds.
StoreResult SqliteStorage::deleteRecord(int64_t pos) {
    return runFixed(kDeleteRecord, [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, pos); });
}

// Counts stored positions below pos, stopping at limit. With positions 1, 2, 5, 9 and pos 6, limit
// 10 gives 3 and limit 2 gives 2.
StoreResult SqliteStorage::countRecordsBefore(int64_t pos, int64_t limit, int64_t& count) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = fixed(kCountRecordsBefore, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, pos);
    sqlite3_bind_int64(st, 2, limit);
    bool row = false;
    r = stepOne(st, row);
    // count(*) always returns a row, so row is false only after a failed step, and count is then
    // 0.
    count = row ? sqlite3_column_int64(st, 0) : 0;
    return r;
}

// ---- index entries ----

StoreResult SqliteStorage::seekEntry(int64_t indexId, Seek seek, const std::string& k, int64_t dup,
                                     IndexEntry& out) {
    IndexStmt which = static_cast<IndexStmt>(static_cast<int>(seek));  // same order as Seek
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, which, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bindSeek(st, seek, k, dup);
    return readEntryRow(st, out);
}

// Same as seekEntry, but the joined statement also returns the record's ver and data, saving a
// second lookup.
StoreResult SqliteStorage::seekEntryWithRecord(int64_t indexId, Seek seek, const std::string& k,
                                               int64_t dup, IndexEntry& out, StoredRecord& record) {
    static_assert(kJoinedSeeks == kFirstJoinedSeek, "statement numbers and SQL texts agree");
    // For example, Seek value 2 selects statement 15.
    auto which = static_cast<IndexStmt>(kJoinedSeeks + static_cast<int>(seek));
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, which, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bindSeek(st, seek, k, dup);
    r = readEntryRow(st, out);
    if (r != StoreResult::ok) return r;
    record.pos = out.pos;
    record.ver = sqlite3_column_int64(st, 3);
    // The record is size-checked like any other; a damaged one gives corrupt even though the entry
    // was found.
    return takeRecord(st, 4, record, nullptr);
}

// The unique pos index allows at most one entry per position in this index.
StoreResult SqliteStorage::entryForPosition(int64_t indexId, int64_t pos, IndexEntry& out) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, kByPosition, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, pos);
    return readEntryRow(st, out);
}

StoreResult SqliteStorage::readEntryRow(sqlite3_stmt* st, IndexEntry& out) {
    bool row = false;
    StoreResult r = stepOne(st, row);
    if (r != StoreResult::ok) return r;
    if (!row) return StoreResult::notFound;
    // Reuses out.k's storage, which is cheap during scans with keys of equal length.
    assignBlob(st, 0, out.k);
    out.dup = sqlite3_column_int64(st, 1);
    out.pos = sqlite3_column_int64(st, 2);
    return StoreResult::ok;
}

StoreResult SqliteStorage::insertEntry(int64_t indexId, const IndexEntry& entry) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, kInsertEntry, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bindBlob(st, 1, entry.k);
    sqlite3_bind_int64(st, 2, entry.dup);
    // A duplicate (k, dup), or a position already indexed, fails with constraint.
    sqlite3_bind_int64(st, 3, entry.pos);
    bool row = false;
    return stepOne(st, row);
}

// The first step yields the removed row through RETURNING; a later step finishes the DELETE. When
// the position has no entry, notFound is returned and nothing is deleted.
StoreResult SqliteStorage::deleteEntry(int64_t indexId, int64_t pos, IndexEntry& removed) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, kDeleteEntry, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, pos);
    r = readEntryRow(st, removed);
    if (r != StoreResult::ok) return r;
    bool row = false;
    return stepOne(st, row);  // runs the delete to its end
}

// Same capped count as countRecordsBefore, but over keys less than k.
StoreResult SqliteStorage::countEntriesBefore(int64_t indexId, const std::string& k, int64_t limit,
                                              int64_t& count) {
    sqlite3_stmt* st = nullptr;
    StoreResult r = indexStmt(indexId, kCountBefore, st);
    if (r != StoreResult::ok) return r;
    StmtUse use(st);
    bindBlob(st, 1, k);
    sqlite3_bind_int64(st, 2, limit);
    bool row = false;
    r = stepOne(st, row);
    count = row ? sqlite3_column_int64(st, 0) : 0;
    return r;
}

// ---- streams ----

std::string SqliteStorage::streamSql(int kind, int64_t indexId, bool duplicates) {
    switch (kind) {
        case kRecordsForward:
            // Record streams are open-ended scans, stepped one row per call for as long as the
            // caller keeps going in the same direction.
            return "SELECT pos, ver, data FROM btr_record WHERE pos > ?1 ORDER BY pos";
        case kRecordsBackward:
            return "SELECT pos, ver, data FROM btr_record WHERE pos < ?1 ORDER BY pos DESC";
        default:
            break;
    }
    // Columns k, pos, ver, data, then dup only where a key can have several
    // entries (elsewhere every dup is 0). Each scan's range is the seek's alone:
    // a (k, dup) row-value bound would be tested again on every row.
    std::string sql = std::string("SELECT i.k, i.pos, r.ver, r.data") +
                      (duplicates ? ", i.dup" : "") + " FROM " + indexTableName(indexId) +
                      " AS i JOIN btr_record AS r ON r.pos = i.pos WHERE ";
    // Same-key scans start strictly after the given dup. From ("A", 2) forward they return ("A",
    // 3), ("A", 4) and so on, until the key's entries run out.
    switch (kind) {
        case kSameKeyForward:
            return sql + "i.k = ?1 AND i.dup > ?2 ORDER BY i.dup";
        case kSameKeyBackward:
            return sql + "i.k = ?1 AND i.dup < ?2 ORDER BY i.dup DESC";
        case kLaterKeys:
            // Later keys start strictly after k, so they never repeat the key just scanned.
            return sql + "i.k > ?1 ORDER BY i.k, i.dup";
        default:
            return sql + "i.k < ?1 ORDER BY i.k DESC, i.dup DESC";
    }
}

// Only the entry kinds are finalized, since only their SQL names an index table. The record kinds
// are numbered below kSameKeyForward and survive.
void SqliteStorage::forgetEntryStatements(Stream& s) {
    for (int kind = kSameKeyForward; kind < kStreamKinds; ++kind) {
        sqlite3_finalize(s.st[kind]);
        s.st[kind] = nullptr;
    }
    // A stream left positioned on a finalized statement is marked inactive, so its next call
    // starts over.
    if (s.kind >= kSameKeyForward) s.active = false;
}

StoreResult SqliteStorage::startStream(Stream& s, int kind) {
    // Resetting releases the previous scan, so each owner has at most one statement mid-scan.
    if (s.active) sqlite3_reset(s.st[s.kind]);
    s.active = false;
    sqlite3_stmt*& st = s.st[kind];
    if (!st) {
        std::string sql = streamSql(kind, s.indexId, s.duplicates);
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            // Keeps the slot null after a failed prepare, so the next call prepares again. The
            // caller binds the parameters after this returns.
            st = nullptr;
            return fail(rc);
        }
    }
    s.kind = kind;
    s.active = true;
    return StoreResult::ok;
}

// The statement is reset but kept prepared for the next start.
void SqliteStorage::endStream(Stream& s) {
    sqlite3_reset(s.st[s.kind]);
    s.active = false;
}

// Continues the owner's open scan when the caller goes on from the position this stream returned
// last. For example, after returning 7, a forward call from 7 just steps again, while a call from
// 5 restarts with pos > 5. Each end or error ends the stream.
StoreResult SqliteStorage::streamRecord(int owner, bool forward, int64_t from, StoredRecord& out,
                                        RecordBuffer* direct) {
    // operator[] creates the owner's stream on its first call.
    Stream& s = streams_[owner];
    int kind = forward ? kRecordsForward : kRecordsBackward;
    if (!(s.active && s.kind == kind && s.lastPos == from)) {
        StoreResult r = startStream(s, kind);
        if (r != StoreResult::ok) return r;
        sqlite3_bind_int64(s.st[kind], 1, from);
    }
    StoreResult r = readRecordRow(s.st[kind], out, direct);
    if (r == StoreResult::ok) {
        s.lastPos = out.pos;
    } else {
        endStream(s);
    }
    return r;
}

// Continues an open index scan only when it is the same owner, the same index and the same
// direction, and from is exactly the last entry returned. Otherwise it rebinds from from.
StoreResult SqliteStorage::streamEntry(int owner, bool forward, int64_t indexId, bool duplicates,
                                       const IndexEntry& from, IndexEntry& entry,
                                       StoredRecord& record, RecordBuffer* direct) {
    Stream& s = streams_[owner];
    const int sameKey = forward ? kSameKeyForward : kSameKeyBackward;
    const int otherKeys = forward ? kLaterKeys : kEarlierKeys;
    StoreResult r = StoreResult::ok;
    if (!(s.active && (s.kind == sameKey || s.kind == otherKeys) && s.indexId == indexId &&
          s.lastDup == from.dup && s.lastK == from.k)) {
        // A different index or duplicates setting changes the SQL, so the old entry statements are
        // dropped.
        if (s.indexId != indexId || s.duplicates != duplicates) {
            forgetEntryStatements(s);
            s.indexId = indexId;
            s.duplicates = duplicates;
        }
        // The rest of the entries of from's key first (only a key with duplicates
        // has any), then those of the following keys.
        r = startStream(s, duplicates ? sameKey : otherKeys);
        if (r != StoreResult::ok) return r;
        // Bound as a copy because the statement stays bound across calls, while from.k belongs to
        // the caller.
        bindBlobCopy(s.st[s.kind], 1, from.k);
        // Without duplicates the statements have no ?2; every dup is 0 there.
        if (duplicates) sqlite3_bind_int64(s.st[s.kind], 2, from.dup);
    }
    bool row = false;
    r = stepOne(s.st[s.kind], row);
    // The key's remaining duplicates ran out, so the scan moves to the following keys. For
    // example, after ("A", 4), the last of "A", forward continues with the first entry of a key
    // greater than "A".
    if (r == StoreResult::ok && !row && s.kind == sameKey) {
        r = startStream(s, otherKeys);
        if (r != StoreResult::ok) return r;
        bindBlobCopy(s.st[otherKeys], 1, from.k);
        r = stepOne(s.st[otherKeys], row);
    }
    // No row in either scan means the index has no more entries in this direction.
    if (r == StoreResult::ok && !row) r = StoreResult::notFound;
    if (r != StoreResult::ok) {
        endStream(s);
        return r;
    }
    sqlite3_stmt* st = s.st[s.kind];
    assignBlob(st, 0, entry.k);
    entry.pos = sqlite3_column_int64(st, 1);
    // The dup column is present only in the duplicates form of the SQL.
    entry.dup = duplicates ? sqlite3_column_int64(st, 4) : 0;
    record.pos = entry.pos;
    record.ver = sqlite3_column_int64(st, 2);
    // A damaged record ends the stream, so the next call starts afresh.
    r = takeRecord(st, 3, record, direct);
    if (r != StoreResult::ok) {
        endStream(s);
        return r;
    }
    // Remembered so the next call can tell a plain continuation from a new start.
    s.lastK = entry.k;
    s.lastDup = entry.dup;
    return StoreResult::ok;
}

// Used before commit, rollback and lock upgrades so no scan stays open across them. The statements
// stay prepared, and each stream restarts on its next call.
void SqliteStorage::resetStreams() {
    for (auto& [owner, s] : streams_) {
        if (s.active) endStream(s);
    }
}

// Finalizes every statement of that owner and forgets the stream; an unknown owner is ignored.
void SqliteStorage::closeStream(int owner) {
    auto it = streams_.find(owner);
    if (it == streams_.end()) return;
    for (sqlite3_stmt* st : it->second.st) sqlite3_finalize(st);
    streams_.erase(it);
}

// ---- schema changes ----

StoreResult SqliteStorage::createIndex(const KeyDef& key) {
    StoreResult r = exec(indexTableSql(key.indexId).c_str());
    if (r == StoreResult::ok) r = exec(indexPositionSql(key.indexId).c_str());
    if (r != StoreResult::ok) return r;
    // Order: table, position index, then the btr_key row, then one btr_segment row per segment,
    // numbered from 0 in the order given.
    r = runOnce(
        "INSERT INTO btr_key (key_number, index_id, entry_count, distinct_count, next_dup, "
        "autoinc_high) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 1, key.keyNumber);
            sqlite3_bind_int64(st, 2, key.indexId);
            sqlite3_bind_int64(st, 3, key.entryCount);
            sqlite3_bind_int64(st, 4, key.distinctCount);
            sqlite3_bind_int64(st, 5, key.nextDup);
            if (key.hasAutoincHigh)
                sqlite3_bind_int64(st, 6, key.autoincHigh);
            else
                sqlite3_bind_null(st, 6);
        });
    if (r != StoreResult::ok) return r;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(
        db_,
        "INSERT INTO btr_segment (key_number, segment_no, position, length, flags, key_type, "
        "null_value, acs_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        -1, &st, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    int no = 0;
    for (const SegmentDef& s : key.segments) {
        sqlite3_bind_int(st, 1, key.keyNumber);
        sqlite3_bind_int(st, 2, no++);
        sqlite3_bind_int(st, 3, s.position);
        sqlite3_bind_int(st, 4, s.length);
        sqlite3_bind_int(st, 5, s.flags);
        sqlite3_bind_int(st, 6, s.keyType);
        sqlite3_bind_int(st, 7, s.nullValue);
        sqlite3_bind_int(st, 8, s.acsNumber);
        rc = sqlite3_step(st);
        // The statement is reset after each row so it can be bound and stepped again; the loop
        // stops at the first failing row.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) break;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? StoreResult::ok : fail(rc);
}

StoreResult SqliteStorage::dropIndex(const KeyDef& key, bool renumber) {
    // Cached statements of this index are finalized before its table is dropped, so none still
    // refers to it.
    auto it = index_.find(key.indexId);
    if (it != index_.end()) {
        for (auto& st : it->second.stmt) sqlite3_finalize(st);
        index_.erase(it);
    }
    // Dropping the table also drops its _pos index.
    std::string drop = "DROP TABLE " + indexTableName(key.indexId);
    StoreResult r = exec(drop.c_str());
    if (r != StoreResult::ok) return r;
    std::string n = std::to_string(key.keyNumber);
    std::string sql = "DELETE FROM btr_segment WHERE key_number = " + n +
                      "; DELETE FROM btr_key WHERE key_number = " + n + ";";
    // For example, dropping key 1 of keys 0 to 3: keys 2 and 3 become -1 and -2, then 1 and 2.
    // Segment rows move the same way.
    if (renumber) {
        // Through negative numbers, so no row ever collides with a not yet moved one.
        sql += "UPDATE btr_key SET key_number = -(key_number - 1) WHERE key_number > " + n +
               "; UPDATE btr_key SET key_number = -key_number WHERE key_number < 0;"
               "UPDATE btr_segment SET key_number = -(key_number - 1) WHERE key_number > " +
               n + "; UPDATE btr_segment SET key_number = -key_number WHERE key_number < 0;";
    }
    return exec(sql.c_str());
}

// INSERT OR REPLACE: writing an existing ACS number replaces its body.
StoreResult SqliteStorage::writeAcs(int acsNumber, const std::string& body) {
    return runOnce("INSERT OR REPLACE INTO btr_acs (acs_number, body) VALUES (?1, ?2)",
                   [&](sqlite3_stmt* st) {
                       sqlite3_bind_int(st, 1, acsNumber);
                       bindBlob(st, 2, body);
                   });
}

StoreResult SqliteStorage::setOwner(const std::string& hash, int mode) {
    return runOnce("UPDATE btr_file SET owner_hash = ?1, owner_mode = ?2 WHERE id = 1",
                   [&](sqlite3_stmt* st) {
                       // An empty hash clears the owner, setting both columns to NULL. readFileRow
                       // then reads them back as "" and 0.
                       if (hash.empty()) {
                           sqlite3_bind_null(st, 1);
                           sqlite3_bind_null(st, 2);
                       } else {
                           sqlite3_bind_text(st, 1, hash.c_str(), static_cast<int>(hash.size()),
                                             SQLITE_STATIC);
                           sqlite3_bind_int(st, 2, mode);
                       }
                   });
}

// Raises spec_generation by one in the file row.
StoreResult SqliteStorage::bumpGeneration() {
    return exec("UPDATE btr_file SET spec_generation = spec_generation + 1 WHERE id = 1");
}

// Drops every table in the file and writes a new schema from spec, inside the caller's
// transaction.
StoreResult SqliteStorage::replaceContents(const FileMeta& spec) {
    // Every cached statement is finalized first, since they name tables about to be dropped.
    finalizeAll();
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &st,
                                nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    // All names are collected before any DROP, so the schema is not changed while this query is
    // still reading it.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (t) tables.emplace_back(reinterpret_cast<const char*>(t));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);
    // Dropping each index table also removes its _pos index, so only tables need listing.
    for (const std::string& t : tables) {
        // Names come from our own validated schema; quoted all the same.
        std::string sql = "DROP TABLE \"" + t + "\"";
        StoreResult r = exec(sql.c_str());
        if (r != StoreResult::ok) return r;
    }
    return writeSchema(spec);
}

}  // namespace kvx::engine
