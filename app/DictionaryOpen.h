// The run's data dictionary: the three process-wide dictionary files and
// openDictionary, which finds them through DDFPATH or the -d value and asks
// the user for a directory until they open or the user gives up.
#pragma once

#include "base/Estring.h"
#include "btrieve/BtrieveFile.h"

namespace kvx {

// Constructed closed before main runs, destroyed (closed) after it returns.
// Once openDictionary succeeds they stay open for the whole run.
extern BtrieveFile fileDdf;
extern BtrieveFile fieldDdf;
extern BtrieveFile indexDdf;

// The search path used when DDFPATH is empty or unset.
constexpr const char* kDefaultDictionaryPath = ".;ddf;../ddf;../../ddf";

// Searches dir (a directory or a ';'/':' list; DDFPATH or the default list
// when empty) for file.ddf and opens file.ddf, field.ddf and index.ddf of the
// directory found. When that fails, shows "Error opening dictionary files"
// with the status and lets the user type a directory; Escape gives up.
// True when all three are open; they are then registered as the
// dictionary files of the run (dictionary/DictionaryFiles.h).
bool openDictionary(Estring dir);

// The directory the dictionary was opened from (absolute, ending in '/'),
// against which relative data file locations are also resolved. Empty before
// openDictionary succeeds.
const Estring& dictionaryDirectory();

}  // namespace kvx
