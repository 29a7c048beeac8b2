// Messages, engine loading and opening with an owner name, for every command.
#include "tools/kvxutil/CommandSupport.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>

#include "tools/kvxutil/OwnerName.h"
#include "tools/kvxutil/TextFormat.h"

namespace kvx {

// Prefixes the message and returns the exit code, so callers can return the result directly.
int reportFailure(const Estring& message) {
    std::fprintf(stderr, "kvxutil: %s\n", message.c_str());
    return kExitFailed;
}

int reportUsage(const Estring& message) {
    std::fprintf(stderr, "kvxutil: %s\n(kvxutil --help lists the commands)\n", message.c_str());
    return kExitUsage;
}

// Adds no prefix; callers write their own, as the import note does.
void reportNote(const Estring& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Removes every occurrence of the flag wherever it stands. present is true if the flag appears at
// least once.
Arguments withoutFlag(const Arguments& args, const char* flag, bool& present) {
    Arguments rest;
    present = false;
    for (const Estring& a : args) {
        if (std::strcmp(a, flag) == 0) {
            present = true;
        } else {
            rest.push_back(a);
        }
    }
    return rest;
}

// The reason is reported here, so callers only return kExitFailed.
bool loadEngine(EngineLibrary& engine) {
    Estring reason;
    if (engine.load(reason)) return true;
    reportFailure(reason);
    return false;
}

int openDataFile(EngineFile& file, const char* path, int mode) {
    Estring owner = ownerNameFromEnvironment();
    int status = file.open(path, owner, mode);
    // The prompt is tried only when the owner name is rejected, none came from the environment,
    // and stdin is a terminal, so runs without a terminal just fail.
    if (status == BTR_STATUS_INVALID_OWNER && owner.isEmpty() && ::isatty(STDIN_FILENO) &&
        promptOwnerName(path, owner)) {
        status = file.open(path, owner, mode);
    }
    // The owner name is wiped after the open attempts, whatever their result.
    wipeOwnerName(owner);
    return status;
}

// Adds a hint for the two statuses that the user can act on.
Estring openFailure(const char* path, int status) {
    Estring message = textf("cannot open %s: %s", path, describeStatus(status).c_str());
    if (status == BTR_STATUS_INVALID_OWNER)
        message += " (the file needs its owner name: set KVX_OWNER or type it at the prompt)";
    if (status == BTR_STATUS_NOT_OUR_FILE)
        message += " (a native Btrieve data file can be converted with kvxutil import)";
    return message;
}

}  // namespace kvx
