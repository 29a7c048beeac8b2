// Resolving dictionary locations to paths on this system (see DictionaryPath.h).
#include "dictionary/DictionaryPath.h"

#include <dirent.h>
#include <sys/stat.h>

namespace kvx {

namespace {

// The characters of text from index from on ("" when from is at or past the end).
Estring tail(const Estring& text, int from) {
    return from >= text.length() ? Estring() : text.right(text.length() - from);
}

bool pathExists(const Estring& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const Estring& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// path joined with a further component.
Estring joinPath(const Estring& base, const Estring& component) {
    if (base.isEmpty()) return component;
    if (base[base.length() - 1] == '/') return base + component;
    return base + "/" + component;
}

// The entry of directory whose name equals name apart from letter case
// (A-Z folded, as every name comparison of the program does).
bool findEntryIgnoringCase(const Estring& directory, const Estring& name, Estring& found) {
    DIR* dir = ::opendir(directory.isEmpty() ? "." : directory.c_str());
    if (!dir) return false;
    bool matched = false;
    while (struct dirent* entry = ::readdir(dir)) {
        if (Estring::compare(entry->d_name, name) == 0) {
            found = entry->d_name;
            matched = true;
            break;
        }
    }
    ::closedir(dir);
    return matched;
}

// path as written when it exists, else with each component matched without
// regard to letter case. False when some component has no match.
bool matchExisting(const Estring& path, Estring& result) {
    if (pathExists(path)) {
        result = path;
        return true;
    }
    Estring built = path.length() > 0 && path[0] == '/' ? Estring("/") : Estring();
    int start = built.length();
    while (start <= path.length()) {
        int end = start;
        while (end < path.length() && path[end] != '/') ++end;
        Estring component = path.mid(start, end - start);
        if (end > start) {
            Estring candidate = joinPath(built, component);
            if (component == "." || component == ".." || pathExists(candidate)) {
                built = candidate;
            } else {
                Estring entry;
                if (!findEntryIgnoringCase(built, component, entry)) return false;
                built = joinPath(built, entry);
            }
        }
        start = end + 1;
    }
    result = built;
    return true;
}

// Splits path at its last '/': directory ("" when none, "/" for the root) and
// file name.
void splitPath(const Estring& path, Estring& directory, Estring& name) {
    int slash = path.findLast('/');
    if (slash < 0) {
        directory = Estring();
        name = path;
        return;
    }
    directory = slash == 0 ? Estring("/") : path.left(slash);
    name = tail(path, slash + 1);
}

}  // namespace

Estring normalizeDictionaryPath(const Estring& location) {
    Estring path = location;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '\\') path[i] = '/';
    if (path.length() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path = tail(path, 2);
    return path;
}

Estring resolveDictionaryPath(const Estring& location, const Estring& dictionaryDirectory) {
    Estring given = normalizeDictionaryPath(location);
    if (given.isEmpty()) return given;

    Estring candidates[2];
    int candidateCount = 0;
    candidates[candidateCount++] = given;
    if (!dictionaryDirectory.isEmpty()) {
        Estring relative = given;
        while (relative.length() > 0 && relative[0] == '/') relative = tail(relative, 1);
        if (!relative.isEmpty())
            candidates[candidateCount++] =
                joinPath(normalizeDictionaryPath(dictionaryDirectory), relative);
    }

    Estring result;
    for (int i = 0; i < candidateCount; ++i)
        if (matchExisting(candidates[i], result)) return result;

    // Nothing exists yet: keep the file name, find the directory.
    for (int i = 0; i < candidateCount; ++i) {
        Estring directory, name;
        splitPath(candidates[i], directory, name);
        if (name.isEmpty()) continue;
        if (directory.isEmpty()) return candidates[i];
        Estring matched;
        if (matchExisting(directory, matched) && isDirectory(matched))
            return joinPath(matched, name);
    }
    return given;
}

}  // namespace kvx
