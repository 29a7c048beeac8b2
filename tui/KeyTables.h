// The Alt-key character tables (scan code <-> character on the key), shared
// by altKeyChar and by the terminal key decoder.
#pragma once

namespace kvx {

// The character on the key with this scan code: shifted = false for the
// plain table (Alt-O: 24 -> 'o'), true for the Alt-Shift table (120 -> '!').
// 0 when the table has no entry.
int altCharForScan(int scan, bool shifted);

// The scan code of the Alt combination that types ch: the plain table is
// searched when shifted is false, the Alt-Shift table otherwise. 0 when none.
int scanForAltChar(int ch, bool shifted);

}  // namespace kvx
