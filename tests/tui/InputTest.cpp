// getEvent on the in-memory console: mouse classification and double-click
// timing with the scripted clock, key-repeat collapsing, time limits,
// inputPending and altKeyChar.
#include <gtest/gtest.h>

#include <vector>

#include "tui/Input.h"
#include "tui/MemoryConsole.h"

namespace kvx {
namespace {

struct Ev {
    int kind;
    int key;
    int col;
    int row;
    bool operator==(const Ev& o) const {
        return kind == o.kind && key == o.key && col == o.col && row == o.row;
    }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{kind " << e.kind << ", key " << e.key << ", " << e.col << "," << e.row << "}";
}

// Every event until the script is used up (time limit 0 after the last).
std::vector<Ev> drain(MemoryConsole& console) {
    std::vector<Ev> out;
    while (console.pendingScript() > 0) {
        InputEvent e;
        getEvent(e, 10000);
        if (e.kind == EV_NONE) break;
        out.push_back({e.kind, e.key, e.col, e.row});
    }
    return out;
}

Ev mouse(int kind, int col, int row) {
    return {kind, -1, col, row};
}
Ev keyEv(int k) {
    return {EV_KEY, k, 0, 0};
}

class InputTest : public ::testing::Test {
  protected:
    InputTest() : use_(console_) {}
    MemoryConsole console_;
    ScopedConsole use_;
};

TEST_F(InputTest, DoubleClickWithinTimeAndDistance) {
    console_.leftClick(10, 5);
    console_.pushDelay(300);
    console_.leftClick(10, 5);
    console_.pushDelay(100);
    console_.leftClick(10, 5);  // a third quick press is a plain press again
    EXPECT_EQ(drain(console_),
              (std::vector<Ev>{mouse(EV_LEFT_DOWN, 10, 5), mouse(EV_LEFT_UP, 10, 5),
                               mouse(EV_LEFT_DOUBLE, 10, 5), mouse(EV_LEFT_UP, 10, 5),
                               mouse(EV_LEFT_DOWN, 10, 5), mouse(EV_LEFT_UP, 10, 5)}));
}

TEST_F(InputTest, DoubleClickLimits) {
    struct {
        int delayMs;
        int col, row;
        int secondKind;
    } cases[] = {
        {600, 10, 5, EV_LEFT_DOWN},  // too slow
        {499, 10, 5, EV_LEFT_DOUBLE},
        {500, 10, 5, EV_LEFT_DOWN},    // exactly 500 is not less than 500
        {100, 11, 6, EV_LEFT_DOUBLE},  // one cell off both ways
        {100, 12, 5, EV_LEFT_DOWN},    // two columns apart
        {100, 10, 3, EV_LEFT_DOWN},    // two rows apart
    };
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "delay " << c.delayMs << " at " << c.col << "," << c.row);
        MemoryConsole console;
        ScopedConsole use(console);
        console.leftClick(10, 5);
        console.pushDelay(c.delayMs);
        console.leftClick(c.col, c.row);
        std::vector<Ev> events = drain(console);
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[2], mouse(c.secondKind, c.col, c.row));
    }
}

TEST_F(InputTest, DragReleaseAndRightButton) {
    console_.leftPress(1, 1);
    console_.leftPress(1, 1);  // still down, not moved: no action
    console_.leftDrag(2, 1);
    console_.leftDrag(3, 2);
    console_.leftRelease(3, 2);
    console_.leftDrag(4, 4);  // moved with the button down, no press seen: a press
    console_.leftRelease(4, 4);
    console_.rightPress(7, 7);
    console_.rightDrag(8, 7);  // right-button drags are not delivered
    console_.rightRelease(8, 7);
    console_.rightDrag(9, 9);  // moved with right held, no press seen: a press
    console_.pushMouse(MOUSE_MOVED, 9, 9);
    console_.pushMouse(0, 9, 9);
    EXPECT_EQ(drain(console_),
              (std::vector<Ev>{mouse(EV_LEFT_DOWN, 1, 1), mouse(EV_LEFT_DRAG, 2, 1),
                               mouse(EV_LEFT_DRAG, 3, 2), mouse(EV_LEFT_UP, 3, 2),
                               mouse(EV_LEFT_DOWN, 4, 4), mouse(EV_LEFT_UP, 4, 4),
                               mouse(EV_RIGHT_DOWN, 7, 7), mouse(EV_RIGHT_UP, 8, 7),
                               mouse(EV_RIGHT_DOWN, 9, 9), mouse(EV_RIGHT_UP, 9, 9)}));
}

TEST_F(InputTest, PressAndReleaseReadByDifferentCallsStillPair) {
    console_.leftPress(5, 5);
    InputEvent e;
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_LEFT_DOWN);
    console_.pushKey('a');
    console_.leftRelease(6, 5);
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_KEY);
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_LEFT_UP);
    EXPECT_EQ(e.col, 6);
}

TEST_F(InputTest, QueuedRepeatsOfExtendedKeysCollapse) {
    console_.pushKeys({key::Up, key::Up, key::Up, key::Up, key::Down, key::Down, 'a', 'a',
                       key::altLetter('x'), key::altLetter('x'), key::ShiftRight, key::ShiftRight,
                       key::F1});
    // Alt-X has scan code 45 (not above 50): its repeats stay; so do characters.
    EXPECT_EQ(drain(console_),
              (std::vector<Ev>{keyEv(key::Up), keyEv(key::Down), keyEv('a'), keyEv('a'),
                               keyEv(1045), keyEv(1045), keyEv(key::ShiftRight), keyEv(key::F1)}));
}

TEST_F(InputTest, RepeatsSeparatedByTimeDoNotCollapse) {
    console_.pushKey(key::Up);
    console_.pushDelay(50);
    console_.pushKey(key::Up);
    EXPECT_EQ(drain(console_), (std::vector<Ev>{keyEv(key::Up), keyEv(key::Up)}));
}

TEST_F(InputTest, TimeLimits) {
    InputEvent e;
    uint32_t start = console_.milliseconds();
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_NONE);
    EXPECT_EQ(console_.milliseconds(), start);

    getEvent(e, 500);
    EXPECT_EQ(e.kind, EV_NONE);
    EXPECT_EQ(console_.milliseconds() - start, 500u);

    // A key that arrives 200 ms from now is in time for a 500 ms wait...
    console_.pushDelay(200);
    console_.pushKey(key::Enter);
    start = console_.milliseconds();
    getEvent(e, 500);
    EXPECT_EQ(e.kind, EV_KEY);
    EXPECT_EQ(e.key, key::Enter);
    EXPECT_EQ(console_.milliseconds() - start, 200u);

    // ...but not for a 100 ms one; it is still there for the next wait.
    console_.pushDelay(200);
    console_.pushKey(key::Escape);
    getEvent(e, 100);
    EXPECT_EQ(e.kind, EV_NONE);
    EXPECT_FALSE(inputPending());
    getEvent(e);
    EXPECT_EQ(e.kind, EV_KEY);
    EXPECT_EQ(e.key, key::Escape);
}

TEST_F(InputTest, WaitingFlushesTheScreenAndLookingThrottlesIt) {
    InputEvent e;
    int before = console_.flushCount();
    getEvent(e, 50);
    EXPECT_GT(console_.flushCount(), before);
    getEvent(e, 0);  // 50 ms after that flush: due again
    before = console_.flushCount();
    getEvent(e, 0);
    console_.advanceClock(20);
    getEvent(e, 0);
    EXPECT_EQ(console_.flushCount(), before);  // less than 30 ms since the last
    console_.advanceClock(20);
    getEvent(e, 0);
    EXPECT_EQ(console_.flushCount(), before + 1);
    console_.advanceClock(40);
    EXPECT_FALSE(inputPending());
    EXPECT_EQ(console_.flushCount(), before + 2);
}

TEST_F(InputTest, InputPendingConsumesNothing) {
    EXPECT_FALSE(inputPending());
    console_.leftPress(3, 3);
    EXPECT_TRUE(inputPending());
    EXPECT_TRUE(inputPending());
    InputEvent e;
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_LEFT_DOWN);
    EXPECT_FALSE(inputPending());
}

TEST_F(InputTest, IdleHandlerSuppliesInputWhenTheScriptRunsDry) {
    int calls = 0;
    console_.setIdleHandler([&](MemoryConsole& c) {
        ++calls;
        c.pushKey(key::Escape);
    });
    InputEvent e;
    getEvent(e);
    EXPECT_EQ(e.key, key::Escape);
    EXPECT_EQ(calls, 1);
}

TEST(AltKeyChar, Table) {
    struct {
        int kind;
        int key;
        int expected;
    } cases[] = {
        {EV_KEY, 1024, 'o'},         {EV_KEY, 1045, 'x'},    {EV_KEY, 1030, 'a'},
        {EV_KEY, 1050, 'm'},         {EV_KEY, 1120, '1'},    {EV_KEY, 1129, '0'},
        {EV_KEY, 1130, '-'},         {EV_KEY, 1131, '='},    {EV_KEY, 1043, '\\'},
        {EV_KEY, 1059, 1059},        {EV_KEY, 2120, '!'},    {EV_KEY, 2121, '@'},
        {EV_KEY, 2127, 2127},        {EV_KEY, 2015, 2015},   {EV_KEY, 'a', 'a'},
        {EV_KEY, 2000, '\0' + 2000}, {EV_LEFT_DOWN, -1, -1},
    };
    for (auto c : cases) {
        InputEvent e;
        e.kind = static_cast<unsigned char>(c.kind);
        e.key = c.key;
        EXPECT_EQ(altKeyChar(e), c.expected) << "key " << c.key;
    }
    EXPECT_EQ(key::altLetter('o'), 1024);
    EXPECT_EQ(key::altLetter('X'), 1045);
    EXPECT_EQ(key::altLetter('1'), 0);
}

}  // namespace
}  // namespace kvx
