// Splitting path texts at their last separator: '/' on this system, and '\'
// in texts from DOS or OS/2 dictionaries, view files or the user.
#pragma once

#include "base/Estring.h"

namespace kvx {

// Index of the last '/' or '\' in path, or -1.
inline int lastSeparator(const Estring& path) {
    int slash = path.findLast('/');
    int backslash = path.findLast('\\');
    return slash > backslash ? slash : backslash;
}

// The part after the last separator (the whole path when there is none).
inline Estring bareName(const Estring& path) {
    int at = lastSeparator(path);
    return at < 0 ? path : path.mid(at + 1, path.length());
}

// The part up to and including the last separator (empty when there is none).
inline Estring directoryPart(const Estring& path) {
    int at = lastSeparator(path);
    return at < 0 ? Estring() : path.left(at + 1);
}

}  // namespace kvx
