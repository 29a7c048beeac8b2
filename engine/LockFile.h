// LockFile: the <path>-btrlock file and its open-file-description locks, which
// arbitrate opens (byte 0) and carry record locks (byte 2^32 + position) between
// processes. One LockFile per process file; locks vanish with the process.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::engine {

class LockFile {
  public:
    enum class Result { ok, heldShared, heldExclusive, failed };

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens (creating if needed) the lock file beside the data file. Returns 0 or
    // an engine status (86 no descriptors, 94 refused, 2 other).
    int open(const std::string& dataPath);
    void close();
    // For a forked child: closes the inherited descriptor (the parent's description
    // and its locks stay with the parent).
    void closeInherited() { close(); }

    // Byte 0: shared while the file is open, exclusive for an exclusive open or a
    // replace. Never blocks. heldExclusive / heldShared name the conflicting lock.
    Result lockOpenShared();
    Result lockOpenExclusive();
    void unlockOpen();

    // Record byte of a position.
    Result lockRecord(int64_t position);
    void unlockRecord(int64_t position);
    // True when another process holds the record's lock.
    bool recordLockedByOther(int64_t position);

  private:
    Result setLock(short type, int64_t offset);
    int fd_ = -1;
};

}  // namespace kvx::engine
