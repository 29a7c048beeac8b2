// The program's command line: "-d dir" (or "/d dir") names the dictionary
// directory or search path; any other argument names the data file to open.
#pragma once

#include "base/Estring.h"

namespace kvx {

struct CommandLine {
    Estring dataFile;             // the last plain argument, empty when none
    Estring dictionaryDirectory;  // the value after -d, empty when none
};

// Reads arguments 1 .. count - 1. A switch starts with '-' or '/' (but an
// argument with a second '/', such as "/data/cust.dat", is a path); one whose
// second character is a lower-case 'd' takes the next argument as the
// dictionary directory (so "-dxyz x" does too); "-d" as the last argument and
// every other switch are ignored. A later plain argument replaces an earlier one.
CommandLine parseCommandLine(int count, const char* const* arguments);

// What --help prints, and --version's line.
const char* usageText();
const char* versionText();

}  // namespace kvx
