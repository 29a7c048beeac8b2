// StdFile: the program's plain buffered file (view, export and import files).
// One 4096-byte buffer serves either reading or writing; positions are 64-bit;
// lines are read byte-wise and text mode writes line feeds as CR LF.
#pragma once

#include <cstdint>

#include "base/Estring.h"

namespace kvx {

// Every operation records its result in error() and most return it:
//   0 success; kNoFile (6) when no file is open; kShortWrite (112) when the
//   system wrote fewer bytes than asked (disk full); kEndOfFile (-1) at end of
//   file; any other value is the errno of the failed system call (a sharing
//   conflict at open is EACCES).
//
// Share modes are kept between processes (and between StdFile objects of one
// process) with open-file-description locks on bytes far beyond any data, so a
// conflicting open fails instead of waiting. Files opened by other programs
// without these locks are not affected (the locks are advisory).
//
// The object owns its buffer and its descriptor; the destructor flushes and
// closes. Not thread-safe.
class StdFile {
  public:
    // Open flags (bit set).
    static constexpr int kReadWrite = 0x01;  // with kWrite: read and write access
    static constexpr int kWrite = 0x02;      // write access; without it read only
    static constexpr int kCreate = 0x04;     // create a missing file
    static constexpr int kAppend = 0x08;     // keep the content, start at the end
    static constexpr int kInherit = 0x10;    // child processes inherit the descriptor
    static constexpr int kTextMode = 0x20;   // writeString writes LF as CR LF

    // Share modes (what other openers are denied).
    static constexpr int kDenyNone = 0;
    static constexpr int kDenyRead = 1;
    static constexpr int kDenyWrite = 2;
    static constexpr int kDenyReadWrite = 3;

    static constexpr int kNoFile = 6;
    static constexpr int kShortWrite = 112;
    static constexpr int kEndOfFile = -1;
    static constexpr int kBufferSize = 4096;

    StdFile();
    // Opens name when it is not empty; the caller checks error().
    StdFile(const Estring& name, int flags, int shareMode);
    ~StdFile();
    StdFile(const StdFile&) = delete;
    StdFile& operator=(const StdFile&) = delete;

    // Closes a file already open, then opens name. An existing file is
    // replaced (emptied) when kWrite is set without kAppend; a missing one is
    // created only with kCreate. With kAppend the position starts at the end.
    // Returns error().
    int open(const Estring& name, int flags, int shareMode);
    // Flushes and closes; 0 when no file was open. Returns the flush error if
    // there was one, else the close result.
    int close();
    // Writes the bytes waiting in the buffer. kNoFile without an open file.
    int flush();

    // Copies up to count bytes; *copied (when given) receives how many. Returns
    // 0, kEndOfFile when nothing at all could be copied, or the read error.
    int read(void* destination, int count, int* copied = nullptr);
    // The next byte (0..255), or -1 at end of file (error() 0) or on a read
    // error (error() holds it).
    int readByte();
    // Reads one line into destination (capacity bytes, terminator included):
    // at most capacity - 1 bytes, the rest of a longer line staying for the
    // next call. Ends at a line feed or a NUL byte (neither stored); carriage
    // returns and line feeds at the end are removed. Returns 0 for a line (also
    // an empty one or a last line without line feed), kEndOfFile at the end,
    // EINVAL when capacity < 2 (nothing read).
    int readLine(char* destination, int capacity);
    // The same for a whole line of any length.
    int readLine(Estring& line);

    // Buffers count bytes, writing the buffer whenever it is full; stops at the
    // first error. Returns error().
    int write(const void* source, int count);
    // Writes text; in text mode each line feed is written as CR LF.
    int writeString(const Estring& text);

    // The file's size on disk (bytes still in the buffer not counted); 0 and
    // error() set when it cannot be found.
    int64_t size();
    // The logical position: the next byte read or written.
    int64_t tell() const { return static_cast<int64_t>(systemPosition_) - filled_ + position_; }

    int error() const { return error_; }
    bool isOpen() const { return fd_ >= 0; }
    const Estring& name() const { return name_; }
    int shareMode() const { return shareMode_; }
    bool textMode() const { return textMode_; }

  private:
    enum class Mode { reading, writing };

    bool takeShareLocks(bool readAccess, bool writeAccess, int shareMode);
    bool refill();
    void enterReading();
    int nextLineByte(bool& consumedAny);
    int finishLine(bool storedAny, bool consumedAny);

    int fd_ = -1;
    int error_ = 0;
    char* buffer_;
    int position_ = 0;
    int filled_ = 0;
    Mode mode_ = Mode::reading;
    uint64_t systemPosition_ = 0;
    int shareMode_ = kDenyNone;
    Estring name_;
    bool textMode_ = false;
};

}  // namespace kvx
