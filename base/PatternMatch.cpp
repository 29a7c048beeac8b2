// matchPattern: a recursive walk over the pattern; alternatives are tried by
// splicing each piece in front of the rest of the pattern.
#include "base/PatternMatch.h"

#include <cstring>
#include <string>

namespace kvx {

namespace {

unsigned char lowerByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// The members of one class, as a 256-entry table of lower-cased bytes.
struct CharClass {
    bool member[256];

    void set(int from, int to, bool value) {
        for (int c = from; c <= to; ++c) member[lowerByte(static_cast<unsigned char>(c))] = value;
    }
};

// Reads the class that starts after '[' at p (a ']' is known to follow);
// fills cls and returns the position after the closing ']'.
const unsigned char* readClass(const unsigned char* p, CharClass& cls) {
    bool adding = true;
    if (*p == '^') {
        adding = false;
        ++p;
    }
    for (bool& m : cls.member) m = !adding;
    if (*p == '-') {
        // A leading '-' is a range from byte 0 to the next character (to 255
        // when the class ends right there).
        if (p[1] == ']') {
            cls.set(0, 255, adding);
            return p + 2;
        }
        cls.set(0, p[1], adding);
        p += 2;
    }
    while (*p != ']') {
        unsigned char c = *p;
        if (c == '^') {
            adding = !adding;
            ++p;
        } else if (p[1] == '-' && p[2] == ']') {
            cls.set(c, 255, adding);
            p += 2;
        } else if (p[1] == '-' && p[2] != 0) {
            cls.set(c, p[2], adding);
            p += 3;
        } else {
            cls.set(c, c, adding);
            ++p;
        }
    }
    return p + 1;
}

bool matchFrom(const unsigned char* p, const unsigned char* t);

// Tries every alternative of the list whose '{' is at open and whose first
// '}' is at close, each followed by the rest of the pattern.
bool matchAlternatives(const unsigned char* open, const unsigned char* close,
                       const unsigned char* t) {
    const char* rest = reinterpret_cast<const char*>(close + 1);
    size_t restLength = std::strlen(rest);
    char small[512];
    std::string large;
    const unsigned char* piece = open + 1;
    for (;;) {
        const unsigned char* end = piece;
        while (end != close && *end != ',') ++end;
        size_t pieceLength = static_cast<size_t>(end - piece);
        size_t total = pieceLength + restLength;
        char* spliced = small;
        if (total >= sizeof small) {
            large.assign(total + 1, '\0');
            spliced = large.data();
        }
        std::memcpy(spliced, piece, pieceLength);
        std::memcpy(spliced + pieceLength, rest, restLength + 1);
        if (matchFrom(reinterpret_cast<const unsigned char*>(spliced), t)) return true;
        if (end == close) return false;
        piece = end + 1;
    }
}

bool matchFrom(const unsigned char* p, const unsigned char* t) {
    while (*p) {
        switch (*p) {
            case '?':
                if (!*t) return false;
                ++p;
                ++t;
                continue;
            case '*':
                if (p[1] == 0) return true;
                for (;;) {
                    if (matchFrom(p + 1, t)) return true;
                    if (!*t) return false;
                    ++t;
                }
            case '[':
                if (std::strchr(reinterpret_cast<const char*>(p + 1), ']')) {
                    if (!*t) return false;
                    CharClass cls;
                    p = readClass(p + 1, cls);
                    if (!cls.member[lowerByte(*t)]) return false;
                    ++t;
                    continue;
                }
                break;
            case '{': {
                const char* close = std::strchr(reinterpret_cast<const char*>(p + 1), '}');
                if (close)
                    return matchAlternatives(p, reinterpret_cast<const unsigned char*>(close), t);
                break;
            }
            default:
                break;
        }
        if (lowerByte(*p) != lowerByte(*t)) return false;
        ++p;
        ++t;
    }
    return *t == 0;
}

}  // namespace

bool matchPattern(const char* pattern, const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern ? pattern : "");
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text ? text : "");
    return matchFrom(p, t);
}

}  // namespace kvx
