// Writing a converted file under a temporary name and renaming it into place.
#include "tools/kvxutil/ImportWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

constexpr size_t kRecordsPerTransaction = 1000;
const char* const kSideFiles[] = {"-wal", "-shm", "-journal", "-btrlock"};

void removeWithSideFiles(const Estring& path) {
    ::unlink(path);
    for (const char* suffix : kSideFiles) ::unlink(path + suffix);
}

bool nonEmptyFile(const Estring& path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && st.st_size > 0;
}

// Inserts every record in order; false with error on the first failure.
bool insertAll(const EngineLibrary& engine, EngineFile& file, const LegacyFile& source,
               const ImportProgress& progress, Estring& error) {
    std::vector<uint8_t> buffer;
    size_t total = source.records.size();
    for (size_t i = 0; i < total; ++i) {
        if (i % kRecordsPerTransaction == 0) {
            if (i > 0 && engine.transaction(BTR_END_TRANSACTION) != BTR_STATUS_OK) {
                error = "committing records failed";
                return false;
            }
            int status = engine.transaction(BTR_BEGIN_TRANSACTION);
            if (status != BTR_STATUS_OK) {
                error = textf("cannot begin a transaction: %s", describeStatus(status).c_str());
                return false;
            }
            if (progress) progress(i, total);
        }
        buffer = source.records[i];
        int status = file.insert(buffer);
        if (status != BTR_STATUS_OK) {
            engine.transaction(BTR_ABORT_TRANSACTION);
            error = textf("record %zu could not be inserted: %s", i + 1,
                          describeStatus(status).c_str());
            return false;
        }
        // An auto-increment field holding 0 gets a value assigned on insert; the
        // record would then differ from the original.
        if (buffer != source.records[i]) {
            engine.transaction(BTR_ABORT_TRANSACTION);
            error = textf("record %zu holds 0 in an auto-increment key, which would be renumbered",
                          i + 1);
            return false;
        }
    }
    if (total > 0 && engine.transaction(BTR_END_TRANSACTION) != BTR_STATUS_OK) {
        error = "committing records failed";
        return false;
    }
    if (progress) progress(total, total);
    return true;
}

// True when another process has `path` open through the engine (it holds a
// shared lock on byte 0 of the lock file while it has the file open).
bool openElsewhere(const Estring& path) {
    int fd = ::open(path + "-btrlock", O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    bool busy = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return busy;
}

}  // namespace

bool writeConvertedFile(const EngineLibrary& engine, const LegacyFile& source,
                        const char* destination, bool replace, const ImportProgress& progress,
                        Estring& error) {
    Estring target(destination);
    Estring temporary = textf("%s.kvxnew-%d", destination, static_cast<int>(::getpid()));
    removeWithSideFiles(temporary);
    int status = engine.create(temporary, source.description, false);
    if (status != BTR_STATUS_OK) {
        removeWithSideFiles(temporary);
        error =
            textf("the record manager refused to create it: %s", describeStatus(status).c_str());
        return false;
    }
    {
        EngineFile file(engine);
        status = file.open(temporary, Estring(), BTR_MODE_EXCLUSIVE);
        if (status != BTR_STATUS_OK) {
            removeWithSideFiles(temporary);
            error = textf("cannot open the new file: %s", describeStatus(status).c_str());
            return false;
        }
        bool inserted = insertAll(engine, file, source, progress, error);
        status = file.close();
        if (!inserted || status != BTR_STATUS_OK) {
            if (inserted)
                error = textf("closing the new file failed: %s", describeStatus(status).c_str());
            removeWithSideFiles(temporary);
            return false;
        }
    }
    // Closed by its only user, the database holds everything: a write-ahead log
    // left behind would mean it does not, and renaming would lose records.
    if (nonEmptyFile(temporary + "-wal")) {
        removeWithSideFiles(temporary);
        error = "the new file's log was not merged on close";
        return false;
    }
    ::unlink(temporary + "-shm");
    ::unlink(temporary + "-btrlock");
    if (replace) {
        if (openElsewhere(target)) {
            removeWithSideFiles(temporary);
            error = textf("%s is open in another process", destination);
            return false;
        }
        // The old file's log and index must not be replayed into the new one.
        ::unlink(target + "-wal");
        ::unlink(target + "-shm");
        if (::rename(temporary, target) != 0) {
            error = textf("cannot rename into place: %s", std::strerror(errno));
            removeWithSideFiles(temporary);
            return false;
        }
        return true;
    }
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
        error = errno == EEXIST ? textf("%s appeared meanwhile; not replaced", destination)
                                : textf("cannot rename into place: %s", std::strerror(errno));
        removeWithSideFiles(temporary);
        return false;
    }
    return true;
}

}  // namespace kvx
