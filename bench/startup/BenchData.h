// Data for the start-up and browsing benchmarks: a dictionary of many files
// and a large numbered data file, made through the record manager in batches
// of one transaction each and kept between runs.
#pragma once

#include <string>

namespace kvx::bench {

// An environment variable as a positive count, or fallback.
long countFromEnvironment(const char* name, long fallback);

// The directory benchmark data is kept in (created when missing).
std::string dataDirectory();

// A dictionary directory whose file.ddf lists fileCount files with
// fieldsPerFile fields each (at most 32000 files and 32000 fields: the ids
// are 16-bit); made once per size and reused. Empty on failure.
std::string makeDictionary(long fileCount, int fieldsPerFile);

// The record layout of the large file: a 4-byte id (key 0) and 60 bytes of
// text. Made once per record count and reused. Empty on failure.
struct BigRecord {
    int id;
    char text[60];
};
std::string makeBigFile(long records);

}  // namespace kvx::bench
