// Building the whole demo in one directory: the dictionary, the data files
// created from their dictionary definitions, their records, and the owner
// name of the protected file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/Estring.h"

namespace kvx::demo {

struct DemoOptions {
    Estring directory;
    int64_t size = 0;   // customers; orders are five times as many
    Estring ownerName;  // the payroll file's owner name (1-8 characters)
    int batchSize = 5000;
};

// Makes the demo in options.directory (which must exist), replacing the
// dictionary and data files of an earlier demo there; a supplier file left
// from trying its creation is removed, so that the program can offer to
// create it again. Reports progress and the result on out, errors on err.
// True when everything was written.
bool buildDemo(const DemoOptions& options, std::FILE* out, std::FILE* err);

// A fresh owner name of 8 letters and digits from the system's random source.
Estring randomOwnerName();

}  // namespace kvx::demo
