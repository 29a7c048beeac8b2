// InputEvent: the one record every input consumer receives from getEvent,
// with its event kinds and the key numbers the screens use. Key numbers are
// 1-255 for characters of code page 437, 1000 + PC scan code for an extended
// key, 2000 + scan code for the same key with Shift held.
#pragma once

namespace kvx {

enum EventKind : unsigned char {
    EV_KEY = 1,            // a key; key holds its number
    EV_LEFT_DOWN = 2,      // left button pressed
    EV_LEFT_DOUBLE = 3,    // left button pressed again within the double-click limits
    EV_LEFT_UP = 4,        // left button released
    EV_LEFT_DRAG = 5,      // moved with the left button held
    EV_RIGHT_DOWN = 6,     // right button pressed (or moved while held with no press seen)
    EV_RIGHT_UP = 7,       // right button released
    EV_SET_COUNT = 9,      // message to a list box: its new item count in key
    EV_QUERY_CURSOR = 10,  // message: ask a field or list box for its cursor
    EV_SET_CURSOR = 11,    // message: set a string field's cursor to key
    EV_NONE = 14,          // nothing arrived before the time limit
};

struct InputEvent {
    unsigned char kind = EV_NONE;
    int key = 0;  // EV_KEY: the key number; mouse events: -1
    int col = 0;  // mouse events: screen column
    int row = 0;  // mouse events: screen row
};

// Key numbers by name. Characters are their own numbers; extended keys are
// 1000 + scan code (+1000 with Shift).
namespace key {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int CtrlBackspace = 127;
constexpr int CtrlZ = 26;

constexpr int F1 = 1059;
constexpr int F2 = 1060;
constexpr int F3 = 1061;
constexpr int F4 = 1062;
constexpr int F5 = 1063;
constexpr int F6 = 1064;
constexpr int F7 = 1065;
constexpr int F8 = 1066;
constexpr int F9 = 1067;
constexpr int F10 = 1068;
constexpr int F11 = 1133;
constexpr int F12 = 1134;
constexpr int ShiftF1 = 2084;  // Shift-F1 .. Shift-F10: 2084-2093
constexpr int CtrlF1 = 1094;   // Ctrl-F1 .. Ctrl-F10: 1094-1103
constexpr int AltF1 = 1104;    // Alt-F1 .. Alt-F10: 1104-1113

constexpr int Home = 1071;
constexpr int Up = 1072;
constexpr int PgUp = 1073;
constexpr int Left = 1075;
constexpr int Right = 1077;
constexpr int End = 1079;
constexpr int Down = 1080;
constexpr int PgDn = 1081;
constexpr int Insert = 1082;
constexpr int Delete = 1083;

constexpr int ShiftTab = 2015;
constexpr int ShiftHome = 2071;
constexpr int ShiftUp = 2072;
constexpr int ShiftPgUp = 2073;
constexpr int ShiftLeft = 2075;
constexpr int ShiftRight = 2077;
constexpr int ShiftEnd = 2079;
constexpr int ShiftDown = 2080;
constexpr int ShiftPgDn = 2081;
constexpr int ShiftInsert = 2082;
constexpr int ShiftDelete = 2083;

constexpr int CtrlLeft = 1115;
constexpr int CtrlRight = 1116;
constexpr int CtrlEnd = 1117;
constexpr int CtrlPgDn = 1118;
constexpr int CtrlHome = 1119;
constexpr int CtrlPgUp = 1132;
constexpr int CtrlUp = 1141;
constexpr int CtrlDown = 1145;
constexpr int CtrlInsert = 1146;
constexpr int CtrlDelete = 1147;
constexpr int ShiftCtrlLeft = 2115;
constexpr int ShiftCtrlRight = 2116;

constexpr int AltUp = 1152;
constexpr int AltDown = 1160;
constexpr int Alt1 = 1120;  // Alt-1 .. Alt-9: 1120-1128, Alt-0: 1129
constexpr int AltMinus = 1130;
constexpr int AltEquals = 1131;

// Alt-letter key numbers by letter ('a'-'z' or 'A'-'Z'); 0 for anything else.
int altLetter(char letter);
}  // namespace key

}  // namespace kvx
