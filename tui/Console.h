// The console seam: the small interface every screen and input operation of
// the text user interface goes through (cells, cursor, flush, size, raw input,
// clock), and the process-wide choice of the active console. Two back ends
// implement it: TerminalConsole (a real terminal) and MemoryConsole (tests).
#pragma once

#include <cstdint>

namespace kvx {

// Button-state bits of a mouse record.
enum MouseButtonBits : unsigned {
    MOUSE_MOVED = 0x01,        // moved, no button down
    MOUSE_LEFT_MOVED = 0x02,   // moved with button 1 (left) down
    MOUSE_LEFT = 0x04,         // button 1 down
    MOUSE_RIGHT_MOVED = 0x08,  // moved with button 2 (right) down
    MOUSE_RIGHT = 0x10,        // button 2 down
};

// One unit of raw input, before the press/double-click classification.
struct RawInput {
    enum Kind : unsigned char { None = 0, Key = 1, Mouse = 2 };
    Kind kind = None;
    int key = 0;           // Key: the key number (1-255, 1000 + scan, 2000 + scan)
    unsigned buttons = 0;  // Mouse: MouseButtonBits; 0 when no button is down
    uint32_t timeMs = 0;   // Mouse: time stamp from the console's clock
    int col = 0;           // Mouse: screen column
    int row = 0;           // Mouse: screen row
};

// A screen of columns() x rows() cells of two bytes each (code page 437
// character, attribute byte), a cursor, and a queue of raw input.
//
// The back end keeps its own copy of the screen: readCells reads that copy,
// writeCells changes it; flush() brings the real device up to date. Positions
// are not clipped by callers: a write that runs past the end of a row
// continues on the next one, cells before column 0 or past the last cell are
// dropped, and reads outside the screen give blanks (' ' in 0x07).
//
// Only one thread uses a console. Nothing here fails in a way callers handle:
// a device that stops accepting output is left alone (the copy stays right).
class Console {
  public:
    virtual ~Console() = default;

    // Current size in cells. May change between calls (terminal resize); the
    // copy is clipped or blank-extended then.
    virtual int columns() = 0;
    virtual int rows() = 0;

    // count cells (2 × count bytes) starting at column x of row y, row-major.
    virtual void readCells(int x, int y, unsigned char* cells, int count) = 0;
    virtual void writeCells(int x, int y, const unsigned char* cells, int count) = 0;

    // Hardware cursor: position, and shape as the percentage of the cell it
    // fills from the bottom (0 hides it; 20 thin; 90 block).
    virtual void setCursorPosition(int x, int y) = 0;
    virtual void setCursorShape(int percent) = 0;

    // Brings the device up to date with the copy (only what changed).
    virtual void flush() = 0;

    // Blocks until input may be waiting or timeoutMs passes (negative: no
    // limit). True when input is waiting. Does not flush.
    virtual bool waitForInput(int timeoutMs) = 0;
    // Takes the next raw input without waiting; false when none.
    virtual bool readInput(RawInput& input) = 0;
    // The next raw input without taking it; false when none.
    virtual bool peekInput(RawInput& input) = 0;

    // Monotonic millisecond clock (scripted in MemoryConsole).
    virtual uint32_t milliseconds() = 0;
};

// The console every RawWindow and getEvent uses. Until one is installed, a
// process-wide 80 x 25 MemoryConsole with an empty input script is active.
Console& activeConsole();

// Installs console (not owned; it must outlive its use; nullptr puts back the
// built-in default). Installing resets the input state of getEvent.
void setActiveConsole(Console* console);

// Counts installations, so input state can tell a new console from an old one.
unsigned activeConsoleGeneration();

// Installs a console for the lifetime of this object, then puts back the one
// that was active before.
class ScopedConsole {
  public:
    explicit ScopedConsole(Console& console);
    ~ScopedConsole();
    ScopedConsole(const ScopedConsole&) = delete;
    ScopedConsole& operator=(const ScopedConsole&) = delete;

  private:
    Console* previous_;
};

}  // namespace kvx
