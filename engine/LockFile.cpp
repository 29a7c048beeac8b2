// LockFile: Linux open-file-description locks on <path>-btrlock. OFD locks belong to
// the open description, so all cursors of one process share them and never conflict
// with each other, and closing some other descriptor of the file drops nothing.
#include "engine/LockFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace kvx::engine {

namespace {
constexpr int64_t kRecordBase = int64_t{1} << 32;
}

LockFile::~LockFile() {
    close();
}

int LockFile::open(const std::string& dataPath) {
    close();
    // Beside the file's real name, as SQLite puts its own side files: two names of
    // one file through a symbolic link must meet at one lock file.
    std::string path = dataPath + "-btrlock";
    if (char* real = realpath(dataPath.c_str(), nullptr)) {
        path = std::string(real) + "-btrlock";
        std::free(real);
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) return 86;
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ELOOP) return 94;
        return 2;
    }
    fd_ = fd;
    return 0;
}

void LockFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

LockFile::Result LockFile::setLock(short type, int64_t offset) {
    if (fd_ < 0) return Result::failed;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Result::ok;
    if (errno != EAGAIN && errno != EACCES) return Result::failed;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = offset;
    probe.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &probe) != 0) return Result::failed;
    if (probe.l_type == F_UNLCK) return Result::heldShared;  // released meanwhile; report as busy
    return probe.l_type == F_WRLCK ? Result::heldExclusive : Result::heldShared;
}

LockFile::Result LockFile::lockOpenShared() {
    return setLock(F_RDLCK, 0);
}
LockFile::Result LockFile::lockOpenExclusive() {
    return setLock(F_WRLCK, 0);
}
void LockFile::unlockOpen() {
    setLock(F_UNLCK, 0);
}

LockFile::Result LockFile::lockRecord(int64_t position) {
    return setLock(F_WRLCK, kRecordBase + position);
}
void LockFile::unlockRecord(int64_t position) {
    setLock(F_UNLCK, kRecordBase + position);
}

bool LockFile::recordLockedByOther(int64_t position) {
    if (fd_ < 0) return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kRecordBase + position;
    probe.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

}  // namespace kvx::engine
