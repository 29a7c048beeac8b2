// Directory listing over opendir/readdir/stat, and the making of absolute
// paths, for the file dialog.
#include "tui/StdDirectory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/PatternMatch.h"

namespace kvx {

namespace {

// The classic 16-bit date and time words of a modification time.
void dosDateTime(time_t when, uint16_t& date, uint16_t& timeWord) {
    // Both words stay 0 when the local-time conversion fails, or when the year falls outside
    // 1980..2107, the range of the 7-bit year field.
    struct tm local = {};
    date = 0;
    timeWord = 0;
    if (localtime_r(&when, &local) == nullptr) return;
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 1980 + 127) return;
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    timeWord =
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace

StdDirectory::StdDirectory(const Estring& dir) : directory(dir) {}

StdDirectory::~StdDirectory() {
    closeSearch();
}

// Safe to call repeatedly: the handle is nulled, so a second call closes nothing.
void StdDirectory::closeSearch() {
    if (handle_ != nullptr) closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
}

int StdDirectory::findFirst(const Estring& pattern, int mask) {
    closeSearch();
    pattern_ = pattern;
    attributes = mask;
    // An empty directory means the current one. When opendir fails without setting errno, the
    // status is kNoMoreFiles.
    DIR* stream = opendir(directory.isEmpty() ? "." : directory.c_str());
    if (stream == nullptr) {
        status = errno != 0 ? errno : dirstatus::kNoMoreFiles;
        return status;
    }
    handle_ = stream;
    return findNext();
}

int StdDirectory::findNext() {
    if (handle_ == nullptr) return status = dirstatus::kNoMoreFiles;
    for (;;) {
        // errno is cleared first, so that a null from readdir can be told apart as either the end
        // of the stream (errno still 0) or a read error.
        errno = 0;
        struct dirent* found = readdir(static_cast<DIR*>(handle_));
        if (found == nullptr) {
            status = errno != 0 ? errno : dirstatus::kNoMoreFiles;
            // The stream is closed at the end and on error, so later findNext calls answer
            // kNoMoreFiles.
            closeSearch();
            return status;
        }
        if (takeEntry(found->d_name)) return status = dirstatus::kOk;
    }
}

bool StdDirectory::takeEntry(const char* name) {
    // The pattern is tested before any stat call, so names that do not match cost no file-system
    // lookup.
    if (!matchPattern(pattern_.c_str(), name)) return false;
    Estring full = addTrailingBackslash(directory.isEmpty() ? Estring(".") : directory) + name;

    struct stat info = {};
    // A link is described by what it points to; a dangling link as itself.
    if (stat(full.c_str(), &info) != 0 && lstat(full.c_str(), &info) != 0) return false;

    int attr = 0;
    bool isDirectory = S_ISDIR(info.st_mode);
    if (isDirectory) attr |= fileattr::kDirectory;
    // A leading dot sets the hidden bit, so "." and ".." are listed only when the mask allows both
    // hidden entries and directories.
    if (name[0] == '.') attr |= fileattr::kHidden;
    if (access(full.c_str(), W_OK) != 0) attr |= fileattr::kReadOnly;
    const int restricted = fileattr::kHidden | fileattr::kSystem | fileattr::kDirectory;
    // An entry is dropped if it has any hidden, system or directory bit missing from the mask. The
    // read-only bit never filters. A mask of 0 lists only plain, visible files; kListAll lists
    // every entry.
    if ((attr & restricted & ~attributes) != 0) return false;

    entry = Entry();
    entry.attributes = static_cast<uint16_t>(attr);
    if (!isDirectory) {
        entry.size = info.st_size > static_cast<off_t>(UINT32_MAX)
                         ? UINT32_MAX
                         : static_cast<uint32_t>(info.st_size);
    }
    dosDateTime(info.st_mtime, entry.writeDate, entry.writeTime);
    // Because entry was just reset and the copy stops at 255 bytes, the last byte stays 0, so the
    // name is always terminated.
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    return true;
}

Estring fullPathName(const Estring& path) {
    std::string text(path.c_str());
    for (char& ch : text) {
        if (ch == '\\') ch = '/';
    }
    if (text.empty() || text[0] != '/') {
        std::vector<char> cwd(PATH_MAX + 1, '\0');
        // When getcwd fails, the path is resolved against the root instead.
        std::string joined = getcwd(cwd.data(), cwd.size()) != nullptr ? cwd.data() : "/";
        joined.push_back('/');
        joined.append(text);
        text.swap(joined);
    }

    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets the text after the last '/' be taken as a part. A trailing '/' yields an empty
    // part, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (part == "..") {
            // ".." removes the previous part but never climbs above the root. With the current
            // directory /home, "a/./b/../c" gives /home/a/c.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }

    if (parts.empty()) return Estring("/");
    std::string result;
    for (const std::string& part : parts) {
        result.push_back('/');
        result.append(part);
    }
    return Estring(result.c_str());
}

}  // namespace kvx
