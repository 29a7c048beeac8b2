// Integrity check of a data file's storage, read-only with SQLite.
#include "tools/kvxutil/StorageCheck.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <map>

#include "tools/kvxutil/KeyEncoding.h"
#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

constexpr long long kApplicationId = 0x4C425443;  // "LBTC"
constexpr long long kSchemaVersion = 1;

// One row of btr_segment, as the encoder and the null test need it; position is 1-based within the
// record.
struct CheckedSegment {
    int position = 1;
    int length = 0;
    int flags = 0;
    int type = 0;
    int nullValue = 0;
    int acsNumber = 0;
};

// One row of btr_key plus what the check gathers for it: table is the name of the key's index
// table, entryByPosition is a prepared lookup of that table's entry by record position that is
// reused for every record, and highestValue is the largest auto-increment value seen in the
// records.
struct CheckedKey {
    long long keyNumber = 0;
    long long indexId = 0;
    long long entryCount = 0;
    long long distinctCount = 0;
    long long nextDup = 0;
    bool hasAutoincHigh = false;
    long long autoincHigh = 0;
    std::vector<CheckedSegment> segments;
    Estring table;
    sqlite3_stmt* entryByPosition = nullptr;
    long long highestValue = 0;
};

// Holds the open connection and everything loaded from it; run drives the checks in a fixed order,
// and every finding goes through problem into result_.
class Checker {
  public:
    Checker(CheckResult& result, size_t maxProblems) : result_(result), maxProblems_(maxProblems) {}
    // Finalizing a statement that was never prepared does nothing, and the handle is closed even
    // when opening failed, because SQLite can still allocate one.
    ~Checker() {
        for (CheckedKey& key : keys_) sqlite3_finalize(key.entryByPosition);
        if (db_) sqlite3_close(db_);
    }

    void run(const char* path) {
        if (sqlite3_open_v2(path, &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            problem(
                textf("cannot open the storage: %s", db_ ? sqlite3_errmsg(db_) : "out of memory"));
            return;
        }
        // Defensive mode is on and the file's schema is not trusted, so functions referenced from
        // that schema are limited while it is read.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        long long appId = 0, version = 0;
        if (!single("PRAGMA application_id", appId) || appId != kApplicationId) {
            problem("it is not a data file of this record manager (application id)");
            return;
        }
        // From here on the file counts as opened, even if later checks fail.
        result_.opened = true;
        if (!single("PRAGMA user_version", version) || version != kSchemaVersion)
            problem(textf("schema version %lld, expected %lld", version, kSchemaVersion));
        integrity();
        // Collating sequences must be loaded before the record pass because encodeKey looks them
        // up; if any of these three steps fails, the check ends, since the record pass depends on
        // all of them.
        if (!fileRow() || !loadCollatingSequences() || !loadKeys()) return;
        records();
        for (CheckedKey& key : keys_) indexTotals(key);
    }

  private:
    void problem(const Estring& text) {
        // Findings beyond maxProblems are dropped silently; the check itself carries on.
        if (result_.problems.size() < maxProblems_) result_.problems.push_back(text);
    }

    // Runs a statement and takes column 0 of its first row. Returns false when the statement
    // cannot be prepared or yields no row; value is then left unchanged, so callers that ignore
    // the result keep their initial 0.
    bool single(const char* sql, long long& value) {
        sqlite3_stmt* stmt = nullptr;
        bool ok = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
                  sqlite3_step(stmt) == SQLITE_ROW;
        if (ok) value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return ok;
    }

    void integrity() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
            problem(textf("integrity check cannot run: %s", sqlite3_errmsg(db_)));
            return;
        }
        // SQLite reports a healthy database as a single row "ok"; any other row becomes one
        // finding.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const char* line = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (line && std::strcmp(line, "ok") != 0) problem(textf("SQLite integrity: %s", line));
        }
        sqlite3_finalize(stmt);
    }

    bool fileRow() {
        long long rows = 0;
        if (!single("SELECT count(*) FROM btr_file", rows) || rows != 1) {
            problem("btr_file does not hold exactly one row");
            return false;
        }
        long long counted = 0, maxPos = 0;
        single("SELECT record_count FROM btr_file", recordCount_);
        single("SELECT next_position FROM btr_file", nextPosition_);
        single("SELECT count(*) FROM btr_record", counted);
        single("SELECT coalesce(max(pos), 0) FROM btr_record", maxPos);
        result_.records = counted;
        if (counted != recordCount_)
            problem(textf("record_count is %lld but btr_record holds %lld rows", recordCount_,
                          counted));
        // Positions must stay strictly below next_position: with next_position 10, the highest
        // allowed position is 9. An empty table gives maxPos 0.
        if (maxPos >= nextPosition_)
            problem(textf("position %lld is not below next_position %lld", maxPos, nextPosition_));
        long long nonPositive = 0;
        // Positions must fit in 1..4294967295, the range of an unsigned 32-bit number.
        single("SELECT count(*) FROM btr_record WHERE pos < 1 OR pos > 4294967295", nonPositive);
        if (nonPositive > 0)
            problem(textf("%lld records have positions outside 1..4294967295", nonPositive));
        return true;
    }

    bool loadKeys() {
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            "SELECT key_number, index_id, entry_count, distinct_count, next_dup, autoinc_high "
            "FROM btr_key ORDER BY key_number";
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            problem(textf("btr_key cannot be read: %s", sqlite3_errmsg(db_)));
            return false;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            CheckedKey key;
            key.keyNumber = sqlite3_column_int64(stmt, 0);
            // A key without an integer index_id is reported and left out, so it is not counted in
            // result_.keys and no record is checked against it.
            if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) {
                problem(textf("key %lld has no integer index_id", key.keyNumber));
                continue;
            }
            key.indexId = sqlite3_column_int64(stmt, 1);
            key.entryCount = sqlite3_column_int64(stmt, 2);
            key.distinctCount = sqlite3_column_int64(stmt, 3);
            key.nextDup = sqlite3_column_int64(stmt, 4);
            // A NULL autoinc_high means the key keeps no mark; the value read on the next line is
            // then ignored.
            key.hasAutoincHigh = sqlite3_column_type(stmt, 5) == SQLITE_INTEGER;
            key.autoincHigh = sqlite3_column_int64(stmt, 5);
            // The name is built from an integer only, so the file cannot steer the SQL.
            key.table = textf("btr_index_%lld", key.indexId);
            keys_.push_back(key);
        }
        sqlite3_finalize(stmt);
        result_.keys = static_cast<int>(keys_.size());
        // Segments and lookups are prepared only after the key query has been finalized; the first
        // key whose segments or index table cannot be read ends loading.
        for (CheckedKey& key : keys_) {
            if (!loadSegments(key)) return false;
            Estring lookup = textf("SELECT k FROM %s WHERE pos = ?", key.table.c_str());
            if (sqlite3_prepare_v2(db_, lookup, -1, &key.entryByPosition, nullptr) != SQLITE_OK) {
                problem(textf("key %lld: its index table %s cannot be read", key.keyNumber,
                              key.table.c_str()));
                return false;
            }
        }
        return true;
    }

    bool loadSegments(CheckedKey& key) {
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            "SELECT position, length, flags, key_type, null_value, acs_number FROM btr_segment "
            "WHERE key_number = ? ORDER BY segment_no";
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            problem(textf("btr_segment cannot be read: %s", sqlite3_errmsg(db_)));
            return false;
        }
        sqlite3_bind_int64(stmt, 1, key.keyNumber);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            CheckedSegment s;
            s.position = sqlite3_column_int(stmt, 0);
            s.length = sqlite3_column_int(stmt, 1);
            s.flags = sqlite3_column_int(stmt, 2);
            s.type = sqlite3_column_int(stmt, 3);
            s.nullValue = sqlite3_column_int(stmt, 4);
            s.acsNumber = sqlite3_column_int(stmt, 5);
            key.segments.push_back(s);
        }
        sqlite3_finalize(stmt);
        // A key without segments is reported but kept; keyIsNull then treats every record as null
        // for that key.
        if (key.segments.empty()) problem(textf("key %lld has no segments", key.keyNumber));
        return true;
    }

    bool loadCollatingSequences() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT acs_number, body FROM btr_acs", -1, &stmt, nullptr) !=
            SQLITE_OK) {
            problem(textf("btr_acs cannot be read: %s", sqlite3_errmsg(db_)));
            return false;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* body = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
            int length = sqlite3_column_bytes(stmt, 1);
            int number = sqlite3_column_int(stmt, 0);
            // Only blobs of exactly 265 bytes that start with 0xAC are accepted. Bytes 9 to 264
            // are stored as the 256-byte table, and a later row with the same number replaces an
            // earlier one.
            if (length != 265 || !body || body[0] != 0xAC) {
                problem(textf("collating sequence %d is not a 265-byte sequence", number));
                continue;
            }
            collatingTables_[number].assign(body + 9, body + 265);
        }
        sqlite3_finalize(stmt);
        return true;
    }

    // The key's encoding as the index must hold it; false when a segment lies
    // outside the record or names a missing collating sequence.
    bool encodeKey(const CheckedKey& key, const uint8_t* data, int length,
                   std::vector<uint8_t>& out) const {
        out.clear();
        for (const CheckedSegment& s : key.segments) {
            EncodedSegment e;
            e.position = s.position;
            e.length = s.length;
            e.flags = s.flags;
            e.type = s.type;
            // Segment flag 0x20 makes the segment use the collating table named by its ACS number.
            // If that table is missing, the key cannot be computed, so the entry is reported as
            // not holding its key.
            if (s.flags & 0x20) {
                auto table = collatingTables_.find(s.acsNumber);
                if (table == collatingTables_.end()) return false;
                e.collatingTable = table->second.data();
            }
            if (!encodeSegment(e, data, static_cast<size_t>(length), out)) return false;
        }
        return true;
    }

    // Null rules: a segment is null when all its bytes equal its null value;
    // flag 0x08 leaves a record out when all segments are null, 0x200 when any is.
    static bool keyIsNull(const CheckedKey& key, const uint8_t* data, int length) {
        // Only the first segment's flags decide the rule. Take a record with two segments, one of
        // them null: with flag 0x08 its key is not null, but with 0x200 its key is null and gets
        // no entry.
        if (key.segments.empty()) return true;
        int flags = key.segments[0].flags;
        if ((flags & (0x08 | 0x200)) == 0) return false;
        int nullSegments = 0;
        for (const CheckedSegment& s : key.segments) {
            bool isNull = true;
            for (int i = 0; i < s.length && isNull; ++i) {
                int at = s.position - 1 + i;
                // A byte that falls outside the record makes the segment not null.
                isNull = at >= 0 && at < length && data[at] == s.nullValue;
            }
            nullSegments += isNull ? 1 : 0;
        }
        if (flags & 0x200) return nullSegments > 0;
        return nullSegments == static_cast<int>(key.segments.size());
    }

    // Reads the bytes as a little-endian two's-complement number. For length 2 and bytes FE FF, v
    // is 0xFFFE; bit 15 is set, so the upper bits are filled with ones and the result is -2.
    // Length 8 needs no extension.
    static long long signedValue(const uint8_t* p, int length) {
        unsigned long long v = 0;
        for (int i = length - 1; i >= 0; --i) v = (v << 8) | p[i];
        if (length < 8 && (v >> (8 * length - 1)) & 1) v |= ~0ULL << (8 * length);
        return static_cast<long long>(v);
    }

    // One pass over the records: each record whose key is not null has exactly
    // one entry holding its encoded key, null ones none; auto-increment values
    // stay below the mark.
    void records() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT pos, data FROM btr_record ORDER BY pos", -1, &stmt,
                               nullptr) != SQLITE_OK) {
            problem(textf("btr_record cannot be read: %s", sqlite3_errmsg(db_)));
            return;
        }
        // Records are read once. For each record, every key's lookup is reset and rebound, so each
        // statement stays prepared across the whole pass.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            long long pos = sqlite3_column_int64(stmt, 0);
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
            int length = sqlite3_column_bytes(stmt, 1);
            for (CheckedKey& key : keys_) {
                sqlite3_reset(key.entryByPosition);
                sqlite3_bind_int64(key.entryByPosition, 1, pos);
                bool hasEntry = sqlite3_step(key.entryByPosition) == SQLITE_ROW;
                bool isNull = keyIsNull(key, data, length);
                // Equal flags mean a mismatch: either an entry exists for a null key, or no entry
                // exists for a key that is not null.
                if (hasEntry == isNull) {
                    problem(
                        textf("key %lld: record at position %lld has %d index entries, expected %d",
                              key.keyNumber, pos, hasEntry ? 1 : 0, isNull ? 0 : 1));
                } else if (hasEntry) {
                    // The stored blob is read before the lookup is reset for the next key, while
                    // SQLite still holds it.
                    const auto* stored =
                        static_cast<const uint8_t*>(sqlite3_column_blob(key.entryByPosition, 0));
                    int storedLength = sqlite3_column_bytes(key.entryByPosition, 0);
                    bool same = encodeKey(key, data, length, encoded_) &&
                                encoded_.size() == static_cast<size_t>(storedLength) &&
                                (storedLength == 0 ||
                                 std::memcmp(stored, encoded_.data(), encoded_.size()) == 0);
                    if (!same)
                        problem(
                            textf("key %lld: the index entry of the record at position %lld does "
                                  "not hold "
                                  "its key",
                                  key.keyNumber, pos));
                }
                // A key without segments gets a default segment of type 0, which skips the
                // auto-increment check.
                const CheckedSegment& first =
                    key.segments.empty() ? CheckedSegment() : key.segments[0];
                // The value is read only when the first segment is type 15, is 2, 4 or 8 bytes
                // long, and lies entirely inside the record.
                if (key.hasAutoincHigh && first.type == 15 &&
                    first.position - 1 + first.length <= length &&
                    (first.length == 2 || first.length == 4 || first.length == 8)) {
                    long long v = signedValue(data + first.position - 1, first.length);
                    if (v > key.highestValue) key.highestValue = v;
                }
            }
        }
        sqlite3_finalize(stmt);
    }

    void indexTotals(CheckedKey& key) {
        // Each total comes from a separate query on the key's index table; a failed query leaves
        // its total at 0.
        long long entries = 0, distinct = 0, maxDup = 0, orphans = 0, duplicates = 0;
        single(textf("SELECT count(*) FROM %s", key.table.c_str()), entries);
        single(textf("SELECT count(DISTINCT k) FROM %s", key.table.c_str()), distinct);
        single(textf("SELECT coalesce(max(dup), 0) FROM %s", key.table.c_str()), maxDup);
        // Orphans are entries whose position names no row of btr_record.
        single(textf("SELECT count(*) FROM %s WHERE pos NOT IN (SELECT pos FROM btr_record)",
                     key.table.c_str()),
               orphans);
        single(textf("SELECT count(*) FROM %s WHERE dup <> 0", key.table.c_str()), duplicates);
        if (entries != key.entryCount)
            problem(textf("key %lld: entry_count is %lld but the index holds %lld entries",
                          key.keyNumber, key.entryCount, entries));
        if (distinct != key.distinctCount)
            problem(textf("key %lld: distinct_count is %lld but the index holds %lld distinct keys",
                          key.keyNumber, key.distinctCount, distinct));
        // Duplicate numbers must stay below next_dup; this test applies only once some entry
        // carries a nonzero dup.
        if (maxDup > 0 && maxDup >= key.nextDup)
            problem(textf("key %lld: duplicate number %lld is not below next_dup %lld",
                          key.keyNumber, maxDup, key.nextDup));
        if (orphans > 0)
            problem(textf("key %lld: %lld entries name no record", key.keyNumber, orphans));
        // Flag 0x01 on the first segment lets the key hold duplicate entries, which are recognized
        // by a nonzero dup.
        bool allowsDuplicates = !key.segments.empty() && (key.segments[0].flags & 0x01) != 0;
        if (!allowsDuplicates && duplicates > 0)
            problem(textf("key %lld: %lld duplicate entries in a key without duplicates",
                          key.keyNumber, duplicates));
        // highestValue is filled in by the record pass, so this comparison relies on records
        // having run first.
        if (key.hasAutoincHigh && key.highestValue > key.autoincHigh)
            problem(textf("key %lld: auto-increment value %lld above the mark %lld", key.keyNumber,
                          key.highestValue, key.autoincHigh));
    }

    CheckResult& result_;
    size_t maxProblems_;
    sqlite3* db_ = nullptr;
    long long recordCount_ = 0;
    long long nextPosition_ = 0;
    std::vector<CheckedKey> keys_;
    std::map<int, std::vector<uint8_t>> collatingTables_;  // by ACS number, 256 bytes each
    std::vector<uint8_t> encoded_;                         // scratch for encodeKey
};

}  // namespace

// The Checker finalizes its statements and closes the connection when it goes out of scope; the
// result is filled in place through its reference.
CheckResult checkStorage(const char* path, size_t maxProblems) {
    CheckResult result;
    Checker checker(result, maxProblems);
    checker.run(path);
    return result;
}

}  // namespace kvx
