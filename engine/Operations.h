// Operations: one function per engine operation, called by the entry with the
// process mutex held, the call decoded and (for operations on an open file) the
// position block already resolved to call.handle. Each returns the status.
#pragma once

#include "engine/CallContext.h"

namespace kvx::engine {

int opOpen(Engine& e, Call& c);
int opClose(Engine& e, Call& c);
int opCreate(Engine& e, Call& c);
int opStat(Engine& e, Call& c);

int opInsert(Engine& e, Call& c);
int opUpdate(Engine& e, Call& c);
int opDelete(Engine& e, Call& c);

int opGetKeyed(Engine& e, Call& c);  // 5..13
int opStep(Engine& e, Call& c);      // 24, 33, 34, 35
int opGetDirect(Engine& e, Call& c);
int opGetPosition(Engine& e, Call& c);
int opFindPercentage(Engine& e, Call& c);
int opUnlock(Engine& e, Call& c);

int opSetOwner(Engine& e, Call& c);
int opClearOwner(Engine& e, Call& c);
int opCreateIndex(Engine& e, Call& c);
int opDropIndex(Engine& e, Call& c);

int opBeginTransaction(Engine& e, Call& c);
int opEndTransaction(Engine& e, Call& c);
int opAbortTransaction(Engine& e, Call& c);

// Shared by Open and Create: the file name in the key buffer (0 or status 11).
int takeFileName(const Call& c, std::string& path);

}  // namespace kvx::engine
