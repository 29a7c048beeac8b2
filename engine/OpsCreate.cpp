// OpsCreate: Create (14). A new file is built under a temporary name and renamed
// into place without replacing anything; replacing a file of ours happens in one
// SQLite transaction under the exclusive open lock.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "engine/KeySpecParser.h"
#include "engine/Operations.h"
#include "engine/SqliteStorage.h"

namespace kvx::engine {

namespace {

// Reads a 16-bit value stored low byte first: bytes 0x34, 0x12 give 0x1234.
int u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// Accepts multiples of 512 from 512 to 4096, plus 8192 and 16384; 1536 passes, while 6144 and 600
// do not.
bool pageSizeAccepted(int size) {
    if (size == 8192 || size == 16384) return true;
    return size >= 512 && size <= 4096 && size % 512 == 0;
}

// Reads and validates the file specification of Create into spec.
int parseFileSpec(const Call& c, FileMeta& spec) {
    // The fixed part is 16 bytes: record length at offset 0, page size at 2, key count at 4 and
    // file flags at 10; key specifications start at offset 16.
    if (!c.data || c.dataSize < 16) return 22;
    const uint8_t* b = c.data;
    size_t length = c.dataSize;
    spec.recordLength = u16(b);
    spec.pageSize = u16(b + 2);
    int keyCount = u16(b + 4);
    spec.fileFlags = u16(b + 10);
    if (spec.recordLength == 0) return 28;
    if (!pageSizeAccepted(spec.pageSize)) return 24;
    if (keyCount > 119) return 26;
    // With flag bit 0x400 each key keeps the number given in its specification; otherwise keys are
    // numbered 0, 1, 2 in the order given.
    bool honourNumbers = (spec.fileFlags & 0x400) != 0;
    size_t offset = 16;
    std::set<int> numbers;
    size_t segments = 0;
    for (int i = 0; i < keyCount; ++i) {
        KeyDef key;
        int given = 0;
        // readKeySegments advances offset past each key it reads, so the next key, and later the
        // collating blocks, start where it stops.
        if (!readKeySegments(b, length, offset, key, given)) return 22;
        segments += key.segments.size();
        // The limit counts segments over all keys, so 60 keys of two segments each fail here even
        // though the key count passed.
        if (segments > 119) return 26;
        key.keyNumber = honourNumbers ? given : i;
        if (key.keyNumber > 118 || !numbers.insert(key.keyNumber).second) return 6;
        key.indexId = i + 1;
        spec.keys.push_back(std::move(key));
    }
    // Collating sequences 0..m follow the key specifications when any segment uses one.
    int highestAcs = -1;
    for (const KeyDef& k : spec.keys) {
        for (const SegmentDef& s : k.segments) {
            if ((s.flags & 0x20) && s.acsNumber > highestAcs) highestAcs = s.acsNumber;
        }
    }
    // One 265-byte block is read for every number up to the highest in use, gaps included:
    // segments using 0 and 2 consume three blocks, 795 bytes.
    for (int n = 0; n <= highestAcs; ++n) {
        if (offset + 265 > length) return 48;
        if (!acsBlockValid(b + offset)) return 48;
        spec.acs[n] = acsTableOf(b + offset);
        spec.acsBodies[n] = std::string(reinterpret_cast<const char*>(b + offset), 265);
        offset += 265;
    }
    for (KeyDef& k : spec.keys) {
        int status = validateKey(k, spec.recordLength, spec.acs);
        if (status) return status;
        if (k.isAutoIncrement()) {
            k.hasAutoincHigh = true;
            k.autoincHigh = 0;
        }
    }
    // Sorted by key number, so with flag 0x400 keys given as 3 then 1 end up as 1 then 3 while
    // keeping index ids 2 and 1.
    std::sort(spec.keys.begin(), spec.keys.end(),
              [](const KeyDef& a, const KeyDef& b2) { return a.keyNumber < b2.keyNumber; });
    // Index ids 1..K; the generation starts at K so every later index id
    // (generation + 1) is new in this file.
    spec.specGeneration = keyCount;
    spec.versionByte = 0x60;
    return 0;
}

int errnoStatus(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return 35;
        case EACCES:
        case EPERM:
        case EROFS:
            return 94;
        case ENOSPC:
        case EDQUOT:
            return 18;
        default:
            return 25;
    }
}

// Returns the part before the last slash: /a/b gives /a, /x gives /, and a bare name gives the
// current directory.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes the directory so the rename that placed the file persists; a directory that cannot be
// opened is skipped silently.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

int createNewFile(Call& c, const std::string& path, const FileMeta& spec, bool refuseExisting) {
    std::string dir = directoryOf(path);
    struct stat ds;
    if (::stat(dir.c_str(), &ds) != 0) return errnoStatus(errno) == 94 ? 94 : 35;
    if (!S_ISDIR(ds.st_mode)) return 35;
    // Side files of a vanished data file would be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());

    // The temporary name is the path plus .btrnew- and 16 hex digits; if getrandom returns fewer
    // bytes, the process id is mixed in.
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        random ^= static_cast<uint64_t>(getpid());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".btrnew-%016llx",
                  static_cast<unsigned long long>(random));
    std::string temp = path + suffix;
    std::string error;
    StoreResult r = SqliteStorage::createFile(temp, spec, error);
    if (r != StoreResult::ok) {
        c.storeError = error;
        // The temporary file and any side files SQLite may have made beside it are removed.
        for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((temp + side).c_str());
        if (r == StoreResult::diskFull) return 18;
        if (r == StoreResult::permission) return 94;
        return access(dir.c_str(), W_OK) != 0 ? 94 : 25;  // a directory we may not write to
    }
    // RENAME_NOREPLACE makes the move fail with EEXIST rather than overwrite a file that appeared
    // at the path after opCreate looked.
    long rc =
        syscall(SYS_renameat2, AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EEXIST) {
        // A zero-length file at the path counts as missing and is replaced.
        struct stat ps;
        if (::stat(path.c_str(), &ps) == 0 && S_ISREG(ps.st_mode) && ps.st_size == 0) {
            rc = ::rename(temp.c_str(), path.c_str());
        } else {
            ::unlink(temp.c_str());
            // Returns 59 when the caller asked that an existing file be refused, and 85 otherwise.
            return refuseExisting ? 59 : 85;
        }
    }
    if (rc != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return errnoStatus(err);
    }
    syncDirectory(dir);
    return 0;
}

int replaceFile(Engine& e, Call& c, const std::string& path, const struct stat& st,
                const FileMeta& spec) {
    if (e.findFile(st.st_dev, st.st_ino)) return 85;  // this process has it open
    LockFile lock;
    int status = lock.open(path);
    if (status) return status;
    LockFile::Result lr = lock.lockOpenExclusive();
    if (lr == LockFile::Result::failed) return 2;
    if (lr != LockFile::Result::ok) return 85;
    std::unique_ptr<SqliteStorage> store;
    bool notOurs = false;
    StoreResult r = SqliteStorage::open(path, store, notOurs);
    if (r != StoreResult::ok) return statusOf(r);
    if (notOurs) return 30;
    // Replacing the contents and committing happen in one write transaction, so a failure rolls
    // back and leaves the old file unchanged.
    r = store->beginWrite(true);
    if (r == StoreResult::ok) r = store->replaceContents(spec);
    if (r == StoreResult::ok) r = store->commit();
    if (r != StoreResult::ok) {
        c.storeError = store->lastError();
        store->rollback();
        return statusOf(r);
    }
    return 0;
}

}  // namespace

// Key number 0 replaces an existing data file; -1 refuses any existing non-empty or non-regular
// file with 59.
int opCreate(Engine& e, Call& c) {
    if (c.keyNumber != 0 && c.keyNumber != -1) return 6;
    std::string path;
    int status = takeFileName(c, path);
    if (status) return status;
    c.logPath = path;
    FileMeta spec;
    status = parseFileSpec(c, spec);
    if (status) return status;
    if (e.transactionActive) return 41;
    bool refuseExisting = c.keyNumber == -1;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 11;
        // An empty regular file is treated as absent and falls through to createNewFile.
        if (st.st_size > 0 || !S_ISREG(st.st_mode)) {
            if (refuseExisting) return 59;
            if (!S_ISREG(st.st_mode)) return 30;
            return replaceFile(e, c, path, st, spec);
        }
    } else if (errno == EACCES) {
        return 94;
    } else if (errno == ENAMETOOLONG) {
        return 11;
    } else if (errno == ENOTDIR) {
        return 35;
    }
    // Also reached when stat fails with ENOENT or with any errno not tested above; createNewFile
    // then reports directory problems.
    return createNewFile(c, path, spec, refuseExisting);
}

}  // namespace kvx::engine
