// The one place the start-up flow hands an open file to the record viewer.
// This build has no viewer yet, so choosing a file opens and closes it again.
#include "app/DataFileOpen.h"

namespace kvx {

bool runViewer(BtrieveFile&, DictionaryDef&) { return false; }

}  // namespace kvx
