// Estring storage management, substrings, trimming, comparisons and the path helpers.
#include "base/Estring.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace kvx {

// Starts in the inline buffer; capacity_ counts the terminator byte, so up to kInlineChars
// characters fit without a heap block.
Estring::Estring() : buffer_(inline_), capacity_(kInlineChars + 1), length_(0) {
    inline_[0] = 0;
}

Estring::Estring(int reserveChars) : Estring() {
    // Smaller reservations already fit inline.
    if (reserveChars >= kInlineChars + 1) takeBlock(reserveChars + 1, false);
}

Estring::Estring(const char* s) : Estring() {
    if (s) setFrom(s, static_cast<int>(std::strlen(s)));
}

Estring::Estring(const Estring& other) : Estring() {
    setFrom(other.buffer_, other.length_);
}

Estring::Estring(Estring&& other) noexcept : Estring() {
    // A heap block is handed over and other is left empty and inline; inline text has to be
    // copied, because other's inline_ cannot move.
    if (other.onHeap()) {
        buffer_ = other.buffer_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        other.buffer_ = other.inline_;
        other.capacity_ = kInlineChars + 1;
        other.length_ = 0;
        other.inline_[0] = 0;
    } else {
        setFrom(other.buffer_, other.length_);
    }
}

Estring::Estring(char ch, int count) : Estring() {
    if (count <= 0) return;
    // reserve only reallocates when count characters and the terminator do not fit.
    reserve(count);
    std::memset(buffer_, ch, static_cast<size_t>(count));
    length_ = count;
    buffer_[count] = 0;
}

Estring::Estring(const char* s, int maxLength) : Estring() {
    if (!s || maxLength <= 0) return;
    // Stops at the first NUL within maxLength, for fixed-width fields. For example, "AB\0C" with
    // maxLength 4 gives "AB".
    const void* nul = std::memchr(s, 0, static_cast<size_t>(maxLength));
    int n = nul ? static_cast<int>(static_cast<const char*>(nul) - s) : maxLength;
    setFrom(s, n);
}

Estring::~Estring() {
    if (onHeap()) std::free(buffer_);
}

// Aborts when the allocation fails. grow only asks for a capacity larger than the old one, so
// copying the whole old capacity (terminator included) fits in the new block; the old block is
// freed only when it is on the heap.
void Estring::takeBlock(int newCapacity, bool keepContent) {
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(newCapacity)));
    if (!block) std::abort();  // out of memory: nothing sensible can follow
    if (keepContent) std::memcpy(block, buffer_, static_cast<size_t>(capacity_));
    if (onHeap()) std::free(buffer_);
    buffer_ = block;
    capacity_ = newCapacity;
}

// Drops the content when it reallocates, so callers use it only before overwriting the whole text.
void Estring::reserve(int n) {
    if (n < capacity_) return;
    takeBlock(n + 1, false);
    length_ = 0;
    buffer_[0] = 0;
}

// Keeps the content and adds a quarter of headroom: growing to 100 characters gives a capacity of
// 126. Answers whether a new block was taken.
bool Estring::grow(int n) {
    if (n < capacity_) return false;
    takeBlock(n + n / 4 + 1, true);
    return true;
}

void Estring::setFrom(const char* data, int n) {
    // reserve could free or overwrite the source, so a part of our own storage is copied through a
    // separate string first.
    if (data >= buffer_ && data < buffer_ + capacity_) {
        // Source inside our own storage (self-assignment of a part): keep it intact.
        Estring copy;
        copy.setFrom(data, n);
        *this = copy;
        return;
    }
    reserve(n);
    if (n > 0) std::memcpy(buffer_, data, static_cast<size_t>(n));
    buffer_[n] = 0;
    length_ = n;
}

Estring& Estring::operator=(const Estring& other) {
    if (this != &other) setFrom(other.buffer_, other.length_);
    return *this;
}

Estring& Estring::operator=(Estring&& other) noexcept {
    if (this == &other) return *this;
    // Takes other's block when we are inline or when it is at least as large as ours; otherwise
    // copying keeps our larger block. For example, our 200-byte heap block with other's 50-byte
    // block means a copy into our 200.
    if (other.onHeap() && (!onHeap() || other.capacity_ >= capacity_)) {
        if (onHeap()) std::free(buffer_);
        buffer_ = other.buffer_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        other.buffer_ = other.inline_;
        other.capacity_ = kInlineChars + 1;
        other.length_ = 0;
        other.inline_[0] = 0;
    } else {
        setFrom(other.buffer_, other.length_);
    }
    return *this;
}

Estring& Estring::operator=(const char* s) {
    // A null pointer empties the string and keeps its storage.
    if (!s) {
        length_ = 0;
        buffer_[0] = 0;
        return *this;
    }
    setFrom(s, static_cast<int>(std::strlen(s)));
    return *this;
}

Estring& Estring::assign(const char* data, int n) {
    if (n < 0) n = 0;
    setFrom(data, n);
    return *this;
}

Estring& Estring::operator+=(const Estring& other) {
    // Appending to itself goes through a copy, because grow may free the buffer being read.
    if (this == &other) {
        Estring copy(other);
        return *this += copy;
    }
    int n = other.length_;
    grow(length_ + n);
    // n + 1 bytes carry the terminator along.
    std::memcpy(buffer_ + length_, other.buffer_, static_cast<size_t>(n) + 1);
    length_ += n;
    return *this;
}

Estring& Estring::operator+=(const char* s) {
    if (!s) return *this;
    // A pointer into our own storage is copied first, for the same reason as self-append.
    if (s >= buffer_ && s < buffer_ + capacity_) {
        Estring copy(s);
        return *this += copy;
    }
    int n = static_cast<int>(std::strlen(s));
    grow(length_ + n);
    std::memcpy(buffer_ + length_, s, static_cast<size_t>(n) + 1);
    length_ += n;
    return *this;
}

Estring& Estring::operator+=(char ch) {
    grow(length_ + 1);
    buffer_[length_] = ch;
    ++length_;
    buffer_[length_] = 0;
    return *this;
}

void Estring::setAt(int i, char ch) {
    if (i < 0) return;
    // Writing past the end pads the skipped bytes with blanks: "ab" with setAt(4, 'x') becomes "ab
    // x".
    if (i >= length_) {
        int newLength = i + 1;
        grow(newLength);
        // Bytes skipped over (callers write at most at index length) stay defined.
        for (int k = length_; k < i; ++k) buffer_[k] = ' ';
        length_ = newLength;
        buffer_[length_] = 0;
    }
    buffer_[i] = ch;
    // Writing a 0 byte cuts the string at i.
    if (ch == 0) length_ = i;
}

int Estring::find(char ch) const {
    // The terminator is not content, so searching for 0 finds nothing.
    if (ch == 0) return -1;
    const void* p = std::memchr(buffer_, ch, static_cast<size_t>(length_));
    return p ? static_cast<int>(static_cast<const char*>(p) - buffer_) : -1;
}

int Estring::findLast(char ch) const {
    if (ch == 0) return -1;
    for (int i = length_ - 1; i >= 0; --i)
        if (buffer_[i] == ch) return i;
    return -1;
}

Estring Estring::left(int n) const {
    if (n < 0) n = 0;
    if (n > length_) n = length_;
    Estring out;
    out.setFrom(buffer_, n);
    return out;
}

Estring Estring::mid(int pos, int n) const {
    // A negative pos becomes a huge unsigned value and is clamped to the length, which gives an
    // empty result; n of 0 or less means the rest. For example, "abcdef".mid(2, 0) gives "cdef",
    // mid(2, 3) gives "cde" and mid(-1, 2) gives "".
    unsigned upos = static_cast<unsigned>(pos);
    if (upos > static_cast<unsigned>(length_)) upos = static_cast<unsigned>(length_);
    unsigned rest = static_cast<unsigned>(length_) - upos;
    unsigned un = static_cast<unsigned>(n);
    if (un == 0 || un > rest) un = rest;
    Estring out;
    out.setFrom(buffer_ + upos, static_cast<int>(un));
    return out;
}

Estring Estring::right(int n) const {
    // An n that is out of range gives the whole string.
    if (n < 0 || n > length_) n = length_;
    Estring out;
    out.setFrom(buffer_ + length_ - n, n);
    return out;
}

Estring Estring::dropRight(int n) const {
    if (n < 0) n = 0;
    // Dropping the whole length or more gives an empty string.
    if (n >= length_) return Estring();
    return left(length_ - n);
}

Estring Estring::trimRight() const {
    int end = length_;
    while (end > 0 && isWhiteSpace(static_cast<unsigned char>(buffer_[end - 1]))) --end;
    return left(end);
}

Estring Estring::trimLeft() const {
    int start = 0;
    while (start < length_ && isWhiteSpace(static_cast<unsigned char>(buffer_[start]))) ++start;
    Estring out;
    out.setFrom(buffer_ + start, length_ - start);
    return out;
}

Estring Estring::trim() const {
    return trimLeft().trimRight();
}

Estring Estring::padRight(int width, char fill) const {
    if (width <= 0) return Estring();
    // A longer text is cut: "abcdef".padRight(4, ' ') gives "abcd", and "ab".padRight(4, '.')
    // gives "ab..".
    if (length_ >= width) return left(width);
    Estring out(fill, width);
    std::memcpy(out.buffer_, buffer_, static_cast<size_t>(length_));
    return out;
}

Estring Estring::padLeft(int width, char fill) const {
    if (width <= 0) return Estring();
    // A longer text keeps its right end: "abcdef".padLeft(4, ' ') gives "cdef".
    if (length_ >= width) return right(width);
    Estring out(fill, width);
    std::memcpy(out.buffer_ + width - length_, buffer_, static_cast<size_t>(length_));
    return out;
}

int Estring::compare(const char* a, const char* b) {
    // Null compares as empty. Only A to Z are folded, and bytes compare unsigned: "abc" against
    // "ABD" gives 'c' - 'd', which is -1.
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++pa, ++pb) {
        unsigned ca = *pa, cb = *pb;
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

Estring operator+(const char* a, const Estring& b) {
    int na = static_cast<int>(std::strlen(a));
    // Reserved to the final length, so the append does not reallocate.
    Estring out(na + b.length());
    out.assign(a, na);
    out += b;
    return out;
}

Estring operator+(const Estring& a, const char* b) {
    int nb = static_cast<int>(std::strlen(b));
    Estring out(a.length() + nb);
    // Copy-assignment keeps the reserved block, because reserve only reallocates when the text
    // does not fit.
    out = a;
    out += b;
    return out;
}

Estring operator+(const Estring& a, const Estring& b) {
    Estring out(a.length() + b.length());
    out = a;
    out += b;
    return out;
}

Estring fromInt(int value) {
    char digits[16];
    // Widened so that negating the smallest int cannot overflow; digits are collected in reverse
    // and written from the end.
    long long v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    Estring out;
    if (negative) out += '-';
    while (n > 0) out += digits[--n];
    return out;
}

Estring fromFixed(const void* field, int width) {
    // Reads up to width bytes, stopping at a NUL, and drops trailing white space.
    return Estring(static_cast<const char*>(field), width).trimRight();
}

Estring addTrailingBackslash(const Estring& dir) {
    // An empty directory stays empty, so the candidate becomes the bare file name relative to the
    // current directory.
    if (dir.isEmpty()) return dir;
    char last = dir[dir.length() - 1];
    if (last == '/' || last == '\\') return dir;
    return dir + "/";
}

// Consumes pathList from the front; ';' and ':' both separate entries. For example, ".;ddf" tries
// "./file.ddf" and then "ddf/file.ddf". When nothing is found, pathList ends up empty.
bool findOnPath(const Estring& fileName, Estring& pathList, Estring& result) {
    while (true) {
        int cut = -1;
        for (int i = 0; i < pathList.length(); ++i) {
            if (pathList[i] == ';' || pathList[i] == ':') {
                cut = i;
                break;
            }
        }
        Estring directory;
        if (cut < 0) {
            directory = pathList;
            pathList = "";
        } else {
            directory = pathList.left(cut);
            pathList = pathList.mid(cut + 1, 0);
        }
        Estring candidate = addTrailingBackslash(directory) + fileName;
        struct stat info;
        // Only a regular file counts, so a directory with the wanted name is skipped.
        if (::stat(candidate, &info) == 0 && S_ISREG(info.st_mode)) {
            result = candidate;
            return true;
        }
        // Tested after the try, so the last entry, and a list without separators, is still tried
        // once.
        if (pathList.isEmpty()) return false;
    }
}

}  // namespace kvx
