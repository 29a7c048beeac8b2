// DictionaryFiles: finds, inside a directory holding a data dictionary, the
// dictionary files themselves and the data files their FILE.DDF records name.
// Locations may come from DOS or OS/2 ("C:\DATA\CUST.DAT"): backslashes become
// '/', a drive prefix is dropped, and each component is matched without regard
// to letter case. Only files inside the directory are ever named.
#pragma once

#include <vector>

#include "base/Estring.h"
#include "tools/kvxutil/LegacyReader.h"

namespace kvx {

// Names (as on disk) of FILE.DDF, FIELD.DDF and INDEX.DDF found directly in dir,
// in that order; missing ones are left out.
std::vector<Estring> findDictionaryFiles(const Estring& dir);

// The Xf$Loc texts of a read FILE.DDF, in record order.
std::vector<Estring> dictionaryLocations(const LegacyFile& fileDdf);

// Resolves a location to a regular file inside dir: first the path as written
// (relative to dir), then its last component directly in dir. relative receives
// the path below dir with the names as on disk. False when nothing matches.
bool resolveLocation(const Estring& dir, const Estring& location, Estring& relative);

}  // namespace kvx
