// StdDirectory: the listing of one directory's entries that match a wildcard
// pattern, one entry at a time, with each entry's size, attributes and time of
// last write. Also fullPathName, which makes a path absolute. Both stand for
// the file-system services the file dialog needs.
#pragma once

#include <cstdint>

#include "base/Estring.h"

namespace kvx {

// Entry attribute bits, in the classic directory-entry encoding.
namespace fileattr {
constexpr int kReadOnly = 0x01;   // the entry is not writable by this process
constexpr int kHidden = 0x02;     // the name starts with '.'
constexpr int kSystem = 0x04;     // never set on this system
constexpr int kDirectory = 0x10;  // the entry is a directory (or a link to one)
constexpr int kArchived = 0x20;   // never set on this system
// The mask that lists every kind of entry: normal, read-only, hidden, system
// and archived files, and directories.
constexpr int kListAll = 0x37;
}  // namespace fileattr

// Listing statuses besides the operating system's error numbers.
namespace dirstatus {
constexpr int kOk = 0;
constexpr int kNoMoreFiles = 18;
}  // namespace dirstatus

// Use: construct over a directory, findFirst(pattern, mask), then findNext()
// until it answers non-zero; entry holds the current entry after each 0.
// The object owns the open directory stream and closes it in its destructor
// or when findFirst starts again. Not copyable. Entries come in the order the
// file system gives them; "." and ".." are listed like any directory.
class StdDirectory {
  public:
    struct Entry {
        uint32_t size = 0;        // bytes; 0 for a directory; files above 4 GiB show 0xFFFFFFFF
        uint32_t reserved = 0;    // always 0
        uint16_t attributes = 0;  // fileattr bits
        uint16_t writeTime = 0;   // hours << 11 | minutes << 5 | seconds / 2 (local time)
        uint16_t writeDate = 0;   // (year - 1980) << 9 | month << 5 | day; 0 before 1980
        char name[256] = {};      // NUL-terminated, cut at 255 bytes
    };

    explicit StdDirectory(const Estring& directory);
    virtual ~StdDirectory();
    StdDirectory(const StdDirectory&) = delete;
    StdDirectory& operator=(const StdDirectory&) = delete;

    // Starts a search for the names matching pattern (matchPattern wildcards,
    // letter case ignored) among the entries whose hidden, system and
    // directory bits are all allowed by attributes. 0 with the first entry,
    // 18 when nothing matches, or the system's error number when the
    // directory cannot be read.
    int findFirst(const Estring& pattern, int attributes);
    // 0 with the next entry; 18 when the search is exhausted (also without a
    // search); another status on a read error.
    int findNext();

    Entry entry;
    Estring directory;
    int attributes = 0;
    int status = 0;

  private:
    void closeSearch();
    // Fills entry for name; false when the entry is not wanted.
    bool takeEntry(const char* name);

    void* handle_ = nullptr;  // the open DIR stream, or null
    Estring pattern_;
};

// The absolute form of path: relative to the current directory when it does
// not start with '/', '\' counted as '/', "." and ".." and repeated
// separators resolved by their text (links are not followed), no trailing
// '/' except for the root itself. An empty path gives the current directory.
Estring fullPathName(const Estring& path);

}  // namespace kvx
