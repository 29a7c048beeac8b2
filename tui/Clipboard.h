// The clipboard: the program keeps the text last copied, and hands it to the
// desktop's clipboard through the console when the console can (a terminal
// with the OSC 52 sequence). Terminals do not let programs read the desktop
// clipboard, so reading gives the program's own text; a paste from the
// terminal arrives as typed text instead.
#pragma once

#include <string>

#include "base/Estring.h"

namespace kvx {

// Keeps a copy of text (code page 437, passed unchanged, line ends included)
// as the program's clipboard text and offers it to the active console's
// desktop clipboard. Never fails visibly.
void putClipboardText(const char* text);

// out := the text last put with putClipboardText; unchanged when none was put.
void getClipboardText(Estring& out);

// Forgets the program's clipboard text (for tests and a fresh start).
void clearClipboardText();

// A console that can put text on the desktop's clipboard implements this as
// well as Console; putClipboardText finds it on the active console.
class DesktopClipboard {
  public:
    virtual ~DesktopClipboard() = default;
    // text: code page 437 bytes, length of them.
    virtual void setDesktopClipboard(const char* text, int length) = 0;
};

// The OSC 52 sequence that asks a terminal to put a text of code page 437
// bytes on the desktop's clipboard: ESC ] 52 ; c ; <base64 of the UTF-8
// text> BEL. Control characters (line ends, tabs) stay themselves; the other
// bytes become their code page 437 characters.
std::string osc52Sequence(const char* text, int length);

}  // namespace kvx
