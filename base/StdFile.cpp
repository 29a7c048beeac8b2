// StdFile: POSIX open/read/write/lseek/ftruncate behind the buffered file, and
// the share modes kept with open-file-description locks.
#include "base/StdFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvx {

namespace {

// Share modes are kept on four lock bytes far beyond any real data: each
// opener holds a shared lock on the bytes of its access and of what it denies,
// and an open fails when another open file holds a byte that clashes.
constexpr off_t kLockBase = INT64_MAX - 16;
constexpr off_t kReadAccessByte = kLockBase + 0;
constexpr off_t kWriteAccessByte = kLockBase + 1;
constexpr off_t kDenyReadByte = kLockBase + 2;
constexpr off_t kDenyWriteByte = kLockBase + 3;

// Filesystems without OFD locks (and write-only descriptors) cannot keep share
// modes; opening still works.
bool locksUnsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF;
}

struct flock oneByte(short type, off_t byte) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

// 0, or the errno of a failed lock request.
int holdShared(int fd, off_t byte) {
    struct flock fl = oneByte(F_RDLCK, byte);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// True when another open file holds a lock on byte.
bool heldByOthers(int fd, off_t byte) {
    struct flock fl = oneByte(F_WRLCK, byte);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

int openRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t readRetrying(int fd, void* data, size_t n) {
    ssize_t got;
    do {
        got = ::read(fd, data, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t writeRetrying(int fd, const void* data, size_t n) {
    ssize_t put;
    do {
        put = ::write(fd, data, n);
    } while (put < 0 && errno == EINTR);
    return put;
}

}  // namespace

StdFile::StdFile() : buffer_(static_cast<char*>(std::malloc(kBufferSize))) {
    if (!buffer_) std::abort();  // out of memory: nothing sensible can follow
}

StdFile::StdFile(const Estring& name, int flags, int shareMode) : StdFile() {
    if (!name.isEmpty()) open(name, flags, shareMode);
}

StdFile::~StdFile() {
    close();
    std::free(buffer_);
}

bool StdFile::takeShareLocks(bool readAccess, bool writeAccess, int shareMode) {
    bool denyRead = shareMode == kDenyRead || shareMode == kDenyReadWrite;
    bool denyWrite = shareMode == kDenyWrite || shareMode == kDenyReadWrite;
    const struct {
        bool wanted;
        off_t own;      // the byte this opener holds
        off_t clashes;  // the byte that must be free of other holders
    } claims[] = {
        {readAccess, kReadAccessByte, kDenyReadByte},
        {writeAccess, kWriteAccessByte, kDenyWriteByte},
        {denyRead, kDenyReadByte, kReadAccessByte},
        {denyWrite, kDenyWriteByte, kWriteAccessByte},
    };
    // Hold first, then look: of two racing openers at least one sees the other.
    for (const auto& claim : claims) {
        if (!claim.wanted) continue;
        int err = holdShared(fd_, claim.own);
        if (err == 0) continue;
        if (locksUnsupported(err)) return true;
        error_ = err;
        return false;
    }
    for (const auto& claim : claims) {
        if (claim.wanted && heldByOthers(fd_, claim.clashes)) {
            error_ = EACCES;
            return false;
        }
    }
    return true;
}

int StdFile::open(const Estring& name, int flags, int shareMode) {
    shareMode_ = shareMode;
    textMode_ = (flags & kTextMode) != 0;
    name_ = name;
    close();
    error_ = 0;
    mode_ = Mode::reading;
    filled_ = 0;
    position_ = 0;
    systemPosition_ = 0;

    bool writeAccess = (flags & kWrite) != 0;
    bool readAccess = !writeAccess || (flags & kReadWrite) != 0;
    int osFlags = writeAccess ? (readAccess ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (flags & kCreate) osFlags |= O_CREAT;
    if (!(flags & kInherit)) osFlags |= O_CLOEXEC;

    // Truncation waits until the share locks are held, so a refused open
    // leaves another user's file intact.
    // Share locks need a readable descriptor, so a write-only file is opened
    // for reading too when its permissions allow; the program never reads
    // through it. Without read permission it stays write-only and unshared.
    bool writeOnly = (osFlags & O_ACCMODE) == O_WRONLY;
    int fd = openRetrying(name.c_str(), writeOnly ? (osFlags & ~O_ACCMODE) | O_RDWR : osFlags);
    if (fd < 0 && errno == EACCES && writeOnly) fd = openRetrying(name.c_str(), osFlags);
    if (fd < 0) {
        error_ = errno;
        return error_;
    }
    fd_ = fd;
    bool ok = takeShareLocks(readAccess, writeAccess, shareMode);
    // Only regular files are emptied: devices and pipes (an export to
    // /dev/stdout) cannot be and need not be.
    struct stat st {};
    if (ok && writeAccess && !(flags & kAppend) && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        ftruncate(fd_, 0) != 0) {
        error_ = errno;
        ok = false;
    }
    if (ok && (flags & kAppend)) {
        off_t end = lseek(fd_, 0, SEEK_END);
        if (end < 0) {
            error_ = errno;
            ok = false;
        } else {
            systemPosition_ = static_cast<uint64_t>(end);
        }
    }
    if (!ok) {
        ::close(fd_);
        fd_ = -1;
    }
    return error_;
}

int StdFile::close() {
    error_ = 0;
    if (fd_ < 0) return 0;
    int flushed = flush();
    int closed = ::close(fd_) == 0 ? 0 : errno;
    // Linux releases the descriptor even when close reports an error.
    fd_ = -1;
    mode_ = Mode::reading;
    filled_ = 0;
    position_ = 0;
    error_ = flushed != 0 ? flushed : closed;
    return error_;
}

int StdFile::flush() {
    if (fd_ < 0) return error_ = kNoFile;
    error_ = 0;
    if (mode_ != Mode::writing || position_ == 0) return 0;
    int written = 0;
    while (written < position_) {
        ssize_t put =
            writeRetrying(fd_, buffer_ + written, static_cast<size_t>(position_ - written));
        if (put <= 0) {
            error_ = (put < 0 && errno != ENOSPC) ? errno : kShortWrite;
            break;
        }
        written += static_cast<int>(put);
        systemPosition_ += static_cast<uint64_t>(put);
    }
    // Bytes that did not reach the file stay waiting, at the front of the buffer.
    if (written > 0)
        std::memmove(buffer_, buffer_ + written, static_cast<size_t>(position_ - written));
    position_ -= written;
    return error_;
}

void StdFile::enterReading() {
    if (mode_ != Mode::writing) return;
    if (flush() != 0) return;
    filled_ = 0;
    position_ = 0;
    mode_ = Mode::reading;
}

bool StdFile::refill() {
    ssize_t got = readRetrying(fd_, buffer_, kBufferSize);
    if (got < 0) {
        error_ = errno;
        return false;
    }
    if (got == 0) return false;
    filled_ = static_cast<int>(got);
    position_ = 0;
    systemPosition_ += static_cast<uint64_t>(got);
    return true;
}

int StdFile::read(void* destination, int count, int* copied) {
    if (copied) *copied = 0;
    if (fd_ < 0) return error_ = kNoFile;
    error_ = 0;
    enterReading();
    if (error_ != 0) return error_;
    char* out = static_cast<char*>(destination);
    int done = 0;
    while (done < count) {
        if (position_ >= filled_ && !refill()) break;
        int n = filled_ - position_;
        if (n > count - done) n = count - done;
        std::memcpy(out + done, buffer_ + position_, static_cast<size_t>(n));
        position_ += n;
        done += n;
    }
    if (copied) *copied = done;
    if (done == 0 && count > 0 && error_ == 0) error_ = kEndOfFile;
    return error_;
}

int StdFile::readByte() {
    if (fd_ < 0) {
        error_ = kNoFile;
        return -1;
    }
    error_ = 0;
    enterReading();
    if (error_ != 0) return -1;
    if (position_ >= filled_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[position_++]);
}

// The next byte of the current line, or -1 when the line (or the file) ended
// here; consumedAny notes that a byte was taken from the file.
int StdFile::nextLineByte(bool& consumedAny) {
    int ch = readByte();
    if (ch < 0) return -1;
    consumedAny = true;
    return ch == '\n' || ch == 0 ? -1 : ch;
}

// Result of a line read: a line when anything was stored or a line end was
// read, end of file otherwise; a read error without stored bytes stays.
int StdFile::finishLine(bool storedAny, bool consumedAny) {
    if (storedAny) return error_ = 0;
    if (error_ == 0 && !consumedAny) error_ = kEndOfFile;
    return error_;
}

namespace {

int withoutLineEnds(const char* text, int length) {
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    return length;
}

}  // namespace

int StdFile::readLine(char* destination, int capacity) {
    if (capacity < 2) {
        if (capacity == 1) destination[0] = 0;
        return error_ = EINVAL;
    }
    int stored = 0;
    bool consumedAny = false;
    int ch;
    while (stored < capacity - 1 && (ch = nextLineByte(consumedAny)) >= 0)
        destination[stored++] = static_cast<char>(ch);
    finishLine(stored > 0, consumedAny);
    destination[withoutLineEnds(destination, stored)] = 0;
    return error_;
}

int StdFile::readLine(Estring& line) {
    line = "";
    bool consumedAny = false;
    int ch;
    while ((ch = nextLineByte(consumedAny)) >= 0) line += static_cast<char>(ch);
    finishLine(!line.isEmpty(), consumedAny);
    line = line.left(withoutLineEnds(line.c_str(), line.length()));
    return error_;
}

int StdFile::write(const void* source, int count) {
    if (fd_ < 0) return error_ = kNoFile;
    error_ = 0;
    if (mode_ == Mode::reading) {
        int64_t target = tell();
        if (systemPosition_ != static_cast<uint64_t>(target)) {
            off_t moved = lseek(fd_, static_cast<off_t>(target), SEEK_SET);
            if (moved < 0) return error_ = errno;
            systemPosition_ = static_cast<uint64_t>(moved);
        }
        filled_ = 0;
        position_ = 0;
        mode_ = Mode::writing;
    }
    const char* in = static_cast<const char*>(source);
    int done = 0;
    while (done < count) {
        int n = kBufferSize - position_;
        if (n > count - done) n = count - done;
        std::memcpy(buffer_ + position_, in + done, static_cast<size_t>(n));
        position_ += n;
        done += n;
        if (position_ == kBufferSize && flush() != 0) break;
    }
    return error_;
}

int StdFile::writeString(const Estring& text) {
    if (!textMode_) return write(text.c_str(), text.length());
    const char* rest = text.c_str();
    const char* end = rest + text.length();
    while (rest < end) {
        const char* lf =
            static_cast<const char*>(std::memchr(rest, '\n', static_cast<size_t>(end - rest)));
        int n = static_cast<int>((lf ? lf : end) - rest);
        if (write(rest, n) != 0) return error_;
        if (!lf) break;
        if (write("\r\n", 2) != 0) return error_;
        rest = lf + 1;
    }
    return error_;
}

int64_t StdFile::size() {
    if (fd_ < 0) {
        error_ = kNoFile;
        return 0;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        error_ = errno;
        return 0;
    }
    error_ = 0;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace kvx
