// InvariantChecker: the file's invariants checked with plain SQLite queries against
// the documented schema, and the encoder applied to the stored records.
#include "tests/engine/InvariantChecker.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/KeyCodec.h"

namespace kvx::enginetest {

namespace {

struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close_v2(db); }
};

// Runs one statement and collects every row as strings. With blobs set, BLOB columns keep their
// full byte length, so zero bytes survive; other columns go through the text form. A NULL column
// becomes an empty string. Returns false if prepare fails or stepping ends with anything but
// SQLITE_DONE.
bool query(sqlite3* db, const std::string& sql, std::vector<std::vector<std::string>>& rows,
           bool blobs = false) {
    rows.clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (blobs && sqlite3_column_type(st, i) == SQLITE_BLOB) {
                const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
                row.emplace_back(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
            } else {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Empty text, as from a NULL column, reads as 0; std::stoll throws on text that is not a number.
int64_t num(const std::string& s) {
    return s.empty() ? 0 : std::stoll(s);
}

}  // namespace

// Returns an empty string when every check passes, otherwise a short message naming the first
// failed check; later checks are not run.
std::string checkInvariants(const std::string& path) {
    Db d;
    if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "cannot open";
    std::vector<std::vector<std::string>> rows;
    // A healthy database answers integrity_check with a single row reading "ok".
    if (!query(d.db, "PRAGMA integrity_check", rows) || rows.empty() || rows[0][0] != "ok")
        return "integrity check";
    // The file header must be exactly one row; its counters are checked against the record and
    // index tables below.
    if (!query(d.db, "SELECT record_count, next_position, record_length FROM btr_file", rows) ||
        rows.size() != 1)
        return "btr_file";
    int64_t recordCount = num(rows[0][0]), nextPosition = num(rows[0][1]);
    int recordLength = static_cast<int>(num(rows[0][2]));
    std::vector<std::vector<std::string>> records;
    if (!query(d.db, "SELECT pos, data FROM btr_record ORDER BY pos", records, true))
        return "btr_record";
    if (static_cast<int64_t>(records.size()) != recordCount)
        return "record_count differs from rows";
    for (const auto& r : records) {
        // Valid record positions run from 1 up to but not including next_position.
        if (num(r[0]) >= nextPosition || num(r[0]) < 1) return "position beyond next_position";
        if (static_cast<int>(r[1].size()) < recordLength)
            return "record shorter than the fixed part";
    }
    // Keys, segments, collating sequences.
    engine::AcsMap acs;
    if (!query(d.db, "SELECT acs_number, body FROM btr_acs", rows, true)) return "btr_acs";
    for (const auto& r : rows) {
        engine::AcsTable t;
        // Takes the 256 bytes at offsets 9 through 264 of the stored body as the collating table
        // for that number.
        std::copy(r[1].begin() + 9, r[1].begin() + 265, t.begin());
        acs[static_cast<int>(num(r[0]))] = t;
    }
    std::vector<std::vector<std::string>> keys;
    if (!query(d.db,
               "SELECT key_number, index_id, entry_count, distinct_count, next_dup, autoinc_high "
               "FROM btr_key",
               keys)) {
        return "btr_key";
    }
    for (const auto& k : keys) {
        engine::KeyDef key;
        key.keyNumber = static_cast<int>(num(k[0]));
        key.indexId = num(k[1]);
        // Segments are read in segment_no order, which sets the order their parts appear in the
        // extracted key value.
        if (!query(
                d.db,
                "SELECT position, length, flags, key_type, null_value, acs_number FROM btr_segment "
                "WHERE key_number = " +
                    k[0] + " ORDER BY segment_no",
                rows)) {
            return "btr_segment";
        }
        for (const auto& s : rows) {
            engine::SegmentDef seg;
            seg.position = static_cast<int>(num(s[0]));
            seg.length = static_cast<int>(num(s[1]));
            seg.flags = static_cast<int>(num(s[2]));
            seg.keyType = static_cast<int>(num(s[3]));
            seg.nullValue = static_cast<int>(num(s[4]));
            seg.acsNumber = static_cast<int>(num(s[5]));
            key.segments.push_back(seg);
        }
        // Rebuilds, from the records alone, the index entries the key should hold: one (encoded
        // key, position) pair per record.
        std::multiset<std::pair<std::string, int64_t>> expected;  // (k, pos)
        std::set<std::string> distinct;
        int64_t highest = 0;
        for (const auto& r : records) {
            std::string value, encoded;
            engine::extractKeyValue(key, reinterpret_cast<const uint8_t*>(r[1].data()), value);
            if (key.isAutoIncrement()) {
                // Reads the value as little-endian and sign-extends values shorter than 8 bytes.
                // For bytes FF FF: v = 0xFFFF = 65535, bit 15 is set, so v becomes 65535 - 65536 =
                // -1.
                int64_t v = 0;
                for (int i = static_cast<int>(value.size()) - 1; i >= 0; --i)
                    v = (v << 8) | static_cast<uint8_t>(value[static_cast<size_t>(i)]);
                if (value.size() < 8 && (v >> (value.size() * 8 - 1)) & 1)
                    v -= int64_t{1} << (value.size() * 8);
                // This runs before the null test, so null-keyed records still count. Since highest
                // starts at 0, negative values never raise it.
                highest = std::max(highest, v);
            }
            // Records whose key is null get no index entry and are left out of both counts.
            if (engine::isNullKey(key, reinterpret_cast<const uint8_t*>(value.data()))) continue;
            engine::encodeKey(key, acs, reinterpret_cast<const uint8_t*>(value.data()), encoded);
            expected.emplace(encoded, num(r[0]));
            distinct.insert(encoded);
        }
        std::vector<std::vector<std::string>> entries;
        // Each key's entries live in a table named by its index_id.
        if (!query(d.db, "SELECT k, dup, pos FROM btr_index_" + k[1], entries, true))
            return "index table " + k[1];
        std::multiset<std::pair<std::string, int64_t>> actual;
        for (const auto& e : entries) {
            actual.emplace(e[0], num(e[2]));
            // Unique keys must store dup as 0. Keys that allow duplicates must keep dup below the
            // key's next_dup value.
            if (!key.allowsDuplicates() && num(e[1]) != 0) return "dup on a unique key";
            if (key.allowsDuplicates() && num(e[1]) >= num(k[4])) return "dup beyond next_dup";
        }
        // The multisets ignore dup and row order but count repeats, so a missing, extra or doubled
        // entry all fail here.
        if (actual != expected) return "index " + k[0] + " differs from the records";
        if (num(k[2]) != static_cast<int64_t>(expected.size())) return "entry_count of key " + k[0];
        if (num(k[3]) != static_cast<int64_t>(distinct.size()))
            return "distinct_count of key " + k[0];
        if (!key.allowsDuplicates() && distinct.size() != expected.size())
            return "duplicates in unique key";
        // autoinc_high may exceed the largest stored value but never fall below it.
        if (key.isAutoIncrement() && num(k[5]) < highest) return "autoinc_high below a value";
    }
    return "";
}

}  // namespace kvx::enginetest
