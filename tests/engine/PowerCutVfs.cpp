// PowerCutVfs: each tracked file keeps its durable image and the writes queued since
// its last sync, under one mutex (the engine may call SQLite from its timer thread).
// The cut rewrites the real files from the images with plain system calls and then
// ends the process with SIGKILL, as abruptly as a power loss ends a machine.
#include "tests/engine/PowerCutVfs.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kvx::enginetest::powercut {

namespace {

// One pending write or truncate of a tracked file, kept in call order until a sync folds it into
// the image.
struct Queued {
    int64_t offset;
    std::string bytes;  // empty with truncate: the file is cut to `offset`
    bool truncate;
};

// exists turns false after a delete, so the cut unlinks the file instead of rewriting it.
struct Tracked {
    std::string image;  // the bytes as of the last sync
    bool exists = true;
    std::vector<Queued> queued;
};

// One process-wide state behind one mutex; calls counts tracked writes, truncates and syncs since
// the last arm(), numbered from 1.
struct State {
    std::mutex mutex;
    bool armed = false;
    Plan plan;
    uint64_t calls = 0;
    // std::map nodes never move on insertion, so a ShimFile's Tracked pointer stays valid while
    // other files are added.
    std::map<std::string, Tracked> files;  // nodes stay put: open files point into it
};

// A function-local static, built on first use with thread-safe initialization, so the timer thread
// and the main thread share one instance.
State& state() {
    static State s;
    return s;
}

// Filled by install(): the VFS that was default before, and the tables that route calls through
// the shim.
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs shimVfs;
sqlite3_io_methods shimMethods;

// SQLite allocates szOsFile bytes per open file; install() sets that to sizeof(ShimFile) plus the
// real VFS's size, so the real file's struct lives directly after this one. base comes first so an
// sqlite3_file pointer can be cast to a ShimFile.
struct ShimFile {
    sqlite3_file base;
    Tracked* tracked;  // null when the file was opened before arming, or has no name
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The real file's struct starts at this + 1, so ShimFile's size must keep it 8-byte aligned.
static_assert(sizeof(ShimFile) % 8 == 0, "the real file follows, 8-byte aligned");

ShimFile* shim(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f);
}

// A file that cannot be opened yields an empty string, so a file not yet on disk starts with an
// empty image.
std::string readWhole(const char* path) {
    std::string out;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// A truncate resizes the image to the offset, growing it with zero bytes if needed. A write past
// the end zero-fills the gap, so 4 bytes at offset 12 of a 10-byte image make it 16 bytes with
// bytes 10 and 11 zero.
void applyTo(std::string& image, const Queued& q) {
    size_t offset = static_cast<size_t>(q.offset);
    if (q.truncate) {
        image.resize(offset);
        return;
    }
    if (image.size() < offset + q.bytes.size()) image.resize(offset + q.bytes.size(), '\0');
    std::memcpy(image.data() + offset, q.bytes.data(), q.bytes.size());
}

// Runs with the mutex held. Each file is rewritten as its last synced image; when keepSeed is
// nonzero, each queued write is also kept in order with even odds. A single generator is drawn
// across all files in map order, so one seed always keeps the same choice. Write errors end that
// file's rewrite silently, and SIGKILL ends the process before anything else can run.
[[noreturn]] void cutPower(State& s) {
    std::mt19937 keep(s.plan.keepSeed);
    for (auto& [path, file] : s.files) {
        if (!file.exists) {
            ::unlink(path.c_str());
            continue;
        }
        std::string image = file.image;
        if (s.plan.keepSeed != 0) {
            for (const Queued& q : file.queued)
                if (keep() % 2 == 0) applyTo(image, q);
        }
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            size_t done = 0;
            while (done < image.size()) {
                ssize_t n = ::write(fd, image.data() + done, image.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    }
    raise(SIGKILL);
    _exit(99);  // not reached
}

// Counts one write, truncate or sync of a tracked file; the chosen one never happens.
void countCall(State& s) {
    // The check runs before the call is queued or passed on. A cutAt of 0 is never reached,
    // because the counter is already 1 after the first call.
    if (++s.calls == s.plan.cutAt) cutPower(s);
}

// Untracked files are neither counted nor queued; callers ignore the result and go on to the real
// file either way.
int queue(sqlite3_file* f, Queued q) {
    ShimFile* sf = shim(f);
    if (sf->tracked) {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        countCall(s);
        sf->tracked->queued.push_back(std::move(q));
    }
    return SQLITE_OK;
}

int shimClose(sqlite3_file* f) {
    sqlite3_file* real = shim(f)->real();
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int shimRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = shim(f)->real();
    return real->pMethods->xRead(real, buf, amount, offset);
}

// The write reaches the real file too, so reads in this process see it; only the image decides
// what survives the cut.
int shimWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    queue(f, Queued{offset, std::string(static_cast<const char*>(buf), static_cast<size_t>(amount)),
                    false});
    sqlite3_file* real = shim(f)->real();
    return real->pMethods->xWrite(real, buf, amount, offset);
}

int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    queue(f, Queued{size, std::string(), true});
    sqlite3_file* real = shim(f)->real();
    return real->pMethods->xTruncate(real, size);
}

// The sync is counted first, so a cut chosen at this call drops the queued writes. A sync that
// survives then folds them into the image.
int shimSync(sqlite3_file* f, int flags) {
    ShimFile* sf = shim(f);
    State& s = state();
    if (sf->tracked) {
        std::lock_guard<std::mutex> lock(s.mutex);
        countCall(s);
    }
    // A tracked file's durability is the image's business: the disk is not asked.
    if (!sf->tracked) return sf->real()->pMethods->xSync(sf->real(), flags);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Queued writes are applied in the order they were made, so a later write to the same
        // bytes wins.
        for (const Queued& q : sf->tracked->queued) applyTo(sf->tracked->image, q);
        sf->tracked->queued.clear();
    }
    // The hook runs after the mutex is released, so it can do file work through the shim without
    // locking the non-recursive mutex a second time.
    if (s.plan.onSync) s.plan.onSync();
    return SQLITE_OK;
}

// The remaining methods only pass the call on to the real file.
sqlite3_file* realOf(sqlite3_file* f) {
    return shim(f)->real();
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileSize(r, size);
}
int shimLock(sqlite3_file* f, int level) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xLock(r, level);
}
int shimUnlock(sqlite3_file* f, int level) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xUnlock(r, level);
}
int shimCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int shimSectorSize(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSectorSize(r);
}
int shimDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xShmMap(r, page, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    r->pMethods->xShmBarrier(r);
}
int shimShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFetch(r, offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xUnfetch(r, offset, p);
}

// The real open comes first. On failure the shim's methods are cleared so SQLite will not call
// shimClose, and a half-opened real file is closed here.
int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    ShimFile* sf = shim(f);
    sf->tracked = nullptr;
    sqlite3_file* real = sf->real();
    real->pMethods = nullptr;
    int rc = realVfs->xOpen(realVfs, name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (real->pMethods) real->pMethods->xClose(real);
        f->pMethods = nullptr;
        return rc;
    }
    f->pMethods = &shimMethods;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Tracking starts only while armed and only for files with a name. A file's image is read
    // once, on its first open, so a reopen keeps the queued writes. Closing a file leaves its
    // entry, so the cut still rewrites it.
    if (s.armed && name) {
        auto [it, added] = s.files.try_emplace(name);
        Tracked& t = it->second;
        if (added) {
            t.image = readWhole(name);  // what the disk held before this process wrote
        } else if (!t.exists) {
            t = Tracked();  // made anew after a delete
        }
        sf->tracked = &t;
    }
    return SQLITE_OK;
}

int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Before arming, nothing is tracked and the lookup is skipped.
        auto it = s.armed ? s.files.find(name) : s.files.end();
        if (it != s.files.end()) {
            // Taken as durable at once: a deleted side file does not come back.
            it->second.exists = false;
            it->second.image.clear();
            it->second.queued.clear();
        }
    }
    return realVfs->xDelete(realVfs, name, syncDir);
}

}  // namespace

// Calling install() again returns at once. It wraps whatever VFS is default at that moment and
// registers the shim as the new default.
bool install() {
    if (isDefault()) return true;
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs) return false;
    // Version 3 of the io methods includes the shared-memory and fetch calls, and each one is
    // forwarded to the real file.
    shimMethods = sqlite3_io_methods{3,
                                     shimClose,
                                     shimRead,
                                     shimWrite,
                                     shimTruncate,
                                     shimSync,
                                     shimFileSize,
                                     shimLock,
                                     shimUnlock,
                                     shimCheckReservedLock,
                                     shimFileControl,
                                     shimSectorSize,
                                     shimDeviceCharacteristics,
                                     shimShmMap,
                                     shimShmLock,
                                     shimShmBarrier,
                                     shimShmUnmap,
                                     shimFetch,
                                     shimUnfetch};
    shimVfs = sqlite3_vfs{};
    shimVfs.iVersion = 2;
    shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = "powercut";
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = shimDelete;
    // These lambdas capture nothing, so they convert to plain function pointers and reach the real
    // VFS through the global realVfs.
    shimVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return realVfs->xAccess(realVfs, name, flags, out);
    };
    shimVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
        return realVfs->xFullPathname(realVfs, name, n, out);
    };
    shimVfs.xDlOpen = [](sqlite3_vfs*, const char* name) {
        return realVfs->xDlOpen(realVfs, name);
    };
    shimVfs.xDlError = [](sqlite3_vfs*, int n, char* out) { realVfs->xDlError(realVfs, n, out); };
    shimVfs.xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol) {
        return realVfs->xDlSym(realVfs, handle, symbol);
    };
    shimVfs.xDlClose = [](sqlite3_vfs*, void* handle) { realVfs->xDlClose(realVfs, handle); };
    shimVfs.xRandomness = [](sqlite3_vfs*, int n, char* out) {
        return realVfs->xRandomness(realVfs, n, out);
    };
    shimVfs.xSleep = [](sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); };
    shimVfs.xCurrentTime = [](sqlite3_vfs*, double* out) {
        return realVfs->xCurrentTime(realVfs, out);
    };
    shimVfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
        return realVfs->xGetLastError(realVfs, n, out);
    };
    shimVfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
        return realVfs->xCurrentTimeInt64(realVfs, out);
    };
    // Succeeds only if registration worked and the shim really is the default now.
    return sqlite3_vfs_register(&shimVfs, 1) == SQLITE_OK && isDefault();
}

bool isDefault() {
    return sqlite3_vfs_find(nullptr) == &shimVfs;
}

// Resets the call count and forgets every tracked file, so the next opens read fresh images from
// disk. Files opened before this stay untracked.
void arm(const Plan& plan) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed = true;
    s.plan = plan;
    s.calls = 0;
    s.files.clear();
}

size_t trackedFiles() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.files.size();
}

}  // namespace kvx::enginetest::powercut
