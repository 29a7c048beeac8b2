// getEvent: merges keys and mouse records of the active console into
// InputEvents. Mouse records are classified into presses, double-clicks,
// releases and drags; queued repeats of one extended key collapse.
#include "tui/Input.h"

#include <cstdint>

#include "tui/Console.h"
#include "tui/KeyTables.h"

namespace kvx {

namespace {

// Press and moved-while-held flags of one button; either one in the previous state counts as that
// button being held.
constexpr unsigned kLeftBits = MOUSE_LEFT | MOUSE_LEFT_MOVED;     // 0x06
constexpr unsigned kRightBits = MOUSE_RIGHT | MOUSE_RIGHT_MOVED;  // 0x18
constexpr uint32_t kDoubleClickMs = 500;
constexpr uint32_t kFlushIntervalMs = 30;

enum class MouseAction {
    None,
    LeftDown,
    LeftDouble,
    LeftUp,
    LeftDrag,
    RightDown,
    RightUp,
    RightDrag
};

// Input state for the whole run; reset when another console is installed.
struct InputState {
    unsigned generation = 0;
    unsigned previousButtons = 0;
    // Time of the last single press; reset to 0 once a double-click is reported.
    uint32_t pressTimeMs = 0;
    int pressCol = 0;
    int pressRow = 0;
    uint32_t lastFlushMs = 0;
};

InputState state;

Console& console() {
    // Resetting before any record of the new console is classified keeps an old press or held
    // button from pairing with its input.
    if (state.generation != activeConsoleGeneration()) {
        state = InputState();
        state.generation = activeConsoleGeneration();
    }
    return activeConsole();
}

int distance(int a, int b) {
    return a > b ? a - b : b - a;
}

MouseAction classify(const RawInput& record) {
    unsigned s = record.buttons;
    unsigned p = state.previousButtons;
    MouseAction action = MouseAction::None;
    // Only exact states match, so a record with both buttons down gives None.
    if (s == MOUSE_LEFT) {
        if ((p & kLeftBits) == 0) {
            // Example: a press at 1000 ms on column 10, row 5, then one at 1300 ms on column 11,
            // row 5: 300 < 500 and both distances are under 2, so LeftDouble; at 1600 ms instead
            // it would be a new LeftDown remembered in its place.
            bool isDouble = record.timeMs - state.pressTimeMs < kDoubleClickMs &&
                            distance(record.col, state.pressCol) < 2 &&
                            distance(record.row, state.pressRow) < 2;
            if (isDouble) {
                action = MouseAction::LeftDouble;
                state.pressTimeMs = 0;
            } else {
                action = MouseAction::LeftDown;
                state.pressTimeMs = record.timeMs;
                state.pressCol = record.col;
                state.pressRow = record.row;
            }
        }
    } else if (s == MOUSE_LEFT_MOVED) {
        // Moving with the left button held is a drag only when the previous state already held it;
        // otherwise it is reported as a press, though no press position is remembered.
        action = (p & kLeftBits) ? MouseAction::LeftDrag : MouseAction::LeftDown;
    } else if (s == MOUSE_RIGHT) {
        if ((p & kRightBits) == 0) action = MouseAction::RightDown;
    } else if (s == MOUSE_RIGHT_MOVED) {
        action = (p & kRightBits) ? MouseAction::RightDrag : MouseAction::RightDown;
    } else if ((p & kLeftBits) && !(s & kLeftBits)) {
        action = MouseAction::LeftUp;
    } else if ((p & kRightBits) && !(s & kRightBits)) {
        action = MouseAction::RightUp;
    }
    state.previousButtons = s;
    return action;
}

unsigned char eventKind(MouseAction action) {
    switch (action) {
        case MouseAction::LeftDown:
            return EV_LEFT_DOWN;
        case MouseAction::LeftDouble:
            return EV_LEFT_DOUBLE;
        case MouseAction::LeftUp:
            return EV_LEFT_UP;
        case MouseAction::LeftDrag:
            return EV_LEFT_DRAG;
        case MouseAction::RightDown:
            return EV_RIGHT_DOWN;
        case MouseAction::RightUp:
            return EV_RIGHT_UP;
        default:
            return EV_NONE;
    }
}

// Extended keys with a scan code above 50, with or without Shift: 1072 (Up) and 2072 collapse,
// 1030 does not, and characters never do.
bool collapsible(int keyNumber) {
    return keyNumber >= 1000 && keyNumber % 1000 > 50;
}

// Takes waiting input until one item makes an event; false when the queue
// runs dry first.
bool takeEvent(Console& c, InputEvent& event) {
    RawInput input;
    while (c.readInput(input)) {
        if (input.kind == RawInput::Key) {
            RawInput next;
            // Drains directly following records of the same key so a held cursor key leaves no
            // backlog; the first different record ends the draining.
            while (collapsible(input.key) && c.peekInput(next) && next.kind == RawInput::Key &&
                   next.key == input.key)
                c.readInput(next);
            if (input.key == 0) continue;  // a keystroke that carries no key
            event.kind = EV_KEY;
            event.key = input.key;
            event.col = event.row = 0;
            return true;
        }
        if (input.kind == RawInput::Mouse) {
            MouseAction action = classify(input);
            // Records that make no event are dropped and reading goes on.
            if (action == MouseAction::None || action == MouseAction::RightDrag) continue;
            event.kind = eventKind(action);
            event.key = -1;
            event.col = input.col;
            event.row = input.row;
            return true;
        }
    }
    return false;
}

void flushIfDue(Console& c) {
    uint32_t now = c.milliseconds();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps.
    if (now - state.lastFlushMs >= kFlushIntervalMs) {
        c.flush();
        state.lastFlushMs = now;
    }
}

}  // namespace

void getEvent(InputEvent& event) {
    getEvent(event, -1);
}

void getEvent(InputEvent& event, int timeoutMs) {
    Console& c = console();
    uint32_t start = c.milliseconds();
    for (;;) {
        if (takeEvent(c, event)) return;
        if (timeoutMs == 0) {
            flushIfDue(c);
            break;
        }
        uint32_t elapsed = c.milliseconds() - start;
        if (timeoutMs > 0 && elapsed >= static_cast<uint32_t>(timeoutMs)) break;
        // The screen is flushed before waiting and the time noted, so a following look with
        // timeout 0 does not flush again at once.
        c.flush();
        state.lastFlushMs = c.milliseconds();
        // Waits for the rest of the limit: with 200 ms and 50 elapsed it waits 150; the loop then
        // reads again and, if nothing made an event, checks the limit again.
        c.waitForInput(timeoutMs < 0 ? -1 : timeoutMs - static_cast<int>(elapsed));
    }
    event.kind = EV_NONE;
    event.key = 0;
    event.col = event.row = 0;
}

bool inputPending() {
    Console& c = console();
    flushIfDue(c);
    RawInput input;
    // True for any waiting record, including ones getEvent would drop, such as key 0 or a mouse
    // record classified as nothing.
    return c.peekInput(input);
}

int altKeyChar(const InputEvent& event) {
    if (event.kind != EV_KEY) return -1;
    int ch = 0;
    if (event.key >= 1000 && event.key <= 2000)
        ch = altCharForScan(event.key - 1000, false);
    else if (event.key > 2000)
        ch = altCharForScan(event.key - 2000, true);
    // When the table has no entry (0) the key number comes back unchanged.
    return ch ? ch : event.key;
}

namespace key {
int altLetter(char letter) {
    // Upper-case letters fold to lower case by their ASCII distance of 32.
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
    if (letter < 'a' || letter > 'z') return 0;
    int scan = scanForAltChar(letter, false);
    return scan ? 1000 + scan : 0;
}
}  // namespace key

}  // namespace kvx
