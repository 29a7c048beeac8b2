// SqliteSchema: the SQL text of a data file's schema, and the check at Open that a
// file holds exactly that schema (so a foreign or hostile file is refused, status 30).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace kvx::engine {

constexpr int kApplicationId = 0x4C425443;  // "LBTC"
constexpr int kSchemaVersion = 1;

// The fixed tables, in creation order.
const std::vector<const char*>& fixedTableSql();
// The table and position index of one index.
std::string indexTableName(int64_t indexId);
std::string indexTableSql(int64_t indexId);
std::string indexPositionSql(int64_t indexId);

// True when sqlite_schema holds exactly the fixed tables, one table and position
// index per btr_key row, and SQLite's own automatic indexes; nothing else.
// Must run inside a read transaction. storeFailure is set when SQLite itself failed.
bool schemaIsExpected(sqlite3* db, bool& storeFailure);

}  // namespace kvx::engine
