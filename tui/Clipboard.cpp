// The program's clipboard text, its hand-over to the console's desktop
// clipboard, and the OSC 52 encoding a terminal console sends for it.
#include "tui/Clipboard.h"

#include <cstring>

#include "tui/Console.h"
#include "tui/Cp437.h"

namespace kvx {

namespace {

// hasText tells "nothing put yet" from a put of an empty text, so getClipboardText leaves its
// output unchanged only in the first case.
struct ProgramClipboard {
    Estring text;
    bool hasText = false;
};

ProgramClipboard& programClipboard() {
    // Created on first use and shared by put, get and clear.
    static ProgramClipboard clipboard;
    return clipboard;
}

// Base64 with padding: each three input bytes become four digits; a 4-byte input gives one full
// group plus a padded group, 8 characters in all.
std::string base64(const std::string& in) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two leftover bytes are padded with zero bits: one byte gives two digits and "==", two
    // bytes give three digits and "=".
    size_t rest = in.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

void putClipboardText(const char* text) {
    ProgramClipboard& clipboard = programClipboard();
    // A null text is stored as empty, and the clipboard still counts as holding text.
    clipboard.text = text ? text : "";
    clipboard.hasText = true;
    // Only a console that also implements DesktopClipboard is handed the text; with any other
    // console it stays only with the program.
    if (auto* desktop = dynamic_cast<DesktopClipboard*>(&activeConsole())) {
        desktop->setDesktopClipboard(clipboard.text.c_str(), clipboard.text.length());
    }
}

void getClipboardText(Estring& out) {
    const ProgramClipboard& clipboard = programClipboard();
    if (clipboard.hasText) out = clipboard.text;
}

void clearClipboardText() {
    programClipboard().text = "";
    programClipboard().hasText = false;
}

std::string osc52Sequence(const char* text, int length) {
    std::string utf8;
    char bytes[4];
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Control bytes and DEL are kept as themselves so line ends and tabs survive; every other
        // byte becomes the UTF-8 of its code page 437 character, 1 to 4 bytes each.
        if (c < 0x20 || c == 0x7F) {
            utf8 += static_cast<char>(c);
        } else {
            utf8.append(bytes, static_cast<size_t>(encodeUtf8(cp437ToUnicode(c), bytes)));
        }
    }
    return "\x1b]52;c;" + base64(utf8) + "\x07";
}

}  // namespace kvx
