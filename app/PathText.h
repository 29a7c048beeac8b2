// Splitting path texts at their last separator ('/' on this system, and '\'
// in texts from DOS or OS/2 dictionaries, view files or the user), and
// fitting a long path into a window line.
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

// text as it fits in width columns: unchanged when it fits, otherwise "..."
// followed by its last width - 3 characters (the file name end of a path).
inline Estring fitPathText(const Estring& text, int width) {
    if (text.length() <= width) return text;
    if (width <= 3) return text.right(width > 0 ? width : 0);
    return Estring("...") + text.right(width - 3);
}

}  // namespace kvx
