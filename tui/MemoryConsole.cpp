// MemoryConsole: the in-memory console for tests (screen copy, scripted input
// and clock).
#include "tui/MemoryConsole.h"

#include <cstdio>
#include <cstdlib>

namespace kvx {

// Sizes below 1 become 1. Each cell takes two bytes, a character followed by its attribute.
MemoryConsole::MemoryConsole(int columns, int rows)
    : columns_(columns > 0 ? columns : 1), rows_(rows > 0 ? rows : 1) {
    cells_.resize(static_cast<size_t>(columns_) * rows_ * 2);
    fill(' ', 0x07);
}

MemoryConsole::~MemoryConsole() {
    // A test that forgets to uninstall must not leave a dangling console.
    if (&activeConsole() == this) setActiveConsole(nullptr);
}

// The result is a cell number, not a byte offset, so callers double it.
int MemoryConsole::cellIndex(int x, int y) const {
    if (x < 0 || y < 0 || x >= columns_ || y >= rows_) return -1;
    return y * columns_ + x;
}

// Reading runs on into the following rows, because the screen is one contiguous array: with 80
// columns, x 78 and count 4, columns 78 and 79 of row y are read, then 0 and 1 of row y+1. Cells
// past the end read as ' ' in 0x07.
void MemoryConsole::readCells(int x, int y, unsigned char* cells, int count) {
    for (int i = 0; i < count; ++i) {
        int linear = (y >= 0 && y < rows_ && x >= 0) ? y * columns_ + x + i : -1;
        if (linear >= 0 && linear < columns_ * rows_) {
            cells[2 * i] = cells_[2 * linear];
            cells[2 * i + 1] = cells_[2 * linear + 1];
        } else {
            cells[2 * i] = ' ';
            cells[2 * i + 1] = 0x07;
        }
    }
}

// Like reading, writing wraps onto the following rows and stops at the end of the screen. With x
// -3 and count 5, source cells 3 and 4 land in columns 0 and 1.
void MemoryConsole::writeCells(int x, int y, const unsigned char* cells, int count) {
    if (y < 0 || y >= rows_ || count <= 0) return;
    int skip = x < 0 ? -x : 0;  // cells left of column 0 are dropped
    if (x < 0) x = 0;
    int linear = y * columns_ + x;
    int total = columns_ * rows_;
    for (int i = skip; i < count && linear < total; ++i, ++linear) {
        cells_[2 * linear] = cells[2 * i];
        cells_[2 * linear + 1] = cells[2 * i + 1];
    }
}

void MemoryConsole::setCursorPosition(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
}

void MemoryConsole::setCursorShape(int percent) {
    cursorShape_ = percent;
}

// A leading delay hides everything queued behind it until waitForInput consumes that delay.
bool MemoryConsole::inputReady() const {
    return !script_.empty() && script_.front().kind != ScriptItem::Delay;
}

// Script [delay 30, key] with timeout 10 advances the clock 10 and leaves a delay of 20, returning
// false. A later wait of 50 adds 20, drops the delay and returns true. An unlimited wait uses
// UINT32_MAX as its budget, so it takes every leading delay.
bool MemoryConsole::waitForInput(int timeoutMs) {
    if (timeoutMs < 0 && script_.empty() && idleHandler_) idleHandler_(*this);
    // The check is repeated after the idle handler, so input it pushed lets the wait go on.
    if (timeoutMs < 0 && script_.empty()) {
        std::fprintf(stderr,
                     "MemoryConsole: the program waits for input without limit and the input "
                     "script is empty\n%s",
                     screenText().c_str());
        std::abort();
    }
    uint32_t budget = timeoutMs < 0 ? UINT32_MAX : static_cast<uint32_t>(timeoutMs);
    while (!script_.empty() && script_.front().kind == ScriptItem::Delay) {
        uint32_t delay = static_cast<uint32_t>(script_.front().value);
        if (delay > budget) {
            clockMs_ += budget;
            script_.front().value -= static_cast<int>(budget);
            return false;
        }
        clockMs_ += delay;
        budget -= delay;
        script_.pop_front();
    }
    if (inputReady()) return true;
    // Only limited waits add the unused budget, since an unlimited one would add UINT32_MAX.
    if (timeoutMs >= 0) clockMs_ += budget;
    return false;
}

// The mouse time is the clock at read time, so delays pushed between mouse records set the spacing
// that double-click timing sees.
bool MemoryConsole::peekInput(RawInput& input) {
    if (!inputReady()) return false;
    const ScriptItem& item = script_.front();
    input = RawInput();
    if (item.kind == ScriptItem::Key) {
        input.kind = RawInput::Key;
        input.key = item.value;
    } else {
        input.kind = RawInput::Mouse;
        input.buttons = static_cast<unsigned>(item.value);
        input.timeMs = clockMs_;
        input.col = item.col;
        input.row = item.row;
    }
    return true;
}

bool MemoryConsole::readInput(RawInput& input) {
    if (!peekInput(input)) return false;
    script_.pop_front();
    return true;
}

void MemoryConsole::pushKey(int keyNumber) {
    script_.push_back({ScriptItem::Key, keyNumber, 0, 0});
}

void MemoryConsole::pushKeys(std::initializer_list<int> keyNumbers) {
    for (int k : keyNumbers) pushKey(k);
}

void MemoryConsole::pushText(const char* text) {
    // Bytes are read unsigned, so codes 128 to 255 stay positive key numbers.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        pushKey(*p == '\n' ? 13 : *p);
}

void MemoryConsole::pushMouse(unsigned buttons, int col, int row) {
    script_.push_back({ScriptItem::Mouse, static_cast<int>(buttons), col, row});
}

// Both records carry the same clock time unless a delay is pushed between clicks.
void MemoryConsole::leftClick(int col, int row) {
    leftPress(col, row);
    leftRelease(col, row);
}

void MemoryConsole::pushDelay(int ms) {
    // Zero or negative delays are ignored.
    if (ms > 0) script_.push_back({ScriptItem::Delay, ms, 0, 0});
}

void MemoryConsole::setIdleHandler(std::function<void(MemoryConsole&)> handler) {
    idleHandler_ = std::move(handler);
}

// The text stops at the screen's right edge, so it can be shorter than n.
std::string MemoryConsole::text(int x, int y, int n) const {
    std::string out;
    for (int i = 0; i < n; ++i) {
        int index = cellIndex(x + i, y);
        if (index < 0) break;
        out += static_cast<char>(cells_[2 * index]);
    }
    return out;
}

std::string MemoryConsole::rowText(int y) const {
    return text(0, y, columns_);
}

std::string MemoryConsole::screenText() const {
    std::string out;
    for (int y = 0; y < rows_; ++y) out += rowText(y) + "\n";
    return out;
}

unsigned char MemoryConsole::charAt(int x, int y) const {
    int index = cellIndex(x, y);
    return index < 0 ? 0 : cells_[2 * index];
}

int MemoryConsole::attrAt(int x, int y) const {
    int index = cellIndex(x, y);
    return index < 0 ? -1 : cells_[2 * index + 1];
}

std::vector<int> MemoryConsole::attrs(int x, int y, int n) const {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(attrAt(x + i, y));
    return out;
}

// Text that runs across the end of a row is not found.
bool MemoryConsole::findText(const std::string& needle, int* x, int* y) const {
    for (int row = 0; row < rows_; ++row) {
        size_t at = rowText(row).find(needle);
        if (at != std::string::npos) {
            if (x) *x = static_cast<int>(at);
            if (y) *y = row;
            return true;
        }
    }
    return false;
}

void MemoryConsole::fill(unsigned char ch, unsigned char attr) {
    for (size_t i = 0; i < cells_.size(); i += 2) {
        cells_[i] = ch;
        cells_[i + 1] = attr;
    }
}

// Cells are copied by (x, y) position: 80x25 resized to 40x30 keeps columns 0 to 39 of rows 0 to
// 24 and leaves rows 25 to 29 blank. cellIndex still uses the old size, so the size fields change
// only after the copy.
void MemoryConsole::resize(int columns, int rows) {
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    std::vector<unsigned char> resized(static_cast<size_t>(columns) * rows * 2);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            size_t to = 2 * (static_cast<size_t>(y) * columns + x);
            int from = cellIndex(x, y);
            resized[to] = from < 0 ? ' ' : cells_[2 * from];
            resized[to + 1] = from < 0 ? 0x07 : cells_[2 * from + 1];
        }
    }
    cells_.swap(resized);
    columns_ = columns;
    rows_ = rows;
}

}  // namespace kvx
