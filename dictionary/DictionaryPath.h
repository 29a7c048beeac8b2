// Where a data file named in a dictionary lives on this system. Dictionary
// locations may come from DOS or OS/2 ("C:\DATA\CUST.DAT"); the text as stored
// stays what screens and view files show, and only opening or creating the
// file goes through resolveDictionaryPath.
#pragma once

#include "base/Estring.h"

namespace kvx {

// location with every '\' turned into '/' and a leading drive prefix "X:"
// dropped.
Estring normalizeDictionaryPath(const Estring& location);

// The path to open for location. Candidates, in order: the normalized path as
// given (relative to the current directory when relative), then the same path
// relative to dictionaryDirectory (a leading '/' dropped). Each candidate is
// tried as written and then with every component matched regardless of letter
// case. The first that exists wins. When none exists (a file about to be
// created), the first candidate whose directory exists is used, with that
// directory matched the same way; failing that, the normalized path.
// dictionaryDirectory may be empty (then only the first candidate counts).
Estring resolveDictionaryPath(const Estring& location, const Estring& dictionaryDirectory);

}  // namespace kvx
