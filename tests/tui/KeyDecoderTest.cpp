// The terminal input decoder, from tables of byte sequences: every key of the
// key table in xterm, tmux, screen, VTE and Linux console forms, Escape and
// Alt handling, Backspace, UTF-8 typing, bracketed paste and SGR mouse
// reports (through to double-clicks on the scripted clock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/Input.h"
#include "tui/KeyDecoder.h"
#include "tui/MemoryConsole.h"

namespace kvx {
namespace {

// One table row: the bytes fed whole, then the key numbers expected in order. An empty list means
// the bytes must produce no key at all.
struct KeyCase {
    const char* bytes;
    std::vector<int> keys;
};

// Renders bytes for failure messages. Escape becomes \E, other bytes below 0x20 or at or above
// 0x7F become \xNN, and the rest pass through, so "\x1b[A" prints as \E[A and "\xc3\xa9" as
// \xC3\xA9.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            out += "\\E";
        else if (c < 0x20 || c >= 0x7F) {
            // Eight bytes hold the five that "\xNN" plus its terminator need.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Keys decoded from bytes fed in one piece, with the Escape pause afterwards.
std::vector<int> decodeKeys(KeyDecoder& decoder, const std::string& bytes) {
    // The time 1000 is arbitrary. expire releases whatever the decoder still holds, so a lone
    // "\x1b" comes out as 27 and an unfinished sequence is dropped instead of left pending. Only
    // Key entries are kept, so mouse output never reaches the comparison.
    std::vector<RawInput> out;
    decoder.feed(bytes, 1000, out);
    decoder.expire(out);
    std::vector<int> keys;
    for (const RawInput& r : out)
        if (r.kind == RawInput::Key) keys.push_back(r.key);
    return keys;
}

void expectKeys(const TerminalKeys& terminal, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        // A fresh decoder per row, so bytes held back after one row cannot join the next row's
        // bytes.
        KeyDecoder decoder(terminal);
        EXPECT_EQ(decodeKeys(decoder, c.bytes), c.keys) << "bytes " << printable(c.bytes);
    }
}

// Keys every xterm-style terminal sends the same way.
const std::vector<KeyCase>& commonKeys() {
    // Built once on first call and shared by several tests. Literals such as "\x1b" "e" are split
    // because a hex escape swallows every hex digit after it: "\x1be" would be one character, not
    // Escape followed by e. Digits and the letters a to f need the split; other letters do not.
    static const std::vector<KeyCase> cases = {
        // Function keys F5-F12 and their Shift, Ctrl and Alt forms.
        {"\x1b[15~", {1063}},
        {"\x1b[17~", {1064}},
        {"\x1b[18~", {1065}},
        {"\x1b[19~", {1066}},
        {"\x1b[20~", {1067}},
        {"\x1b[21~", {1068}},
        {"\x1b[23~", {1133}},
        {"\x1b[24~", {1134}},
        {"\x1b[1;2P", {2084}},
        {"\x1b[1;2Q", {2085}},
        {"\x1b[1;2R", {2086}},
        {"\x1b[1;2S", {2087}},
        {"\x1b[15;2~", {2088}},
        {"\x1b[17;2~", {2089}},
        {"\x1b[18;2~", {2090}},
        {"\x1b[19;2~", {2091}},
        {"\x1b[20;2~", {2092}},
        {"\x1b[21;2~", {2093}},
        {"\x1b[1;5P", {1094}},
        {"\x1b[1;5Q", {1095}},
        {"\x1b[1;5R", {1096}},
        {"\x1b[1;5S", {1097}},
        {"\x1b[15;5~", {1098}},
        {"\x1b[17;5~", {1099}},
        {"\x1b[18;5~", {1100}},
        {"\x1b[19;5~", {1101}},
        {"\x1b[20;5~", {1102}},
        {"\x1b[21;5~", {1103}},
        {"\x1b[1;3P", {1104}},
        {"\x1b[1;3Q", {1105}},
        {"\x1b[1;3R", {1106}},
        {"\x1b[1;3S", {1107}},
        {"\x1b[15;3~", {1108}},
        {"\x1b[17;3~", {1109}},
        {"\x1b[18;3~", {1110}},
        {"\x1b[19;3~", {1111}},
        {"\x1b[20;3~", {1112}},
        {"\x1b[21;3~", {1113}},
        // Cursor and editing keys.
        {"\x1b[A", {1072}},
        {"\x1b[B", {1080}},
        {"\x1b[C", {1077}},
        {"\x1b[D", {1075}},
        {"\x1bOA", {1072}},
        {"\x1bOB", {1080}},
        {"\x1bOC", {1077}},
        {"\x1bOD", {1075}},
        {"\x1b[H", {1071}},
        {"\x1b[F", {1079}},
        {"\x1bOH", {1071}},
        {"\x1bOF", {1079}},
        {"\x1b[1~", {1071}},
        {"\x1b[4~", {1079}},
        {"\x1b[7~", {1071}},
        {"\x1b[8~", {1079}},
        {"\x1b[5~", {1073}},
        {"\x1b[6~", {1081}},
        {"\x1b[2~", {1082}},
        {"\x1b[3~", {1083}},
        {"\x1b[Z", {2015}},
        // Ctrl, Shift and Alt with cursor keys.
        {"\x1b[1;5D", {1115}},
        {"\x1b[1;5C", {1116}},
        {"\x1b[1;5F", {1117}},
        {"\x1b[1;5H", {1119}},
        {"\x1b[6;5~", {1118}},
        {"\x1b[5;5~", {1132}},
        {"\x1b[1;5A", {1141}},
        {"\x1b[1;5B", {1145}},
        {"\x1b[2;5~", {1146}},
        {"\x1b[3;5~", {1147}},
        {"\x1b[1;3A", {1152}},
        {"\x1b[1;3B", {1160}},
        {"\x1b[1;2H", {2071}},
        {"\x1b[1;2D", {2075}},
        {"\x1b[1;2C", {2077}},
        {"\x1b[1;2F", {2079}},
        {"\x1b[2;2~", {2082}},
        {"\x1b[3;2~", {2083}},
        {"\x1b[1;6D", {2115}},
        {"\x1b[1;6C", {2116}},
        {"\x1b[1;2A", {2072}},
        {"\x1b[1;9A", {1152}},  // Meta as Alt
        // Alt with digits, minus, equals and every letter.
        {"\x1b"
         "1",
         {1120}},
        {"\x1b"
         "2",
         {1121}},
        {"\x1b"
         "3",
         {1122}},
        {"\x1b"
         "4",
         {1123}},
        {"\x1b"
         "5",
         {1124}},
        {"\x1b"
         "6",
         {1125}},
        {"\x1b"
         "7",
         {1126}},
        {"\x1b"
         "8",
         {1127}},
        {"\x1b"
         "9",
         {1128}},
        {"\x1b"
         "0",
         {1129}},
        {"\x1b-", {1130}},
        {"\x1b=", {1131}},
        {"\x1bq", {1016}},
        {"\x1bw", {1017}},
        {"\x1b"
         "e",
         {1018}},
        {"\x1br", {1019}},
        {"\x1bt", {1020}},
        {"\x1by", {1021}},
        {"\x1bu", {1022}},
        {"\x1bi", {1023}},
        {"\x1bo", {1024}},
        {"\x1bp", {1025}},
        {"\x1b"
         "a",
         {1030}},
        {"\x1bs", {1031}},
        {"\x1b"
         "d",
         {1032}},
        {"\x1b"
         "f",
         {1033}},
        {"\x1bg", {1034}},
        {"\x1bh", {1035}},
        {"\x1bj", {1036}},
        {"\x1bk", {1037}},
        {"\x1bl", {1038}},
        {"\x1bz", {1044}},
        {"\x1bx", {1045}},
        {"\x1b"
         "c",
         {1046}},
        {"\x1bv", {1047}},
        {"\x1b"
         "b",
         {1048}},
        {"\x1bn", {1049}},
        {"\x1bm", {1050}},
        {"\x1bX", {2045}},
        {"\x1b!", {2120}},
        {"\x1b_", {2130}},
        // Characters and Ctrl-letters.
        {"\t", {9}},
        {"\r", {13}},
        {" ", {32}},
        {"aZ~", {'a', 'Z', '~'}},
        {"\x01\x02\x03\x11\x13\x1a", {1, 2, 3, 17, 19, 26}},
        // Escape alone, Escape twice, Escape before a sequence.
        {"\x1b", {27}},
        {"\x1b\x1b", {27, 27}},
        {"\x1b\x1b[A", {27, 1072}},
        {"\x1bO", {2024}},
        {"\x1b[", {1026}},  // Alt-Shift-O, Alt-[
        // Sequences that carry no key are dropped whole.
        {"\x1b[?1;2ca", {'a'}},
        {"\x1b[I\x1b[O", {}},
        {"\x1b[99~b", {'b'}},
        {"\x1b[1;5", {}},
    };
    return cases;
}

// EXPECT rather than ASSERT: a missing entry marks the test failed but still returns a default
// table, so the remaining checks run.
TerminalKeys terminfo(const char* term) {
    TerminalKeys keys;
    EXPECT_TRUE(loadTerminfoKeys(term, keys)) << "no terminfo entry for " << term;
    return keys;
}

TEST(KeyDecoder, BuiltInXtermStyleWithoutTerminfo) {
    // A default TerminalKeys, with no terminfo loaded, must already decode the whole common table.
    expectKeys(TerminalKeys(), commonKeys());
}

TEST(KeyDecoder, XtermAndVte) {
    for (const char* term : {"xterm-256color", "xterm", "vte-256color"}) {
        SCOPED_TRACE(term);
        TerminalKeys keys = terminfo(term);
        expectKeys(keys, commonKeys());
        // Beyond the common table, these entries add the ESC O P to ESC O S function keys, and
        // invert Backspace: byte 0x7F yields key 8 and byte 0x08 yields key 127.
        expectKeys(keys, {{"\x1bOP", {1059}},
                          {"\x1bOQ", {1060}},
                          {"\x1bOR", {1061}},
                          {"\x1bOS", {1062}},
                          {"\x7f", {8}},
                          {"\x08", {127}}});
    }
}

TEST(KeyDecoder, TmuxAndScreen) {
    for (const char* term : {"tmux-256color", "screen-256color"}) {
        SCOPED_TRACE(term);
        TerminalKeys keys;
        // GTEST_SKIP ends the whole test, so a missing first entry also skips the second one.
        if (!loadTerminfoKeys(term, keys)) GTEST_SKIP() << "terminfo lacks " << term;
        expectKeys(keys, commonKeys());
        expectKeys(keys, {{"\x1bOP", {1059}},
                          {"\x1b[1~", {1071}},
                          {"\x1b[4~", {1079}},
                          {"\x7f", {8}},
                          {"\x08", {127}}});
    }
}

TEST(KeyDecoder, LinuxConsole) {
    // The console entry is required, unlike tmux and screen. Its function keys use the ESC [ [
    // letter form, and the key the common table gets from ESC [ Z comes here from ESC Tab.
    TerminalKeys keys = terminfo("linux");
    expectKeys(keys, {
                         {"\x1b[[A", {1059}},
                         {"\x1b[[B", {1060}},
                         {"\x1b[[C", {1061}},
                         {"\x1b[[D", {1062}},
                         {"\x1b[[E", {1063}},
                         {"\x1b[17~", {1064}},
                         {"\x1b[21~", {1068}},
                         {"\x1b[23~", {1133}},
                         {"\x1b[24~", {1134}},
                         {"\x1b[25~", {2084}},  // kf13: Shift-F1 by terminfo's numbering
                         {"\x1b[1~", {1071}},
                         {"\x1b[4~", {1079}},
                         {"\x1b[A", {1072}},
                         {"\x1b[D", {1075}},
                         {"\x1b[5~", {1073}},
                         {"\x1b[6~", {1081}},
                         {"\x1b[2~", {1082}},
                         {"\x1b[3~", {1083}},
                         {"\x1b\t", {2015}},
                         {"\x1bx", {1045}},
                         {"\x1bo", {1024}},
                         {"\x1b"
                          "1",
                          {1120}},
                         {"\x7f", {8}},
                         {"\x08", {127}},
                         {"\x1b", {27}},
                         {"\x1a", {26}},
                     });
}

TEST(KeyDecoder, BackspaceWhenTheTerminalSendsCtrlH) {
    TerminalKeys keys;
    keys.backspaceIsDel = false;
    // With backspaceIsDel false, both 0x08 and 0x7F give 8. Escape before 0x7F gives the separate
    // key 1014 rather than 27 and 8.
    expectKeys(keys, {{"\x08", {8}}, {"\x7f", {8}}, {"\x1b\x7f", {1014}}});
}

TEST(KeyDecoder, Utf8TypingToCodePage437) {
    // UTF-8 is decoded and mapped to code page 437 byte values. Characters outside that page
    // vanish without a key. A bad lead or continuation byte is discarded without swallowing the
    // ASCII byte after it, so 'x' still arrives.
    expectKeys(TerminalKeys(), {
                                   {"\xc3\xa9", {0x82}},          // é
                                   {"\xc3\xbc", {0x81}},          // ü
                                   {"\xc2\xa3", {0x9C}},          // £
                                   {"\xc3\x9f", {0xE1}},          // ß
                                   {"\xe2\x96\x91", {0xB0}},      // ░
                                   {"\xe2\x95\x94", {0xC9}},      // ╔
                                   {"\xe2\x82\xac", {}},          // € is not in code page 437
                                   {"\xf0\x9f\x98\x80x", {'x'}},  // nor are emoji
                                   {"\x80x", {'x'}},              // stray continuation byte
                                   {"\xc3x", {'x'}},              // broken sequence
                                   {"\x1b\xc3\xa9", {0x82}},      // Alt with a letter it lacks
                               });
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
    KeyDecoder decoder;
    std::vector<RawInput> out;
    // Time 0: the unfinished CSI produces nothing yet and stays held, which hasPending reports.
    decoder.feed("\x1b[1;", 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.hasPending());
    // "5D" completes the Ctrl sequence, and the trailing 0xC3 starts a UTF-8 character held for
    // the next read.
    decoder.feed("5D\xc3", 5, out);
    decoder.feed("\xa9\x1b", 10, out);
    // Two keys so far: the sequence and é. The trailing Escape is still held.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key, 1115);
    EXPECT_EQ(out[1].key, 0x82);
    // An Escape followed by a letter in the next read, before the pause: Alt.
    decoder.feed("x", 12, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].key, 1045);
    EXPECT_FALSE(decoder.hasPending());
}

TEST(KeyDecoder, BracketedPasteArrivesAsText) {
    // Between the start and end markers bytes are text. CR LF collapses into a single 13 and a
    // bare LF also becomes 13, while UTF-8 is still mapped. In the second row the Escape inside
    // the paste yields nothing, and O and A arrive as plain characters.
    expectKeys(TerminalKeys(), {{"\x1b[200~ab\r\ncd\n\xc3\xa9\t\x1b[201~x",
                                 {'a', 'b', 13, 'c', 'd', 13, 0x82, 9, 'x'}},
                                // Escape sequences inside a paste are text, not keys.
                                {"\x1b[200~\x1bOA\x1b[201~", {'O', 'A'}}});
}

TEST(KeyDecoder, LargePasteInReadSizedPieces) {
    std::string paste = "\x1b[200~";
    // Letters a to z repeated: byte i is 'a' + i % 26.
    for (int i = 0; i < 200000; ++i) paste += static_cast<char>('a' + i % 26);
    paste += "\x1b[201~";
    KeyDecoder decoder;
    std::vector<RawInput> out;
    // 200012 bytes in 4096-byte reads make 49 pieces, the last one shorter.
    for (size_t at = 0; at < paste.size(); at += 4096) decoder.feed(paste.substr(at, 4096), 0, out);
    ASSERT_EQ(out.size(), 200000u);
    // 199999 % 26 is 7, so the last key must be 'h'. Any letter lost at a piece boundary would
    // shift it.
    EXPECT_EQ(out[199999].key, 'a' + 199999 % 26);
    EXPECT_FALSE(decoder.hasPending());
}

// Expected zero-based cell and button mask for one SGR report.
struct MouseCase {
    const char* bytes;
    unsigned buttons;
    int col;
    int row;
};

TEST(KeyDecoder, SgrMouseReportsToButtonStates) {
    KeyDecoder decoder;
    // One decoder for all rows. Report coordinates are one-based, so 11;6 becomes column 10, row
    // 5. M is press or motion and m is release, which clears the mask. Adding 32 marks motion with
    // the button held, and 35 is motion with no button. The 16 in the Ctrl row is a modifier bit
    // and leaves the left button result unchanged.
    const MouseCase cases[] = {
        {"\x1b[<0;11;6M", MOUSE_LEFT, 10, 5},
        {"\x1b[<32;12;6M", MOUSE_LEFT_MOVED, 11, 5},
        {"\x1b[<0;12;6m", 0, 11, 5},
        {"\x1b[<2;5;5M", MOUSE_RIGHT, 4, 4},
        {"\x1b[<34;6;5M", MOUSE_RIGHT_MOVED, 5, 4},
        {"\x1b[<2;6;5m", 0, 5, 4},
        {"\x1b[<35;7;7M", MOUSE_MOVED, 6, 6},
        {"\x1b[<16;1;1M", MOUSE_LEFT, 0, 0},  // Ctrl held
        {"\x1b[<0;1;1m", 0, 0, 0},
    };
    for (const MouseCase& c : cases) {
        std::vector<RawInput> out;
        decoder.feed(c.bytes, 777, out);
        ASSERT_EQ(out.size(), 1u) << printable(c.bytes);
        EXPECT_EQ(out[0].kind, RawInput::Mouse);
        EXPECT_EQ(out[0].buttons, c.buttons) << printable(c.bytes);
        EXPECT_EQ(out[0].col, c.col);
        EXPECT_EQ(out[0].row, c.row);
        // The time passed to feed is copied into each report.
        EXPECT_EQ(out[0].timeMs, 777u);
    }
    // Wheel and middle button give nothing.
    std::vector<RawInput> out;
    // Wheel codes 64 and 65 and button 1 presses and releases all decode to nothing.
    decoder.feed("\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<1;1;1M\x1b[<1;1;1m", 0, out);
    EXPECT_TRUE(out.empty());
}

// Mouse reports decoded at scripted times, then classified by getEvent.
TEST(KeyDecoder, MouseReportsBecomeClicksAndDoubleClicks) {
    struct Step {
        uint32_t atMs;
        const char* bytes;
    };
    // Press/release pairs at scripted millisecond times. The press at 300 ms is one column over
    // and 260 ms after the first release. The press at 1500 ms is over a second later and is
    // followed by motion with the button held.
    const Step steps[] = {
        {0, "\x1b[<0;11;6M"},    {40, "\x1b[<0;11;6m"},   {300, "\x1b[<0;12;6M"},
        {340, "\x1b[<0;12;6m"},  {1500, "\x1b[<0;11;6M"}, {1520, "\x1b[<32;14;6M"},
        {1540, "\x1b[<0;14;6m"}, {2100, "\x1b[<2;3;3M"},  {2150, "\x1b[<2;3;3m"},
    };
    MemoryConsole console;
    // Installs the memory console for this scope so getEvent reads its script.
    ScopedConsole use(console);
    KeyDecoder decoder;
    uint32_t last = 0;
    for (const Step& s : steps) {
        std::vector<RawInput> out;
        decoder.feed(s.bytes, s.atMs, out);
        // The delay pushed is the gap since the previous step, so the console's clock replays the
        // same timeline that the decoder timestamps used.
        console.pushDelay(static_cast<int>(s.atMs - last));
        last = s.atMs;
        for (const RawInput& r : out) console.pushMouse(r.buttons, r.col, r.row);
    }
    std::vector<int> kinds;
    // Reads until the script is empty, one event kind per call.
    while (console.pendingScript() > 0) {
        InputEvent e;
        getEvent(e, 5000);
        kinds.push_back(e.kind);
    }
    // The 300 ms press comes back as a double-click, the 1500 ms press as a plain down, and the
    // held-button motion as a drag.
    EXPECT_EQ(kinds,
              (std::vector<int>{EV_LEFT_DOWN, EV_LEFT_UP, EV_LEFT_DOUBLE, EV_LEFT_UP, EV_LEFT_DOWN,
                                EV_LEFT_DRAG, EV_LEFT_UP, EV_RIGHT_DOWN, EV_RIGHT_UP}));
}

TEST(KeyDecoder, ExpireWaitsOnlyForHeldBytes) {
    KeyDecoder decoder;
    std::vector<RawInput> out;
    // expire on an empty decoder must emit nothing.
    decoder.expire(out);
    EXPECT_TRUE(out.empty());
    decoder.feed("\x1b", 50, out);
    EXPECT_TRUE(out.empty());
    // The held Escape remembers when it was fed, 50 ms, which is what a caller's pause is measured
    // from.
    EXPECT_EQ(decoder.pendingSinceMs(), 50u);
    decoder.expire(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, 27);
}

}  // namespace
}  // namespace kvx
