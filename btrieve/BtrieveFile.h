// BtrieveFile: the program's handle on one file of the record manager. Each
// engine operation is one method; all of them (except the static create) go
// through one central call that serializes calls on the file and waits out
// other users' record and file locks.
#pragma once

#include <cstdint>

#include "base/Estring.h"
#include "btrieve/RecursiveMutex.h"
#include "btrieve/StatusText.h"

namespace kvx {

// Ownership and lifetime: the object owns its 128-byte position block, its
// name and its mutex. Construction leaves it closed, with an empty name and a
// data length of 0; destruction closes the file when it is open. Not copyable
// or movable (the engine names the handle by the block inside the object).
//
// Failure: every operation returns the engine's 16-bit status and keeps it for
// status(); 0 is success. 20 means no engine could be loaded; 65535 means the
// file's mutex could not be taken. Nothing is shown to the user except the
// lock-wait message (see LockWaitUi.h).
//
// Buffers: a key buffer is at least 255 bytes (the engine is always told 255);
// a record buffer is at least dataLength() bytes. For reads, set the data
// length to the buffer size first; afterwards it holds the length read.
//
// Threads: calls on one object are serialized by its recursive mutex, which is
// let go while a lock wait shows its message.
class BtrieveFile {
  public:
    static constexpr int kPositionBlockSize = 128;
    static constexpr int kKeyLength = 255;
    static constexpr int kStatBufferSize = 2251;

    BtrieveFile();
    virtual ~BtrieveFile();
    BtrieveFile(const BtrieveFile&) = delete;
    BtrieveFile& operator=(const BtrieveFile&) = delete;

    // Opens name ("path" or "path+owner": the owner name follows the last
    // '+'). Closes an open file first. On success the data length becomes the
    // file's record length from Stat (0 when Stat fails). On failure the file
    // stays closed and fileName() is the attempted name.
    std::uint16_t open(const Estring& name, int mode = 0);
    // Closes; the file stays marked open only when the close fails.
    std::uint16_t close();

    // Writes; the engine may write auto-increment values back into record.
    std::uint16_t insert(void* record, int keyNumber);
    std::uint16_t update(void* record, int keyNumber);
    std::uint16_t deleteRecord(int keyNumber);

    // Keyed reads: the record into record, its key value into key.
    std::uint16_t getEqual(void* key, void* record, int keyNumber);
    std::uint16_t getNext(void* key, void* record, int keyNumber);
    std::uint16_t getPrevious(void* key, void* record, int keyNumber);
    std::uint16_t getGreater(void* key, void* record, int keyNumber);
    std::uint16_t getGreaterOrEqual(void* key, void* record, int keyNumber);
    std::uint16_t getLess(void* key, void* record, int keyNumber);
    std::uint16_t getLessOrEqual(void* key, void* record, int keyNumber);
    std::uint16_t getFirst(void* key, void* record, int keyNumber);
    std::uint16_t getLast(void* key, void* record, int keyNumber);

    // Physical-order reads (key buffer passed but not used by the engine).
    std::uint16_t stepFirst(void* key, void* record);
    std::uint16_t stepLast(void* key, void* record);
    std::uint16_t stepNext(void* key, void* record);
    std::uint16_t stepPrevious(void* key, void* record);

    // The current record's 4-byte position, or 0 when the engine refuses.
    std::uint32_t getPosition();
    // Reads the record at position; for keyNumber >= 0 also its key value and
    // the logical position on that key.
    std::uint16_t getDirect(std::uint32_t position, void* key, void* record, int keyNumber);

    // Fills buffer (at least kStatBufferSize bytes) with the file statistics.
    std::uint16_t stat(void* buffer);
    // File flags from Stat (bit 0: variable-length records), 0 when Stat fails.
    std::uint16_t fileFlags();

    std::uint16_t setOwner(const Estring& owner, int mode);
    std::uint16_t clearOwner();
    // specs: segmentCount key specifications of 16 bytes each.
    std::uint16_t createIndex(const void* specs, int segmentCount);
    // keyNumber + 128 keeps the numbers of the indexes above it.
    std::uint16_t dropIndex(int keyNumber);

    // percent (0.00 to 100.00) of the way through the key or, for a negative
    // keyNumber, through physical order; keyOrPosition is then a 4-byte record
    // position, otherwise a key buffer. percent is left alone on failure.
    std::uint16_t findPercentage(float& percent, const void* keyOrPosition, int keyNumber);

    // Creates a file straight through the engine (no mutex, no lock wait).
    // replaceExisting false makes the engine refuse an existing file.
    static std::uint16_t create(const void* fileSpec, int specLength, const Estring& fileName,
                                bool replaceExisting);

    std::uint16_t status() const { return lastStatus_; }
    const Estring& fileName() const { return fileName_; }
    std::uint16_t dataLength() const { return dataLength_; }
    void setDataLength(std::uint16_t n) { dataLength_ = n; }
    bool isOpen() const { return open_; }

  protected:
    // The central call: calls the engine under the file's mutex. Statuses 84
    // and 85 are waited out (see LockWaitUi.h) unless operation carries a
    // no-wait lock bias (+200, +400); a wait bias (+100, +300) is sent in its
    // no-wait form and waited out here. Returns 65535 when the mutex cannot
    // be taken. Does not touch status().
    std::uint16_t call(std::uint16_t operation, void* data, std::uint16_t& dataLength, void* key,
                       int keyNumber);

  private:
    // The retry loop for locked records and files; entered holding the mutex
    // once, returns having released it.
    std::uint16_t waitOutLock(std::uint16_t operation, void* data, std::uint16_t& dataLength,
                              void* key, int keyNumber, std::uint16_t status);
    std::uint16_t engine(std::uint16_t operation, void* data, std::uint16_t& dataLength, void* key,
                         int keyNumber);
    std::uint16_t readCall(std::uint16_t operation, void* key, void* record, int keyNumber);
    std::uint16_t remember(std::uint16_t status) { return lastStatus_ = status; }

    alignas(8) unsigned char positionBlock_[kPositionBlockSize];
    bool open_;
    std::uint16_t lastStatus_;
    std::uint16_t dataLength_;
    Estring fileName_;
    RecursiveMutex mutex_;
};

}  // namespace kvx
