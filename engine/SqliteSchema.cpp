// SqliteSchema: the exact schema text of a data file, and its verification. The
// check compares the stored CREATE statements byte for byte with our own, so a file
// cannot bring views, triggers, generated columns or other code into the engine.
#include "engine/SqliteSchema.h"

#include <sqlite3.h>

#include <set>

namespace kvx::engine {

// The statements are compared byte for byte with sqlite_schema.sql in every opened file. Any
// change to their text, spacing included, makes existing files fail the check. Their order is also
// the order of the names[] array in schemaIsExpected, which pairs the two by position.
const std::vector<const char*>& fixedTableSql() {
    static const std::vector<const char*> statements = {
        "CREATE TABLE btr_file (id INTEGER PRIMARY KEY CHECK (id = 1), record_length INTEGER NOT "
        "NULL, "
        "page_size INTEGER NOT NULL, file_flags INTEGER NOT NULL, version_byte INTEGER NOT NULL, "
        "record_count INTEGER NOT NULL, next_position INTEGER NOT NULL, spec_generation INTEGER "
        "NOT NULL, "
        "owner_hash TEXT, owner_mode INTEGER, engine_version TEXT NOT NULL) STRICT",
        "CREATE TABLE btr_key (key_number INTEGER PRIMARY KEY, index_id INTEGER NOT NULL UNIQUE, "
        "entry_count INTEGER NOT NULL, distinct_count INTEGER NOT NULL, next_dup INTEGER NOT NULL, "
        "autoinc_high INTEGER) STRICT",
        "CREATE TABLE btr_segment (key_number INTEGER NOT NULL, segment_no INTEGER NOT NULL, "
        "position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER NOT NULL, key_type "
        "INTEGER NOT NULL, "
        "null_value INTEGER NOT NULL, acs_number INTEGER NOT NULL, PRIMARY KEY (key_number, "
        "segment_no)) "
        "STRICT, WITHOUT ROWID",
        "CREATE TABLE btr_acs (acs_number INTEGER PRIMARY KEY, body BLOB NOT NULL) STRICT",
        "CREATE TABLE btr_record (pos INTEGER PRIMARY KEY, ver INTEGER NOT NULL, data BLOB NOT "
        "NULL) STRICT",
    };
    return statements;
}

// For example, index id 7 gives "btr_index_7".
std::string indexTableName(int64_t indexId) {
    return "btr_index_" + std::to_string(indexId);
}

// The primary key (k, dup) keeps the entries ordered by key bytes, then by duplicate number.
// Because the table is WITHOUT ROWID, that key is the table's own ordering.
std::string indexTableSql(int64_t indexId) {
    return "CREATE TABLE " + indexTableName(indexId) +
           " (k BLOB NOT NULL, dup INTEGER NOT NULL, pos INTEGER NOT NULL, PRIMARY KEY (k, dup)) "
           "STRICT, "
           "WITHOUT ROWID";
}

// For id 7 this gives "CREATE UNIQUE INDEX btr_index_7_pos ON btr_index_7(pos)". An index
// therefore holds at most one entry per record position.
std::string indexPositionSql(int64_t indexId) {
    std::string t = indexTableName(indexId);
    return "CREATE UNIQUE INDEX " + t + "_pos ON " + t + "(pos)";
}

namespace {

struct SchemaRow {
    std::string type, name, table, sql;
    // columnText returns "" for both NULL and empty text, so this flag is the only way to tell a
    // NULL sql column (SQLite's automatic indexes) apart.
    bool sqlNull = false;
};

// The length comes from sqlite3_column_bytes, so the text is taken whole even if it holds a NUL
// byte.
std::string columnText(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
}

}  // namespace

// Works in two passes. First the five fixed tables must be present with their exact text, and only
// then is btr_key trusted for the list of index tables. Then every schema row, apart from SQLite's
// automatic indexes on the fixed tables, must match one expected (name, sql) pair.
bool schemaIsExpected(sqlite3* db, bool& storeFailure) {
    storeFailure = false;
    // Expected rows: name -> sql.
    std::set<std::string> fixedNames = {"btr_file", "btr_key", "btr_segment", "btr_acs",
                                        "btr_record"};
    std::vector<std::pair<std::string, std::string>> expected;  // (name, sql)
    const auto& fixed = fixedTableSql();
    const char* names[] = {"btr_file", "btr_key", "btr_segment", "btr_acs", "btr_record"};
    // names[] must list the tables in the same order as fixedTableSql(), because the two are
    // paired by index.
    for (size_t i = 0; i < fixed.size(); ++i) expected.emplace_back(names[i], fixed[i]);

    sqlite3_stmt* st = nullptr;
    // Index ids come from btr_key; the table must exist with the right shape first.
    std::vector<SchemaRow> rows;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &st,
                           nullptr) != SQLITE_OK) {
        storeFailure = true;
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SchemaRow r{columnText(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                    sqlite3_column_type(st, 3) == SQLITE_NULL};
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        storeFailure = true;
        return false;
    }
    // The fixed tables must be present with their exact text before btr_key is read.
    for (const auto& [name, sql] : expected) {
        bool found = false;
        for (const SchemaRow& r : rows)
            found = found || (r.type == "table" && r.name == name && r.sql == sql);
        // A missing or altered fixed table is a plain mismatch, not a store failure, so
        // storeFailure stays false.
        if (!found) return false;
    }
    if (sqlite3_prepare_v2(db, "SELECT index_id FROM btr_key", -1, &st, nullptr) != SQLITE_OK) {
        storeFailure = true;
        return false;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int64_t id = sqlite3_column_int64(st, 0);
        // Each btr_key row adds two expected rows: its table and its _pos index. With ids 1 and 2
        // the list grows from 5 to 9 entries.
        expected.emplace_back(indexTableName(id), indexTableSql(id));
        expected.emplace_back(indexTableName(id) + "_pos", indexPositionSql(id));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        storeFailure = true;
        return false;
    }
    size_t matched = 0;
    for (const SchemaRow& r : rows) {
        // The skip applies only to an automatic index whose sql is NULL and whose table is one of
        // the five fixed tables. An automatic index on any other table must match an expected row
        // like everything else.
        if (r.type == "index" && r.sqlNull && r.name.rfind("sqlite_autoindex_", 0) == 0 &&
            fixedNames.count(r.table) != 0) {
            continue;  // SQLite's own index for a UNIQUE constraint
        }
        bool ok = false;
        // Only name and sql are compared here; the type was already checked for the fixed tables
        // in the first pass.
        for (const auto& [name, sql] : expected) ok = ok || (r.name == name && r.sql == sql);
        if (!ok) return false;
        ++matched;
    }
    // Each counted row matched an expected entry, and schema names are unique, so equal counts
    // mean nothing expected is missing. With ids 1 and 2 but no btr_index_2_pos, matched is 8
    // against 9 and the file is refused.
    return matched == expected.size();
}

}  // namespace kvx::engine
