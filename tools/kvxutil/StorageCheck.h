// StorageCheck: the integrity check of `kvxutil check`. Opens a data file's SQLite
// storage read-only (never through the engine, never writing) and checks SQLite's
// own integrity and the record manager's invariants on its documented schema:
// identity, counters, positions, and that every index holds exactly one entry for
// each record whose key is not null, carrying that record's encoded key (computed
// here independently of the engine), and nothing else.
#pragma once

#include <vector>

#include "base/Estring.h"

namespace kvx {

struct CheckResult {
    bool opened = false;  // false: the file could not be read at all
    long long records = 0;
    int keys = 0;
    std::vector<Estring> problems;  // empty when every check passed
};

// Runs every check; at most maxProblems problems are listed.
CheckResult checkStorage(const char* path, size_t maxProblems = 50);

}  // namespace kvx
