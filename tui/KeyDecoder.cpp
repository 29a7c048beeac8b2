// KeyDecoder: terminal input bytes to key numbers and mouse records. The
// built-in part knows xterm-style CSI and SS3 sequences with their modifier
// parameter, the Linux console's function keys, SGR mouse reports and
// bracketed paste; the terminal's terminfo strings are matched first.
#include "tui/KeyDecoder.h"

#include <cstring>
#include <utility>

#include "tui/Cp437.h"
#include "tui/KeyTables.h"

namespace kvx {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage and dropped
// While a paste is open, this is the only escape sequence that decodeOne recognizes.
const char kPasteEnd[] = "\x1b[201~";

// Scan codes of an extended key without and with Shift, Ctrl and Alt.
struct ExtendedKey {
    // A zero ctrl or alt scan means the combination has no scan of its own, and extendedKeyNumber
    // then falls back to the Shift or plain scan.
    int plain, shift, ctrl, alt;
};

// kCentre has no Alt scan, so Alt with the keypad centre gives the plain scan (or the Shift one).
constexpr ExtendedKey kHome{71, 71, 119, 151}, kUp{72, 72, 141, 152}, kPgUp{73, 73, 132, 153},
    kLeft{75, 75, 115, 155}, kCentre{76, 76, 143, 0}, kRight{77, 77, 116, 157},
    kEnd{79, 79, 117, 159}, kDown{80, 80, 145, 160}, kPgDn{81, 81, 118, 161},
    kInsert{82, 82, 146, 162}, kDelete{83, 83, 147, 163};

// F1-F10 are consecutive: n = 1 gives {59, 84, 94, 104} and n = 10 gives {68, 93, 103, 113}. F11
// and F12 use fixed sets.
ExtendedKey functionKey(int n) {  // n = 1..12
    if (n <= 10) return {58 + n, 83 + n, 93 + n, 103 + n};
    return n == 11 ? ExtendedKey{133, 135, 137, 139} : ExtendedKey{134, 136, 138, 140};
}

int keyNumber(const ExtendedKey& k, int modifier) {
    return extendedKeyNumber(k.plain, k.shift, k.ctrl, k.alt, modifier);
}

void emitKey(std::vector<RawInput>& out, int keyNumber) {
    RawInput input;
    input.kind = RawInput::Key;
    input.key = keyNumber;
    out.push_back(input);
}

// The finals that CSI and SS3 sequences share: the cursor keys, Home, End,
// the keypad centre and F1-F4, each with the xterm modifier. False for any
// other final.
bool emitCursorOrFunctionKey(char final, int modifier, std::vector<RawInput>& out) {
    const ExtendedKey* key = nullptr;
    switch (final) {
        case 'A':
            key = &kUp;
            break;
        case 'B':
            key = &kDown;
            break;
        case 'C':
            key = &kRight;
            break;
        case 'D':
            key = &kLeft;
            break;
        case 'H':
            key = &kHome;
            break;
        case 'F':
            key = &kEnd;
            break;
        case 'E':
            key = &kCentre;
            break;
        // P, Q, R and S are F1-F4, counted from 'P'. For example, 'R' - 'P' + 1 = 3.
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            emitKey(out, keyNumber(functionKey(final - 'P' + 1), modifier));
            return true;
        default:
            return false;
    }
    emitKey(out, keyNumber(*key, modifier));
    return true;
}

// Characters that are Alt combinations beyond the two fixed tables (US
// layout): the key each sits on and whether Shift types it.
struct ExtraAlt {
    char ch;
    int scan;
    bool shifted;
};
constexpr ExtraAlt kExtraAlt[] = {{'/', 53, false}, {'<', 51, true}, {'>', 52, true},
                                  {'?', 53, true},  {':', 39, true}, {'"', 40, true},
                                  {'|', 43, true},  {'*', 127, true}};

// Key number of Alt with the character ch (ASCII), 0 when it has none.
int altKeyFor(int ch) {
    // An uppercase letter is Alt-Shift on its lowercase key: 'A' looks up 'a' and returns 2000
    // plus that scan.
    if (ch >= 'A' && ch <= 'Z') {
        int scan = scanForAltChar(ch + 32, false);
        return scan ? 2000 + scan : 0;
    }
    // The unshifted table is tried first, then the shifted table, then kExtraAlt. A character
    // found in none of them gives 0, and the caller decides what to do.
    if (int scan = scanForAltChar(ch, false)) return 1000 + scan;
    if (int scan = scanForAltChar(ch, true)) return 2000 + scan;
    for (const ExtraAlt& extra : kExtraAlt)
        if (extra.ch == ch) return (extra.shifted ? 2000 : 1000) + extra.scan;
    if (ch == ' ') return 1057;
    return 0;
}

// A character key reported with modifiers (CSI code;mod u, CSI 27;mod;code ~).
int characterWithModifiers(int code, int modifier) {
    // The modifier minus one is a set of bits: 1 Shift, 2 Alt, 4 Ctrl, and 8, which is also taken
    // as Alt. For example, modifier 6 gives m = 5, which is Shift and Ctrl.
    int m = modifier > 1 ? modifier - 1 : 0;
    bool shift = m & 1, alt = (m & 2) || (m & 8), ctrl = m & 4;
    // Tab, Enter, Escape and Backspace get their fixed numbers before the letter rules are
    // applied.
    switch (code) {
        case 9:
            return shift ? 2015 : (ctrl ? 1148 : 9);
        case 13:
            return alt ? 1028 : 13;
        case 27:
            return 27;
        case 8:
        case 127:
            return ctrl ? 127 : (alt ? 1014 : 8);
        default:
            break;
    }
    int lower = (code >= 'A' && code <= 'Z') ? code + 32 : code;
    // Ctrl with a letter gives its control code ('c' gives 3), and any Shift or Alt is ignored.
    if (ctrl && lower >= 'a' && lower <= 'z') return lower - 'a' + 1;
    if (alt && code < 0x80) {
        // With Shift, the uppercase letter is looked up, which altKeyFor turns into 2000 + scan.
        int ch = (shift && lower >= 'a' && lower <= 'z') ? lower - 32 : code;
        if (int k = altKeyFor(ch)) return k;
    }
    // Otherwise the plain character is returned as a code page 437 byte. No byte, or a result of
    // zero or below, gives 0, and callers emit nothing for 0.
    int byte = unicodeToCp437(static_cast<char32_t>(code));
    return byte > 0 ? byte : 0;
}

// The prefix length is passed in separately, so the prefix need not be a terminated string; the
// partial-paste check uses the bytes of in_ as the prefix.
bool startsWith(std::string_view s, const char* prefix, size_t n) {
    return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

}  // namespace

// Ctrl takes precedence over Alt, and Alt over Shift, when each has a scan; Shift adds 1000 in
// every case. With kUp: modifier 5 gives 1000 + 141 = 1141, modifier 2 gives 2000 + 72 = 2072, and
// modifier 6 gives 2000 + 141 = 2141.
int extendedKeyNumber(int plainScan, int shiftScan, int ctrlScan, int altScan, int modifier) {
    int m = modifier > 1 ? modifier - 1 : 0;
    bool shift = m & 1, alt = (m & 2) || (m & 8), ctrl = m & 4;
    int scan = plainScan;
    if (ctrl && ctrlScan)
        scan = ctrlScan;
    else if (alt && altScan)
        scan = altScan;
    else if (shift)
        scan = shiftScan;
    return 1000 + scan + (shift ? 1000 : 0);
}

KeyDecoder::KeyDecoder(TerminalKeys keys) : keys_(std::move(keys)) {
    // Only escape sequences are matched from the table; single bytes
    // (Backspace) are decided by backspaceIsDel.
    std::vector<KeySequence> escapes;
    // Keeps only strings of at least two bytes that start with Escape; the rest of the given table
    // is discarded.
    for (KeySequence& s : keys_.sequences)
        if (s.bytes.size() >= 2 && static_cast<unsigned char>(s.bytes[0]) == kEsc)
            escapes.push_back(std::move(s));
    keys_.sequences = std::move(escapes);
}

void KeyDecoder::feed(const unsigned char* data, size_t size, uint32_t nowMs,
                      std::vector<RawInput>& out) {
    if (size == 0) return;
    // pendingSince_ is reset here only when nothing was held, so the time of a held tail is kept
    // across calls.
    if (pending_.empty()) pendingSince_ = nowMs;
    pending_.append(reinterpret_cast<const char*>(data), size);
    size_t head = 0;
    while (head < pending_.size()) {
        // in_ is a view into pending_. pending_ therefore stays unchanged inside the loop, and in_
        // is emptied at the end so that no stale view outlives feed.
        in_ = std::string_view(pending_).substr(head);
        size_t consumed = 0;
        // NeedMore leaves the rest held until the next feed or expire; Done advances past the
        // consumed bytes.
        if (decodeOne(nowMs, out, consumed) == Step::NeedMore) break;
        head += consumed;
        // Each completed unit restamps the time, so a held tail is timed from the last progress.
        pendingSince_ = nowMs;
    }
    pending_.erase(0, head);
    in_ = std::string_view();
}

void KeyDecoder::expire(std::vector<RawInput>& out) {
    if (pending_.empty()) return;
    // Only a lone Escape, or Escape followed by '[' or 'O', produces a key. Any other held tail,
    // such as a partial CSI sequence or part of a UTF-8 character, is dropped. 'O' is uppercase,
    // so it takes the Alt-Shift path of altKeyFor.
    if (pending_.size() == 1 && static_cast<unsigned char>(pending_[0]) == kEsc) {
        emitKey(out, 27);
    } else if (pending_.size() == 2 && static_cast<unsigned char>(pending_[0]) == kEsc &&
               (pending_[1] == '[' || pending_[1] == 'O')) {
        emitKey(out, altKeyFor(pending_[1]));
    }
    pending_.clear();
}

KeyDecoder::Step KeyDecoder::decodeOne(uint32_t nowMs, std::vector<RawInput>& out,
                                       size_t& consumed) {
    unsigned char byte = static_cast<unsigned char>(in_[0]);
    if (inPaste_) {
        if (byte == kEsc) {
            // In a paste, an Escape is checked only against the end marker. A full match ends the
            // paste; a partial match that runs to the end of the input waits for more bytes. Any
            // other Escape falls through to pasteByte, which drops it.
            size_t n = sizeof(kPasteEnd) - 1;
            if (startsWith(in_, kPasteEnd, n)) {
                inPaste_ = false;
                consumed = n;
                return Step::Done;
            }
            if (in_.size() < n && startsWith(kPasteEnd, in_.data(), in_.size()))
                return Step::NeedMore;
        }
        if (byte >= 0x80) {
            int codePoint = 0;
            // UTF-8 inside a paste is converted as typed text would be. It also clears the
            // after-CR flag, so a later LF counts as its own Enter.
            if (decodeUtf8(0, codePoint, consumed) == Step::NeedMore) return Step::NeedMore;
            int ch = codePoint >= 0 ? unicodeToCp437(static_cast<char32_t>(codePoint)) : -1;
            if (ch > 0) emitKey(out, ch);
            pasteAfterCr_ = false;
            return Step::Done;
        }
        pasteByte(byte, out);
        consumed = 1;
        return Step::Done;
    }
    if (byte == kEsc) return decodeEscape(nowMs, out, consumed);
    consumed = 1;
    // 0x7F always means Backspace (8). 0x08 becomes 127 only when the terminal's Backspace sends
    // 0x7F. A NUL byte matches no branch and is dropped.
    if (byte == 0x7F) {
        emitKey(out, 8);
    } else if (byte == 0x08) {
        emitKey(out, keys_.backspaceIsDel ? 127 : 8);
    } else if (byte >= 0x01 && byte < 0x80) {
        emitKey(out, byte);
    } else if (byte >= 0x80) {
        int codePoint = 0;
        if (decodeUtf8(0, codePoint, consumed) == Step::NeedMore) return Step::NeedMore;
        int ch = codePoint >= 0 ? unicodeToCp437(static_cast<char32_t>(codePoint)) : -1;
        if (ch > 0) emitKey(out, ch);
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeEscape(uint32_t nowMs, std::vector<RawInput>& out,
                                          size_t& consumed) {
    // The terminal's own strings first: the longest one that matches.
    const KeySequence* best = nullptr;
    bool isPrefix = false;
    // A matching string that is still incomplete takes precedence over a complete shorter match.
    // The decoder then waits for more bytes, or for expire, which drops the held bytes.
    for (const KeySequence& s : keys_.sequences) {
        if (in_.size() >= s.bytes.size()) {
            if (in_.compare(0, s.bytes.size(), s.bytes) == 0 &&
                (!best || s.bytes.size() > best->bytes.size()))
                best = &s;
        } else if (s.bytes.compare(0, in_.size(), in_) == 0) {
            isPrefix = true;
        }
    }
    if (isPrefix) return Step::NeedMore;
    if (best) {
        emitKey(out, best->key);
        consumed = best->bytes.size();
        return Step::Done;
    }
    // A lone Escape is held; feed by itself never turns it into 27.
    if (in_.size() < 2) return Step::NeedMore;

    unsigned char next = static_cast<unsigned char>(in_[1]);
    if (next == '[') return decodeCsi(2, nowMs, out, consumed);
    if (next == 'O') return decodeSs3(2, out, consumed);
    consumed = 2;
    if (next == kEsc) {
        emitKey(out, 27);  // the first Escape alone; the second starts anew
        consumed = 1;
    } else if (next == 0x7F || next == 0x08) {
        emitKey(out, 1014);  // Alt-Backspace
    } else if (next == '\r') {
        emitKey(out, 1028);  // Alt-Enter
    } else if (next == '\t') {
        emitKey(out, 1165);  // Alt-Tab
    } else if (next < 0x20) {
        emitKey(out, next);  // Ctrl-Alt-letter: the Ctrl character
    } else if (next < 0x80) {
        int k = altKeyFor(next);
        // A character that has no Alt key is emitted plain, and the Alt is lost.
        emitKey(out, k ? k : next);
    } else {
        int codePoint = 0;
        size_t length = 0;
        if (decodeUtf8(1, codePoint, length) == Step::NeedMore) return Step::NeedMore;
        // Escape followed by a UTF-8 character emits the character without Alt. A broken character
        // consumes the Escape and only the bytes read so far.
        consumed = 1 + length;
        int ch = codePoint >= 0 ? unicodeToCp437(static_cast<char32_t>(codePoint)) : -1;
        if (ch > 0) emitKey(out, ch);
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeCsi(size_t start, uint32_t nowMs, std::vector<RawInput>& out,
                                       size_t& consumed) {
    if (in_.size() <= start) return Step::NeedMore;
    unsigned char first = static_cast<unsigned char>(in_[start]);
    if (first == '[') {  // Linux console F1-F5: ESC [ [ A .. E
        if (in_.size() <= start + 1) return Step::NeedMore;
        char f = in_[start + 1];
        if (f >= 'A' && f <= 'E') emitKey(out, keyNumber(functionKey(f - 'A' + 1), 1));
        // Both bytes are consumed even when the final is outside A-E, and then nothing is emitted.
        consumed = start + 2;
        return Step::Done;
    }
    if (first == 'M') {  // legacy mouse report: three more bytes, not asked for
        if (in_.size() < start + 4) return Step::NeedMore;
        consumed = start + 4;
        return Step::Done;
    }
    // Parameters 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
    size_t i = start;
    while (i < in_.size()) {
        unsigned char c = static_cast<unsigned char>(in_[i]);
        if (c >= 0x40 && c <= 0x7E) break;
        // A byte outside the ranges, or a run longer than kMaxSequence, ends the sequence before
        // that byte. The bytes so far are dropped, and that byte is decoded again as the start of
        // the next unit.
        if (c < 0x20 || c > 0x3F || i - start > kMaxSequence) {
            consumed = i;  // broken sequence: drop what came so far
            return Step::Done;
        }
        ++i;
    }
    // No final byte has arrived yet, so the whole sequence waits.
    if (i >= in_.size()) return Step::NeedMore;
    consumed = i + 1;
    char final = in_[i];
    // A leading private marker is cut from the parameters. Only '<' (SGR mouse) is acted on;
    // sequences with the other markers are dropped whole.
    bool privateMarker = first == '<' || first == '>' || first == '?' || first == '=';
    std::string paramText(
        in_.substr(start + (privateMarker ? 1 : 0), i - start - (privateMarker ? 1 : 0)));
    // Numeric parameters; sub-parameters after ':' are ignored.
    int params[4] = {-1, -1, -1, -1};
    int count = 0;
    {
        // -1 marks an empty field. For example, "CSI ;5A" gives params {-1, 5}. Values stop at
        // 100000, and fields past the fourth are counted but not stored.
        int value = -1;
        bool inSub = false;
        for (char c : paramText) {
            if (c == ';') {
                if (count < 4) params[count] = value;
                ++count;
                value = -1;
                inSub = false;
            } else if (c == ':') {
                inSub = true;
            } else if (c >= '0' && c <= '9' && !inSub) {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
                if (value > 100000) value = 100000;
            }
        }
        if (count < 4) params[count] = value;
        ++count;
    }
    // Missing values default to 1. For example, "CSI 1;5A" gives p1 1 and modifier 5, and so Up
    // with Ctrl is 1141.
    int p1 = params[0] < 0 ? 1 : params[0];
    int modifier = params[1] < 0 ? 1 : params[1];

    if (first == '<') {
        // Needs the button, column and row. Columns and rows start at 1, so 0 is rejected. The
        // final 'm' marks a release.
        if ((final == 'M' || final == 'm') && count >= 3 && params[0] >= 0 && params[1] > 0 &&
            params[2] > 0)
            decodeMouse(params[0], params[1], params[2], final == 'm', nowMs, out);
        return Step::Done;
    }
    if (privateMarker) return Step::Done;

    // The shared finals are tried first. For example, "CSI 1;2P" is Shift with F1: Shift picks
    // scan 84, giving 1000 + 84 + 1000 = 2084.
    if (emitCursorOrFunctionKey(final, modifier, out)) return Step::Done;
    switch (final) {
        case 'Z':
            // The same number that Shift-Tab gets in characterWithModifiers, whatever the
            // modifier.
            emitKey(out, 2015);
            break;
        case 'u': {
            int k = characterWithModifiers(p1, modifier);
            if (k) emitKey(out, k);
            break;
        }
        case '~': {
            const ExtendedKey* k = nullptr;
            ExtendedKey f{};
            // The codes leave gaps: 11-15 give F1-F5, 17-21 give F6-F10, and 23-24 give F11-F12.
            // For example, 19 gives functionKey(8). Unknown codes consume the sequence and emit
            // nothing.
            switch (p1) {
                case 1:
                case 7:
                    k = &kHome;
                    break;
                case 2:
                    k = &kInsert;
                    break;
                case 3:
                    k = &kDelete;
                    break;
                case 4:
                case 8:
                    k = &kEnd;
                    break;
                case 5:
                    k = &kPgUp;
                    break;
                case 6:
                    k = &kPgDn;
                    break;
                case 11:
                case 12:
                case 13:
                case 14:
                case 15:
                    f = functionKey(p1 - 10);
                    k = &f;
                    break;
                case 17:
                case 18:
                case 19:
                case 20:
                case 21:
                    f = functionKey(p1 - 11);
                    k = &f;
                    break;
                case 23:
                case 24:
                    f = functionKey(p1 - 12);
                    k = &f;
                    break;
                case 27: {  // modifyOtherKeys: CSI 27 ; modifier ; code ~
                    // params[2] is the character code. If it is missing, or if
                    // characterWithModifiers returns 0, nothing is emitted.
                    int kk = params[2] > 0 ? characterWithModifiers(params[2], modifier) : 0;
                    if (kk) emitKey(out, kk);
                    break;
                }
                case 200:
                    // From here on, decodeOne sends bytes through its paste branch until the end
                    // marker arrives.
                    inPaste_ = true;
                    pasteAfterCr_ = false;
                    break;
                default:
                    break;
            }
            if (k) emitKey(out, keyNumber(*k, modifier));
            break;
        }
        default:
            break;  // focus reports and the like
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeSs3(size_t start, std::vector<RawInput>& out, size_t& consumed) {
    size_t i = start;
    int modifier = 1;
    // SS3 may carry a modifier before the final. The digits replace the default 1, so "ESC O 5 A"
    // is Up with Ctrl.
    while (i < in_.size() && in_[i] >= '0' && in_[i] <= '9') {
        modifier = (i == start ? 0 : modifier * 10) + (in_[i] - '0');
        ++i;
    }
    // The final byte has not arrived yet, so the sequence waits.
    if (i >= in_.size()) return Step::NeedMore;
    consumed = i + 1;
    char final = in_[i];
    if (emitCursorOrFunctionKey(final, modifier, out)) return Step::Done;
    switch (final) {
        case 'M':
            emitKey(out, 13);
            break;  // keypad Enter
        case 'X':
            emitKey(out, '=');
            break;
        case 'j':
            emitKey(out, '*');
            break;
        case 'k':
            emitKey(out, '+');
            break;
        case 'l':
            emitKey(out, ',');
            break;
        case 'm':
            emitKey(out, '-');
            break;
        case 'n':
            emitKey(out, '.');
            break;
        case 'o':
            emitKey(out, '/');
            break;
        default:
            // 'p' to 'y' give the digits '0' to '9'. Any other final consumes the sequence and
            // emits nothing.
            if (final >= 'p' && final <= 'y') emitKey(out, '0' + (final - 'p'));
            break;
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeUtf8(size_t start, int& codePoint, size_t& length) const {
    unsigned char lead = static_cast<unsigned char>(in_[start]);
    // Lead bytes C0-DF need two bytes, E0-EF three and F0-F7 four. Bytes 80-BF are not leads and
    // are dropped one at a time.
    size_t need = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (need == 0) {  // a stray continuation byte or invalid lead: dropped
        codePoint = -1;
        length = 1;
        return Step::Done;
    }
    // 0x7F >> need keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    int value = lead & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
        if (start + k >= in_.size()) return Step::NeedMore;
        unsigned char c = static_cast<unsigned char>(in_[start + k]);
        if ((c & 0xC0) != 0x80) {  // broken sequence: drop what came so far
            codePoint = -1;
            // length covers the lead and the good continuation bytes only, so the bad byte is
            // decoded again on its own.
            length = k;
            return Step::Done;
        }
        value = (value << 6) | (c & 0x3F);
    }
    codePoint = value;
    length = need;
    return Step::Done;
}

void KeyDecoder::decodeMouse(int b, int x, int y, bool release, uint32_t nowMs,
                             std::vector<RawInput>& out) {
    if (b & 64) return;  // wheel
    // The low two bits name the button: 0 left, 1 middle, 2 right, and 3 for none, as in a plain
    // motion or an unnamed release.
    int button = b & 3;
    bool motion = b & 32;
    if (button == 1) return;  // middle button
    unsigned bit = button == 0 ? MOUSE_LEFT : MOUSE_RIGHT;
    unsigned buttons;
    // mouseButtons_ carries the held buttons from report to report, so each record gives the full
    // held state and not just the button that changed.
    if (release) {
        if (button == 3)
            mouseButtons_ = 0;  // a release that names no button
        else
            mouseButtons_ &= ~bit;
        buttons = mouseButtons_;
    } else if (motion) {
        if (button != 3) mouseButtons_ |= bit;  // a drag whose press was missed
        // During motion, held buttons are reported as MOVED bits; with nothing held, the record is
        // MOUSE_MOVED.
        buttons = ((mouseButtons_ & MOUSE_LEFT) ? MOUSE_LEFT_MOVED : 0u) |
                  ((mouseButtons_ & MOUSE_RIGHT) ? MOUSE_RIGHT_MOVED : 0u);
        if (buttons == 0) buttons = MOUSE_MOVED;
    } else {
        // A press that names no button is ignored.
        if (button == 3) return;
        mouseButtons_ |= bit;
        buttons = mouseButtons_;
    }
    RawInput input;
    input.kind = RawInput::Mouse;
    input.buttons = buttons;
    input.timeMs = nowMs;
    // Terminal positions start at 1 and records start at 0, so SGR column 1 becomes col 0.
    input.col = x - 1;
    input.row = y - 1;
    out.push_back(input);
}

void KeyDecoder::pasteByte(unsigned char byte, std::vector<RawInput>& out) {
    // CR LF and a lone LF each give one Enter: a CR emits Enter and sets the flag, the next byte
    // clears the flag, and an LF right after a CR is skipped. Escape, 0x7F and other control bytes
    // are dropped.
    bool afterCr = pasteAfterCr_;
    pasteAfterCr_ = false;
    if (byte == '\r') {
        emitKey(out, 13);
        pasteAfterCr_ = true;
    } else if (byte == '\n') {
        if (!afterCr) emitKey(out, 13);
    } else if (byte == '\t') {
        emitKey(out, 9);
    } else if (byte >= 0x20 && byte < 0x7F) {
        emitKey(out, byte);
    }
}

}  // namespace kvx
