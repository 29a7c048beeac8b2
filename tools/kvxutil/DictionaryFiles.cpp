// Finding a dictionary's files and the data files its locations name.
#include "tools/kvxutil/DictionaryFiles.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <cstring>

namespace kvx {

namespace {

// Byte offset and width of the location text in each FILE.DDF record. Records too short to hold
// the whole field are skipped.
constexpr int kLocationOffset = 22;
constexpr int kLocationLength = 64;

// The entry of dir whose name equals name without regard to case (exact first).
bool findEntry(const Estring& dir, const Estring& name, Estring& found) {
    struct stat st {};
    Estring exact = addTrailingBackslash(dir) + name;
    // The exact name is tried first, so the directory is only scanned when the case differs. lstat
    // also matches a symbolic link itself, which the callers' type checks then reject.
    if (::lstat(exact, &st) == 0) {
        found = name;
        return true;
    }
    // An empty dir means the current directory.
    DIR* d = ::opendir(dir.isEmpty() ? "." : dir.c_str());
    if (!d) return false;
    bool matched = false;
    while (dirent* e = ::readdir(d)) {
        // When several entries differ only in case, the first one readdir returns wins.
        if (strcasecmp(e->d_name, name) == 0) {
            found = e->d_name;
            matched = true;
            break;
        }
    }
    ::closedir(d);
    return matched;
}

bool isRegularFile(const Estring& path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const Estring& path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks the '/'-separated components below dir; no "..", no symbolic links.
bool walk(const Estring& dir, const std::vector<Estring>& parts, Estring& relative) {
    // current holds the full path used for the checks, and below holds the path relative to dir
    // that is returned. Every step but the last must be a real directory and the last a regular
    // file, so a symbolic link anywhere fails the walk.
    Estring current = dir;
    Estring below;
    for (size_t i = 0; i < parts.size(); ++i) {
        Estring actual;
        if (!findEntry(current, parts[i], actual)) return false;
        current = addTrailingBackslash(current) + actual;
        below = below.isEmpty() ? actual : addTrailingBackslash(below) + actual;
        bool last = i + 1 == parts.size();
        if (last ? !isRegularFile(current) : !isDirectory(current)) return false;
    }
    relative = below;
    // An empty component list never resolves.
    return !parts.empty();
}

}  // namespace

std::vector<Estring> findDictionaryFiles(const Estring& dir) {
    std::vector<Estring> found;
    // The fixed order of this list gives the order of the result.
    for (const char* name : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}) {
        Estring actual;
        if (findEntry(dir, name, actual) && isRegularFile(addTrailingBackslash(dir) + actual))
            found.push_back(actual);
    }
    return found;
}

std::vector<Estring> dictionaryLocations(const LegacyFile& fileDdf) {
    std::vector<Estring> locations;
    for (const std::vector<uint8_t>& record : fileDdf.records) {
        if (record.size() < static_cast<size_t>(kLocationOffset + kLocationLength)) continue;
        // Surrounding blanks are trimmed, and an all-blank location is left out.
        Estring location = fromFixed(record.data() + kLocationOffset, kLocationLength).trim();
        if (!location.isEmpty()) locations.push_back(location);
    }
    return locations;
}

bool resolveLocation(const Estring& dir, const Estring& location, Estring& relative) {
    Estring text = location;
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '\\') text.setAt(i, '/');
    }
    // A drive prefix is dropped: "C:\DATA\CUST.DAT" becomes "/DATA/CUST.DAT", whose leading empty
    // component the loop below then skips.
    if (text.length() >= 2 && text[1] == ':') text = text.mid(2, text.length() - 2);
    std::vector<Estring> parts;
    int start = 0;
    // The loop runs to i == length so that the last component is closed without a trailing '/'.
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text[i] != '/') continue;
        if (i == start) {  // empty component ("a//b", leading '/')
            start = i + 1;
            continue;
        }
        Estring part = text.mid(start, i - start);
        start = i + 1;
        if (std::strcmp(part, ".") == 0) continue;
        // Any ".." rejects the whole location rather than letting it climb out of dir.
        if (std::strcmp(part, "..") == 0) return false;
        parts.push_back(part);
    }
    if (parts.empty()) return false;
    if (walk(dir, parts, relative)) return true;
    // Fallback: when "DATA/CUST.DAT" is not found under dir, "CUST.DAT" is tried directly in dir.
    return walk(dir, std::vector<Estring>{parts.back()}, relative);
}

}  // namespace kvx
