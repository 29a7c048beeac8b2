// Owner names for kvxutil: from the environment variable KVX_OWNER, or typed at a
// prompt on the terminal with echo off. Never from the command line, where other
// users could read it in the process list.
#pragma once

#include "base/Estring.h"

namespace kvx {

// The name in KVX_OWNER, or empty.
Estring ownerNameFromEnvironment();

// Asks for the owner name of `path` on the controlling terminal without echo.
// False when there is no terminal to ask on (owner unchanged).
bool promptOwnerName(const char* path, Estring& owner);

// Overwrites the characters of a name before it is dropped.
void wipeOwnerName(Estring& owner);

}  // namespace kvx
