// OpsOpenClose: Open and Close, which create and end handles and the process files
// behind them (connection, lock file, open arbitration, owner checks).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/Operations.h"
#include "engine/OwnerName.h"
#include "engine/SqliteStorage.h"

namespace kvx::engine {

// The name is the key bytes before the first NUL within keyLength: a key holding a.dat then NUL
// gives a.dat; no NUL, or a NUL first, gives 11.
int takeFileName(const Call& c, std::string& path) {
    if (!c.key || c.keyLength <= 0) return 11;
    const void* nul = std::memchr(c.key, 0, static_cast<size_t>(c.keyLength));
    if (!nul) return 11;
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - c.key);
    if (n == 0) return 11;
    path.assign(reinterpret_cast<const char*>(c.key), n);
    return 0;
}

namespace {

// Opens the connection and lock file of a file this process does not hold yet.
int openProcessFile(Engine& e, Call& c, const std::string& path, const struct stat& st,
                    bool exclusive, ProcessFile*& out) {
    auto file = std::make_unique<ProcessFile>();
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->path = path;
    file->meta.specGeneration = -1;  // forces the first full metadata read
    // A foreign file is refused before the lock file is made, so nothing is ever
    // left beside it.
    if (!SqliteStorage::mayBeOurs(path)) return 30;
    int status = file->lock.open(path);
    if (status) return status;
    // Below, a lock held exclusively by another process gives 85; one held shared gives 88 for an
    // exclusive request and 85 otherwise; failure to lock gives 2.
    LockFile::Result lr = exclusive ? file->lock.lockOpenExclusive() : file->lock.lockOpenShared();
    if (lr == LockFile::Result::failed) return 2;
    if (lr == LockFile::Result::heldExclusive) return 85;
    if (lr == LockFile::Result::heldShared) return exclusive ? 88 : 85;
    std::unique_ptr<SqliteStorage> store;
    bool notOurs = false;
    StoreResult r = SqliteStorage::open(path, store, notOurs);
    if (r != StoreResult::ok) {
        c.storeError = "open failed";
        return statusOf(r);
    }
    if (notOurs) return 30;
    file->store = std::move(store);
    file->exclusive = exclusive;
    // The engine takes ownership here; on any earlier return the unfinished entry is discarded
    // along with the unique_ptr.
    out = e.addFile(std::move(file));
    return 0;
}

}  // namespace

int opOpen(Engine& e, Call& c) {
    if (c.handle) return 41;
    int mode = c.keyNumber;
    // Modes run from 0 down to -4: -2 opens read-only and -4 opens exclusively.
    if (mode > 0 || mode < -4) return 6;
    std::string path;
    int status = takeFileName(c, path);
    if (status) return status;
    c.logPath = path;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 12;
        if (errno == EACCES || errno == EPERM) return 94;
        if (errno == ENAMETOOLONG || errno == ELOOP) return 11;
        return 2;
    }
    if (S_ISDIR(st.st_mode)) return 11;
    if (!S_ISREG(st.st_mode)) return 30;  // a device or pipe is never a data file
    // Read and write access is required whatever the mode, read-only included.
    if (access(path.c_str(), R_OK | W_OK) != 0) return 94;
    bool exclusive = mode == -4;

    ProcessFile* file = e.findFile(st.st_dev, st.st_ino);
    bool created = false;
    if (file) {
        if (file->exclusive) return 85;
        if (exclusive) {
            // Upgrading to exclusive needs this process to have no handles on the file yet.
            if (file->handleCount > 0) return 88;
            LockFile::Result lr = file->lock.lockOpenExclusive();
            if (lr != LockFile::Result::ok) return lr == LockFile::Result::heldExclusive ? 85 : 88;
            file->exclusive = true;
        }
    } else {
        status = openProcessFile(e, c, path, st, exclusive, file);
        if (status) return status;
        created = true;
    }
    // Undoes what this call set up: a newly made process file is dropped, and an upgrade to
    // exclusive goes back to shared.
    auto undo = [&](int s) {
        if (created) {
            e.removeFile(file);
        } else if (exclusive) {
            file->exclusive = false;
            file->lock.lockOpenShared();
        }
        return s;
    };

    bool readOnly = mode == -2;
    {
        FileTransaction tx(e, *file, c);
        status = tx.beginRead();
        if (status) return undo(status);
        tx.commit();
    }
    if (!file->meta.ownerHash.empty()) {
        std::string name = takeOwnerName(c.data, c.dataSize);
        bool matches = !name.empty() && ownerNameMatches(file->meta.ownerHash, name);
        bool given = !name.empty();
        // The name is wiped once compared, so it does not linger in memory.
        wipeOwnerName(name);
        // In owner mode 1 a caller giving no name still opens, but read-only; otherwise a missing
        // or wrong name fails with 51.
        if (file->meta.ownerMode == 1 && !given) {
            readOnly = true;
        } else if (!matches) {
            return undo(51);
        }
    }
    Handle* h = e.allocateHandle(file, c.positionBlock);
    if (!h) return undo(87);
    h->readOnly = readOnly;
    h->exclusive = exclusive;
    // handleCount counts this process's handles on the file; opClose drops the file when it
    // reaches zero outside a transaction.
    file->handleCount++;
    return 0;
}

int opClose(Engine& e, Call& c) {
    Handle* h = c.handle;
    ProcessFile* file = h->file;
    e.releaseCursorLocks(*h);
    file->store->closeStream(h->slot);
    // An exclusive handle gives the open lock back to shared before the handle is freed.
    if (h->exclusive) {
        file->exclusive = false;
        file->lock.lockOpenShared();
    }
    e.freeHandle(h, c.positionBlock);
    c.handle = nullptr;
    file->handleCount--;
    // A file joined to the process transaction stays until the transaction finishes with it.
    if (file->handleCount == 0 && !file->joined) e.removeFile(file);
    return 0;
}

}  // namespace kvx::engine
