// MemoryConsole: a complete console held in memory, for tests. Keys and mouse
// actions are scripted in advance, the millisecond clock is scripted too, and
// the screen can be read back as text and attributes. Screens, dialogs and
// the viewer run on it unchanged.
//
// Typical use:
//   MemoryConsole console(80, 25);
//   ScopedConsole use(console);            // install as the active console
//   console.pushKeys({key::Down, key::Enter});
//   console.leftClick(10, 5);
//   ... run the screen ...
//   EXPECT_EQ(console.rowText(0).substr(0, 9), "Kestrova ");
//   EXPECT_EQ(console.attrAt(3, 4), 0x70);
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tui/Console.h"

namespace kvx {

class MemoryConsole : public Console {
  public:
    // The screen starts as ' ' in attribute 0x07; the clock at 100000 ms; the
    // cursor at (0, 0) with no shape set (-1).
    explicit MemoryConsole(int columns = 80, int rows = 25);
    ~MemoryConsole() override;

    // ---- Console
    int columns() override { return columns_; }
    int rows() override { return rows_; }
    void readCells(int x, int y, unsigned char* cells, int count) override;
    void writeCells(int x, int y, const unsigned char* cells, int count) override;
    void setCursorPosition(int x, int y) override;
    void setCursorShape(int percent) override;
    void flush() override { ++flushCount_; }
    // Delays in the script pass on the clock here: a wait takes the leading
    // delays that fit in timeoutMs, then gives up after the rest of timeoutMs.
    // An unlimited wait on an empty script calls the idle handler; without
    // one (or when it adds nothing) the test is stopped with a message, since
    // the program would wait forever.
    bool waitForInput(int timeoutMs) override;
    bool readInput(RawInput& input) override;
    bool peekInput(RawInput& input) override;
    uint32_t milliseconds() override { return clockMs_; }

    // ---- Scripted input, consumed in order
    void pushKey(int keyNumber);
    void pushKeys(std::initializer_list<int> keyNumbers);
    // Each byte a key (code page 437); '\n' becomes Enter (13).
    void pushText(const char* text);
    // A raw mouse record with button-state bits (MouseButtonBits), stamped
    // with the clock when it is read.
    void pushMouse(unsigned buttons, int col, int row);
    void leftPress(int col, int row) { pushMouse(MOUSE_LEFT, col, row); }
    void leftDrag(int col, int row) { pushMouse(MOUSE_LEFT_MOVED, col, row); }
    void leftRelease(int col, int row) { pushMouse(0, col, row); }
    void leftClick(int col, int row);  // press and release
    void rightPress(int col, int row) { pushMouse(MOUSE_RIGHT, col, row); }
    void rightDrag(int col, int row) { pushMouse(MOUSE_RIGHT_MOVED, col, row); }
    void rightRelease(int col, int row) { pushMouse(0, col, row); }
    // ms of time passing at this point of the script: input behind it is not
    // waiting until the clock has moved past it.
    void pushDelay(int ms);
    // Number of scripted inputs and delays not yet consumed.
    int pendingScript() const { return static_cast<int>(script_.size()); }
    void clearScript() { script_.clear(); }
    // Called when the program waits without limit and the script is empty.
    // It may inspect the screen and push more input.
    void setIdleHandler(std::function<void(MemoryConsole&)> handler);

    // ---- Clock
    void advanceClock(int ms) { clockMs_ += static_cast<uint32_t>(ms); }
    void setClock(uint32_t ms) { clockMs_ = ms; }

    // ---- Reading the screen (texts are code page 437 bytes)
    std::string rowText(int y) const;             // the whole row
    std::string text(int x, int y, int n) const;  // n cells from (x, y) on one row
    std::string screenText() const;               // every row, each ending in '\n'
    unsigned char charAt(int x, int y) const;     // 0 outside the screen
    int attrAt(int x, int y) const;               // -1 outside the screen
    // Attribute bytes of n cells from (x, y) on one row.
    std::vector<int> attrs(int x, int y, int n) const;
    // First position of text (searched row by row); false when absent.
    bool findText(const std::string& needle, int* x = nullptr, int* y = nullptr) const;
    // All cells as alternating character and attribute bytes.
    std::vector<unsigned char> snapshot() const { return cells_; }
    // Fills the whole screen with one cell (a known background for tests).
    void fill(unsigned char ch, unsigned char attr);

    int cursorColumn() const { return cursorX_; }
    int cursorRow() const { return cursorY_; }
    // Last shape set (-1 before any); 0 means hidden.
    int cursorShape() const { return cursorShape_; }
    bool cursorVisible() const { return cursorShape_ > 0; }
    int flushCount() const { return flushCount_; }

    // New size: the screen is clipped or blank-extended, as a terminal resize.
    void resize(int columns, int rows);

  private:
    struct ScriptItem {
        enum Kind { Key, Mouse, Delay } kind;
        int value;  // key number, button bits or delay ms
        int col;
        int row;
    };

    int cellIndex(int x, int y) const;  // -1 outside the screen
    bool inputReady() const;

    int columns_;
    int rows_;
    std::vector<unsigned char> cells_;
    std::deque<ScriptItem> script_;
    std::function<void(MemoryConsole&)> idleHandler_;
    uint32_t clockMs_ = 100000;
    int cursorX_ = 0;
    int cursorY_ = 0;
    int cursorShape_ = -1;
    int flushCount_ = 0;
};

}  // namespace kvx
