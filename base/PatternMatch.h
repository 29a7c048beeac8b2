// The wildcard match behind the "~=" operator, the SUM function and the file
// dialogs' name filters: ?, *, character classes and {alternatives}.
#pragma once

namespace kvx {

// True when text matches pattern. Both are NUL-terminated byte texts (either
// may be null, which counts as empty); neither is kept. Letters compare
// without regard to case ('A'-'Z' folded only); every other byte is taken as
// an unsigned value.
//   ?        any one character (never the end of the text)
//   *        any run of characters, also none
//   [...]    one character of a class when a ']' follows later; '^' first
//            negates, '^' further in switches between adding and removing,
//            'x-y' is a range, a leading '-' starts at 0, a '-' before ']'
//            runs to 255
//   {a,b,}   alternatives when a '}' follows later; each piece, followed by
//            the rest of the pattern, is tried in order
// Anything else matches itself. A pattern that is used up needs a used-up
// text. Never fails otherwise; allocates only for alternatives over very
// long patterns.
bool matchPattern(const char* pattern, const char* text);

}  // namespace kvx
