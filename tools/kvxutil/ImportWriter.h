// ImportWriter: writes one converted legacy file through the record manager. The
// file is created beside its destination under a temporary name, filled in the
// records' original order, closed, and only then renamed into place, so the
// destination shows either nothing (or the file it replaces) or the whole result.
#pragma once

#include <functional>

#include "base/Estring.h"
#include "tools/kvxutil/Engine.h"
#include "tools/kvxutil/LegacyReader.h"

namespace kvx {

// Called now and then with the records written so far.
using ImportProgress = std::function<void(size_t written, size_t total)>;

// Creates `destination` from `source`. replace: an existing destination is
// replaced (refused while another process has it open); otherwise it must not
// exist. False with error on any failure; nothing is then left at the
// destination or beside it.
bool writeConvertedFile(const EngineLibrary& engine, const LegacyFile& source,
                        const char* destination, bool replace, const ImportProgress& progress,
                        Estring& error);

}  // namespace kvx
