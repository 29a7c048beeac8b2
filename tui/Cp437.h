// Code page 437 and Unicode: the glyph of every screen byte, and the byte of
// a typed character. Screen bytes 0x01-0x1F and 0x7F are the IBM PC graphics
// (smileys, arrows, the house), as the text-mode screen shows them.
#pragma once

#include <cstdint>

namespace kvx {

// The Unicode code point shown for a screen byte (0 shows as a space).
char32_t cp437ToUnicode(unsigned char byte);

// The code page 437 byte of a typed code point, or -1 when code page 437
// lacks it. ASCII 0x20-0x7E maps to itself; control characters give -1.
int unicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of codePoint to out; returns the number of bytes (1-4).
int encodeUtf8(char32_t codePoint, char* out);

}  // namespace kvx
