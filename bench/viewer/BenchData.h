// The viewer benchmark's data: a dictionary describing one data file of N
// records (Id key 0, Name, Amount, Born, Filler), the data file written
// through the record manager, and the same records in a plain SQLite table
// for the anchor.
#pragma once

#include <string>
#include <vector>

namespace kvx::viewerbench {

constexpr const char* kFileName = "Bench";
constexpr short kFileId = 1;

// Where a benchmark's files live: directory/file.ddf ... and directory/bench.dat.
struct BenchPaths {
    std::string directory;
    std::string dataFile() const { return directory + "/bench.dat"; }
    std::string anchorFile() const { return directory + "/anchor.db"; }
};

// Makes the dictionary and the data file with count records; ids are a
// permutation of 1..count so that index order differs from physical order.
// Answers an empty text or what failed.
std::string createBenchFiles(const BenchPaths& paths, long count);

// The same records in SQLite: table t(id, name, amount, born, filler) in
// insertion order, with a unique index on id. Empty text or what failed.
std::string createAnchorTable(const BenchPaths& paths, long count);

// The file.ddf record of the data file (97 bytes), as the file list hands it over.
std::vector<unsigned char> benchFileRecord(const BenchPaths& paths);

// Removes the directory with everything in it.
void removeBenchFiles(const BenchPaths& paths);

}  // namespace kvx::viewerbench
