// Opening one data file from the file list or the command line: the owner
// name prompt, the offer to create a missing file from its definition, the
// open errors, and the viewer run on the open file.
#pragma once

#include "base/Estring.h"

namespace kvx {

class BtrieveFile;
class DictionaryDef;

// Opens path (a location as the dictionary or the user gives it; resolved
// against the dictionary directory for this system) with owner, asking for
// the owner name on status 51 and offering to create the file on status 12;
// then builds its definition from fileRecord (a file.ddf record) and runs the
// viewer on it. Errors are shown in message boxes. Closes the file before it
// returns. True when the program is to end (Alt-X in the viewer). owner may
// be changed by the prompt.
bool openDataFile(Estring path, const unsigned char* fileRecord, Estring& owner);

// The owner-name prompt (title " Owner requried "); owner is edited in place.
// Answers the key that closed it: 13 Enter, 27 Escape.
int askOwnerName(const Estring& path, Estring& owner);

// Runs the record viewer on the open file with its loaded definition until
// the user leaves it; true when the program is to end. Does nothing and
// answers false in a build without the viewer.
bool runViewer(BtrieveFile& file, DictionaryDef& definition);

}  // namespace kvx
