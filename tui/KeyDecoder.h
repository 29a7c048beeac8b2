// KeyDecoder: turns the bytes a terminal sends into raw keys (the system's
// key numbers) and mouse records. A pure state machine over bytes, fed with
// the terminal's terminfo key strings, so it is tested from tables of byte
// sequences without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/Console.h"

namespace kvx {

// A key string a terminal sends (from terminfo) and the key number it means.
struct KeySequence {
    std::string bytes;
    int key;
};

// What the decoder knows about one terminal.
struct TerminalKeys {
    // Escape sequences of the terminal's own description; they take
    // precedence over the built-in xterm-style decoding.
    std::vector<KeySequence> sequences;
    // The Backspace key sends 0x7F (then 0x08 is Ctrl-Backspace, 127);
    // otherwise it sends 0x08 and both bytes mean Backspace.
    bool backspaceIsDel = true;
};

// The key table of terminal type term from the terminfo database (ncurses'
// tinfo): cursor, editing and function keys, with the usual placement of
// shifted (kf13-kf24), Ctrl (kf25-kf36) and Alt (kf49-kf60) function keys.
// False when the database has no entry for term (keys then empty, with the
// built-in decoding still covering xterm-style terminals).
bool loadTerminfoKeys(const char* term, TerminalKeys& keys);

// True when the terminfo entry of term has the string capability name
// ("smcup": the terminal has an alternate screen); false when it lacks it or
// the database does not know term.
bool terminfoHasString(const char* term, const char* name);

// Decodes byte by byte:
// - characters: ASCII and UTF-8 typed text become code page 437 bytes
//   (characters code page 437 lacks are dropped); control bytes 1-31 are
//   their own key numbers (Ctrl-letter 1-26, Tab 9, Enter 13);
// - Escape: alone (after the caller's pause, see expire) 27; followed by a
//   letter, digit or punctuation the Alt combination (1000 + scan, 2000 +
//   scan for shifted characters); followed by a CSI or SS3 sequence the
//   extended key with xterm modifiers (1;2 Shift, 1;3 Alt, 1;5 Ctrl ...);
// - SGR mouse reports (CSI < b;x;y M/m) become button-state records
//   (MouseButtonBits) stamped with the time given to feed; wheel and middle
//   button are ignored;
// - bracketed paste (CSI 200~ ... CSI 201~) arrives as typed text, line
//   ends as Enter.
// Sequences it does not know are consumed and dropped whole.
class KeyDecoder {
  public:
    explicit KeyDecoder(TerminalKeys keys = TerminalKeys());

    // Decodes data; complete inputs are appended to out. An incomplete
    // sequence at the end is held until more bytes come or expire is called.
    void feed(const unsigned char* data, size_t size, uint32_t nowMs, std::vector<RawInput>& out);
    void feed(const std::string& data, uint32_t nowMs, std::vector<RawInput>& out) {
        feed(reinterpret_cast<const unsigned char*>(data.data()), data.size(), nowMs, out);
    }

    // True while bytes of an incomplete sequence are held.
    bool hasPending() const { return !pending_.empty(); }
    // When the held bytes arrived (valid while hasPending()).
    uint32_t pendingSinceMs() const { return pendingSince_; }

    // The held bytes have waited long enough: a lone Escape becomes 27,
    // Escape with '[' or 'O' the Alt key (Alt-[ 1026, Alt-Shift-O 2024); the rest
    // is dropped.
    void expire(std::vector<RawInput>& out);

    // Bytes to wait for the rest of a sequence (the lone-Escape pause).
    static constexpr uint32_t kEscapeWaitMs = 25;

  private:
    enum class Step { Done, NeedMore };
    // Decodes one unit from the start of in_; Done with consumed set
    // (possibly producing nothing), or NeedMore.
    Step decodeOne(uint32_t nowMs, std::vector<RawInput>& out, size_t& consumed);
    Step decodeEscape(uint32_t nowMs, std::vector<RawInput>& out, size_t& consumed);
    Step decodeCsi(size_t start, uint32_t nowMs, std::vector<RawInput>& out, size_t& consumed);
    Step decodeSs3(size_t start, std::vector<RawInput>& out, size_t& consumed);
    Step decodeUtf8(size_t start, int& codePoint, size_t& length) const;
    void decodeMouse(int b, int x, int y, bool release, uint32_t nowMs, std::vector<RawInput>& out);
    void pasteByte(unsigned char byte, std::vector<RawInput>& out);

    TerminalKeys keys_;
    std::string pending_;  // bytes not yet decoded
    std::string_view in_;  // during feed: the undecoded rest of pending_
    uint32_t pendingSince_ = 0;
    bool inPaste_ = false;
    bool pasteAfterCr_ = false;
    unsigned mouseButtons_ = 0;  // buttons held, as MouseButtonBits (MOUSE_LEFT, MOUSE_RIGHT)
};

// Key number of an extended key given its plain, Shift, Ctrl and Alt scan
// codes and the xterm modifier parameter (1 none, 2 Shift, 3 Alt, 5 Ctrl ...).
int extendedKeyNumber(int plainScan, int shiftScan, int ctrlScan, int altScan, int modifier);

}  // namespace kvx
