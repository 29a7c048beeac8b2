// OpsTransaction: Begin (19/1019), End (20) and Abort (21) of the process
// transaction. Files join at their first write; End commits them in joining order
// (atomic per file, not across files).
#include "engine/Operations.h"

namespace kvx::engine {

namespace {

// After End or Abort: files kept connected only for the transaction let go.
void finishTransaction(Engine& e) {
    std::vector<ProcessFile*> joined = e.joinedFiles;
    e.joinedFiles.clear();
    e.transactionActive = false;
    e.releaseAllProcessLocks();
    for (ProcessFile* f : joined) {
        f->joined = false;
        if (f->handleCount == 0) e.removeFile(f);
    }
}

}  // namespace

int opBeginTransaction(Engine& e, Call&) {
    if (e.transactionActive) return 37;
    e.endAllSnapshots();
    e.transactionActive = true;
    e.joinedFiles.clear();
    return 0;
}

int opEndTransaction(Engine& e, Call& c) {
    if (!e.transactionActive) return 39;
    int status = 0;
    for (ProcessFile* f : e.joinedFiles) {
        if (status == 0) {
            StoreResult r = StoreResult::ok;
            if (f->countersDirty) {
                r = f->store->writeFileCounters(f->meta);
                for (size_t i = 0; r == StoreResult::ok && i < f->meta.keys.size(); ++i) {
                    r = f->store->writeKeyCounters(f->meta.keys[i]);
                }
            }
            if (r == StoreResult::ok) r = f->store->commit();
            if (r != StoreResult::ok) {
                c.logPath = f->path;
                c.storeError = f->store->lastError();
                f->store->rollback();
                status = 36;
            }
        } else {
            f->store->rollback();
        }
        f->meta.specGeneration = -1;  // reread counters next time
        f->countersDirty = false;
    }
    finishTransaction(e);
    return status;
}

int opAbortTransaction(Engine& e, Call&) {
    if (!e.transactionActive) return 39;
    for (ProcessFile* f : e.joinedFiles) {
        f->store->rollback();
        f->meta.specGeneration = -1;
        f->countersDirty = false;
    }
    finishTransaction(e);
    return 0;
}

}  // namespace kvx::engine
