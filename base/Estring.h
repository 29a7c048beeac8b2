// Estring: the program's one text type. A value type with deep copies; texts
// of up to 20 characters live inside the object, longer ones in a heap block
// the object owns. Characters are single code-page bytes. Every comparison
// between Estrings folds only 'A'-'Z', which dictionary lookups rely on.
//
// Also here: the small text helpers used with it (fromInt, fromFixed) and the
// two path helpers (addTrailingBackslash, findOnPath).
#pragma once

#include <cstddef>

namespace kvx {

class Estring {
  public:
    // Writing through operator[] goes through setAt, so it keeps length and
    // terminator right; reading gives the character.
    class CharRef {
      public:
        CharRef(Estring& owner, int index) : owner_(owner), index_(index) {}
        operator char() const { return owner_.charAt(index_); }
        CharRef& operator=(char ch) {
            owner_.setAt(index_, ch);
            return *this;
        }
        CharRef& operator=(const CharRef& other) { return *this = static_cast<char>(other); }

      private:
        Estring& owner_;
        int index_;
    };

    static constexpr int kInlineChars = 20;

    Estring();
    explicit Estring(int reserve);
    Estring(const char* s);  // NOLINT: implicit by design, texts are passed as literals
    Estring(const Estring& other);
    Estring(Estring&& other) noexcept;
    Estring(char ch, int count);
    Estring(const char* s, int maxLength);
    ~Estring();

    // Storage for a text of n characters that will replace the content
    // (content not kept). Never returns to the inline area.
    void reserve(int n);
    // Room for n characters keeping the content; true when storage moved.
    bool grow(int n);

    Estring& operator=(const Estring& other);
    Estring& operator=(Estring&& other) noexcept;
    Estring& operator=(const char* s);
    Estring& assign(const char* data, int n);
    Estring& operator+=(const Estring& other);
    Estring& operator+=(const char* s);
    Estring& operator+=(char ch);

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    bool isEmpty() const { return length_ == 0; }
    const char* c_str() const { return buffer_; }
    operator const char*() const { return buffer_; }

    CharRef operator[](int i) { return CharRef(*this, i); }
    char operator[](int i) const { return charAt(i); }
    char charAt(int i) const { return buffer_[clampIndex(i)]; }
    void setAt(int i, char ch);

    int find(char ch) const;
    int findLast(char ch) const;

    Estring left(int n) const;
    Estring mid(int pos, int n) const;
    Estring right(int n) const;
    Estring dropRight(int n) const;

    Estring trimRight() const;
    Estring trimLeft() const;
    Estring trim() const;
    Estring padRight(int width, char fill) const;
    Estring padLeft(int width, char fill) const;

    // Case-insensitive (A-Z only) comparison value, as the relational operators use.
    static int compare(const char* a, const char* b);

  private:
    int clampIndex(int i) const { return i >= capacity_ ? capacity_ - 1 : i; }
    bool onHeap() const { return buffer_ != inline_; }
    void takeBlock(int newCapacity, bool keepContent);
    void setFrom(const char* data, int n);

    char* buffer_;
    int capacity_;
    int length_;
    char inline_[kInlineChars + 1];
};

Estring operator+(const char* a, const Estring& b);
Estring operator+(const Estring& a, const char* b);
Estring operator+(const Estring& a, const Estring& b);

inline bool operator==(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) == 0;
}
inline bool operator!=(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) != 0;
}
inline bool operator<(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) < 0;
}
inline bool operator>(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) > 0;
}
inline bool operator<=(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) <= 0;
}
inline bool operator>=(const Estring& a, const Estring& b) {
    return Estring::compare(a, b) >= 0;
}
inline bool operator==(const Estring& a, const char* b) {
    return Estring::compare(a, b) == 0;
}
inline bool operator!=(const Estring& a, const char* b) {
    return Estring::compare(a, b) != 0;
}
inline bool operator<(const Estring& a, const char* b) {
    return Estring::compare(a, b) < 0;
}
inline bool operator>(const Estring& a, const char* b) {
    return Estring::compare(a, b) > 0;
}
inline bool operator<=(const Estring& a, const char* b) {
    return Estring::compare(a, b) <= 0;
}
inline bool operator>=(const Estring& a, const char* b) {
    return Estring::compare(a, b) >= 0;
}

inline bool operator==(const char* a, const Estring& b) {
    return Estring::compare(a, b) == 0;
}
inline bool operator!=(const char* a, const Estring& b) {
    return Estring::compare(a, b) != 0;
}
inline bool operator<(const char* a, const Estring& b) {
    return Estring::compare(a, b) < 0;
}
inline bool operator>(const char* a, const Estring& b) {
    return Estring::compare(a, b) > 0;
}
inline bool operator<=(const char* a, const Estring& b) {
    return Estring::compare(a, b) <= 0;
}
inline bool operator>=(const char* a, const Estring& b) {
    return Estring::compare(a, b) >= 0;
}

// Decimal text of value ("-" before negative values).
Estring fromInt(int value);
// Text of a fixed-width record field: at most width bytes, cut at the first
// NUL, trailing white space removed (leading blanks stay).
Estring fromFixed(const void* field, int width);

// dir with the path separator '/' appended, unless dir is empty or already ends
// with '/' (or with '\', which texts from DOS dictionaries may carry).
Estring addTrailingBackslash(const Estring& dir);
// Searches the directories of pathList (split at ';' and ':') for an existing
// regular file named fileName. pathList is consumed; callers pass a copy. On a
// match, result is the full candidate name and the answer is true; otherwise
// result is unchanged.
bool findOnPath(const Estring& fileName, Estring& pathList, Estring& result);

// True for the white-space bytes 9-13 and 32 (never for bytes above 127).
inline bool isWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

}  // namespace kvx
