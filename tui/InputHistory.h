// The ten input-history lists of the line editor fields (0 filter
// expressions, 1 export and import file names, the rest free), which live
// for the whole run and are never saved, and the drop-down that picks an
// entry from one of them.
#pragma once

#include "base/Estring.h"
#include "base/ObjectStore.h"

namespace kvx {

class Dialog;

constexpr int kHistoryLists = 10;

// List number (0-9), or null for any other number. Process-wide; created on
// first use, released when the program ends. Not thread-safe.
EstringStore* historyList(int number);

// Deletes the entries of list number equal to text (letter case ignored) and
// appends a copy of text. Empty texts and bad list numbers are ignored.
void recordHistory(int number, const Estring& text);

// Runs the drop-down of list number directly below a field at client (x, y)
// of owner, width cells wide, with the most recent entry selected. True with
// chosen set to the picked entry when the user chose one (Enter or a
// double-click on a non-empty list); false otherwise, chosen untouched.
bool pickFromHistory(Dialog& owner, int x, int y, int width, int number, Estring& chosen);

}  // namespace kvx
