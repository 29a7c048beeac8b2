// InvariantChecker: reads a data file read-only with SQLite, outside the engine, and
// checks the stored invariants: integrity, counters, positions, and that every index
// holds exactly the non-null encoded keys recomputed from the records.
#pragma once

#include <string>

namespace kvx::enginetest {

// Returns an empty string when every invariant holds, else the first violation.
std::string checkInvariants(const std::string& path);

}  // namespace kvx::enginetest
