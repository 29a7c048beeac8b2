// What every kvxutil command shares: exit codes, messages on stderr, loading the
// record manager and opening a data file with its owner name.
#pragma once

#include <vector>

#include "base/Estring.h"
#include "tools/kvxutil/Engine.h"

namespace kvx {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

using Arguments = std::vector<Estring>;

// "kvxutil: message" on stderr; returns kExitFailed.
int reportFailure(const Estring& message);
// "kvxutil: message" and a pointer to --help on stderr; returns kExitUsage.
int reportUsage(const Estring& message);
// A line on stderr without changing the exit code (warnings, summaries).
void reportNote(const Estring& message);

// args without every occurrence of flag; present tells whether there was one.
Arguments withoutFlag(const Arguments& args, const char* flag, bool& present);

// Loads the engine, reporting a failure; false when it cannot be loaded.
bool loadEngine(EngineLibrary& engine);

// Opens path in mode. The owner name comes from KVX_OWNER; when the file needs
// one and none is set, it is asked for on the terminal (without echo). Status;
// the caller reports failures with describeStatus.
int openDataFile(EngineFile& file, const char* path, int mode);

// Message for a failed open: the status, with a hint for an owner name.
Estring openFailure(const char* path, int status);

// Command entries; args are the words after the command name.
int runStat(const Arguments& args);
int runCreate(const Arguments& args);
int runSave(const Arguments& args);
int runLoad(const Arguments& args);
int runCheck(const Arguments& args);
int runImport(const Arguments& args);

}  // namespace kvx
