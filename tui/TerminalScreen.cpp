// TerminalScreen: the screen copy of the terminal back end and the encoder
// that sends only changed cells.
#include "tui/TerminalScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tui/Cp437.h"

namespace kvx {

namespace {

// The CGA palette, colour by colour (0 black .. 15 white).
constexpr unsigned char kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// UTF-8 of every code page 437 byte, built once.
struct GlyphTable {
    // Each entry holds the UTF-8 form of that byte's Unicode mapping in up to four bytes, and
    // length says how many are used, so entries carry no terminating zero.
    char bytes[256][4];
    unsigned char length[256];
    GlyphTable() {
        for (int b = 0; b < 256; ++b)
            length[b] = static_cast<unsigned char>(
                encodeUtf8(cp437ToUnicode(static_cast<unsigned char>(b)), bytes[b]));
    }
};

// The function-local static builds the table on first use only; every later call returns that same
// table.
const GlyphTable& glyphs() {
    static const GlyphTable table;
    return table;
}

// Writes value in decimal with no sign, and a negative value comes out as "0". Digits are gathered
// lowest first and then copied out in reverse, so 137 gathers '7','3','1' and appends "137". The
// do-while still writes one digit for zero.
void appendNumber(std::string& out, int value) {
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
}

// ANSI colour index of a CGA colour (blue and red swap places).
int ansiIndex(int colour) {
    // Swaps bit 0 and bit 2 and keeps bit 1, so CGA 1 (blue) gives 4, CGA 4 (red) gives 1 and CGA
    // 6 gives 3. Callers pass only the low three bits and add the bright offset themselves.
    return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

}  // namespace

// Sizes below 1 become 1, so the arrays are never empty. Each cell is two bytes, the character and
// then the attribute, and starts as a space on 0x07. shown_ starts as a copy, so only cells
// written later differ from it.
TerminalScreen::TerminalScreen(int columns, int rows, ColourMode mode)
    : columns_(columns > 0 ? columns : 1), rows_(rows > 0 ? rows : 1), mode_(mode) {
    cells_.assign(static_cast<size_t>(columns_) * rows_ * 2, 0);
    for (size_t i = 0; i < cells_.size(); i += 2) {
        cells_[i] = ' ';
        cells_[i + 1] = 0x07;
    }
    shown_ = cells_;
}

// Only the exact values "truecolor" and "24bit" select 24-bit colour. Unset or any other value
// gives 16 ANSI colours.
TerminalScreen::ColourMode TerminalScreen::colourModeFromEnvironment() {
    const char* value = std::getenv("COLORTERM");
    if (value && (std::strcmp(value, "truecolor") == 0 || std::strcmp(value, "24bit") == 0))
        return ColourMode::TrueColour;
    return ColourMode::Ansi16;
}

// Copies the overlapping top-left region by coordinates, so rows stay aligned when the width
// changes. Cells that are new become blank grey spaces, and cells outside the new size are
// dropped. shown_ is then made equal and invalidate forces a full repaint, because the terminal's
// contents after a resize are not known.
void TerminalScreen::resize(int columns, int rows) {
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    std::vector<unsigned char> resized(static_cast<size_t>(columns) * rows * 2);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            size_t to = 2 * (static_cast<size_t>(y) * columns + x);
            bool inside = x < columns_ && y < rows_;
            // from is only read when inside is true. Outside the old grid it may lie past the old
            // array.
            size_t from = 2 * (static_cast<size_t>(y) * columns_ + x);
            resized[to] = inside ? cells_[from] : ' ';
            resized[to + 1] = inside ? cells_[from + 1] : 0x07;
        }
    cells_.swap(resized);
    shown_ = cells_;
    columns_ = columns;
    rows_ = rows;
    invalidate();
}

void TerminalScreen::invalidate() {
    repaintAll_ = true;
    changed_ = true;
    cursorDirty_ = true;
    currentAttr_ = -1;
    shownCursorShape_ = -1;
}

// x + i runs linearly, so a run past the end of a row continues on the next row. Only positions
// past the grid's end, a bad y or a negative x read as blank grey spaces.
void TerminalScreen::readCells(int x, int y, unsigned char* cells, int count) const {
    for (int i = 0; i < count; ++i) {
        long linear =
            (y >= 0 && y < rows_ && x >= 0) ? static_cast<long>(y) * columns_ + x + i : -1;
        if (linear >= 0 && linear < static_cast<long>(columns_) * rows_) {
            cells[2 * i] = cells_[2 * linear];
            cells[2 * i + 1] = cells_[2 * linear + 1];
        } else {
            cells[2 * i] = ' ';
            cells[2 * i + 1] = 0x07;
        }
    }
}

// A negative x drops the first -x cells, and the run is cut at the end of the grid. For example,
// with 80 columns, x = -3 and count 10, three cells are skipped and seven land at columns 0 to 6.
void TerminalScreen::writeCells(int x, int y, const unsigned char* cells, int count) {
    if (y < 0 || y >= rows_ || count <= 0) return;
    int skip = x < 0 ? -x : 0;
    if (x < 0) x = 0;
    long linear = static_cast<long>(y) * columns_ + x;
    long total = static_cast<long>(columns_) * rows_;
    if (skip >= count || linear >= total) return;
    int n = static_cast<int>(std::min<long>(count - skip, total - linear));
    std::memcpy(&cells_[2 * linear], cells + 2 * skip, 2 * static_cast<size_t>(n));
    changed_ = true;
    dirtyTop_ = std::min(dirtyTop_, y);
    // (linear + n - 1) / columns_ is the row of the last cell written, so the dirty range covers
    // every row that the run wrapped into.
    dirtyBottom_ = std::max(dirtyBottom_, static_cast<int>((linear + n - 1) / columns_));
}

// An unchanged position leaves cursorDirty_ alone, so it costs no output.
void TerminalScreen::setCursorPosition(int x, int y) {
    if (x == cursorX_ && y == cursorY_) return;
    cursorX_ = x;
    cursorY_ = y;
    cursorDirty_ = true;
}

void TerminalScreen::setCursorShape(int percent) {
    if (percent == cursorShape_) return;
    cursorShape_ = percent;
    cursorDirty_ = true;
}

// The sequence is 1-based and gives the row first, so (0, 0) is sent as ESC[1;1H.
void TerminalScreen::appendMove(std::string& out, int x, int y) {
    out += "\x1b[";
    appendNumber(out, y + 1);
    out += ';';
    appendNumber(out, x + 1);
    out += 'H';
}

// currentAttr_ tracks the terminal's colours after our output, and -1 means unknown, so both
// halves are sent. Only the halves that changed are sent. For example, 0x1E from an unknown state
// sends 93;44: foreground 14 is bright, so it is 90 + ansiIndex(6), and background 1 is 40 +
// ansiIndex(1).
void TerminalScreen::appendAttr(std::string& out, unsigned char attr) {
    int fg = attr & 0x0F;
    int bg = attr >> 4;
    bool fgChanged = currentAttr_ < 0 || (currentAttr_ & 0x0F) != fg;
    bool bgChanged = currentAttr_ < 0 || (currentAttr_ >> 4) != bg;
    currentAttr_ = attr;
    if (!fgChanged && !bgChanged) return;
    out += "\x1b[";
    if (mode_ == ColourMode::TrueColour) {
        auto rgb = [&out](const unsigned char* c) {
            for (int k = 0; k < 3; ++k) {
                out += ';';
                appendNumber(out, c[k]);
            }
        };
        if (fgChanged) {
            out += "38;2";
            rgb(kPalette[fg]);
        }
        if (bgChanged) {
            if (fgChanged) out += ';';
            out += "48;2";
            rgb(kPalette[bg]);
        }
    } else {
        if (fgChanged) appendNumber(out, (fg & 8 ? 90 : 30) + ansiIndex(fg & 7));
        if (bgChanged) {
            if (fgChanged) out += ';';
            appendNumber(out, (bg & 8 ? 100 : 40) + ansiIndex(bg & 7));
        }
    }
    out += 'm';
}

void TerminalScreen::appendGlyph(std::string& out, unsigned char ch) {
    const GlyphTable& g = glyphs();
    out.append(g.bytes[ch], g.length[ch]);
}

// Only rows in the dirty range (or all rows after invalidate) are scanned. One memcmp skips each
// row that already matches shown_. Returns true only if bytes were appended.
bool TerminalScreen::render(std::string& out) {
    if (!changed_ && !cursorDirty_) return false;
    size_t startSize = out.size();
    bool cursorShown = shownCursorShape_ > 0;
    bool hidDuringUpdate = false;

    // Where the terminal's cursor is after our last output (-1: not known).
    int atX = -1, atY = -1;
    if (changed_) {
        int firstRow = repaintAll_ ? 0 : dirtyTop_;
        int lastRow = repaintAll_ ? rows_ - 1 : dirtyBottom_;
        size_t rowBytes = 2 * static_cast<size_t>(columns_);
        for (int y = firstRow; y <= lastRow; ++y) {
            size_t rowStart = y * rowBytes;
            if (!repaintAll_ && std::memcmp(&cells_[rowStart], &shown_[rowStart], rowBytes) == 0)
                continue;
            for (int x = 0; x < columns_; ++x) {
                size_t i = 2 * (static_cast<size_t>(y) * columns_ + x);
                if (!repaintAll_ && cells_[i] == shown_[i] && cells_[i + 1] == shown_[i + 1])
                    continue;
                // A visible cursor is hidden once, before the first changed cell, and shown again
                // at the end.
                if (cursorShown && !hidDuringUpdate) {
                    out += "\x1b[?25l";
                    hidDuringUpdate = true;
                }
                // If the gap after the last written cell is 1 to 4 cells, those cells are re-sent
                // instead of moving. With atX = 10 and x = 13, cells 10 to 12 are re-sent, which
                // is shorter than a move sequence.
                if (atY == y && atX >= 0 && atX < x && x - atX <= 4) {
                    // A short run of unchanged cells: cheaper to send them again.
                    for (int k = atX; k < x; ++k) {
                        size_t j = 2 * (static_cast<size_t>(y) * columns_ + k);
                        if (cells_[j + 1] != currentAttr_) appendAttr(out, cells_[j + 1]);
                        appendGlyph(out, cells_[j]);
                    }
                } else if (atY != y || atX != x) {
                    appendMove(out, x, y);
                }
                if (cells_[i + 1] != currentAttr_) appendAttr(out, cells_[i + 1]);
                appendGlyph(out, cells_[i]);
                shown_[i] = cells_[i];
                shown_[i + 1] = cells_[i + 1];
                atY = y;
                // After the last column, terminals differ in where the cursor sits. The position
                // is marked unknown, so the next cell gets an explicit move.
                atX = x + 1 < columns_ ? x + 1 : -1;  // past the last column: position unsure
            }
        }
        repaintAll_ = false;
        changed_ = false;
        // The dirty range is left empty (top below bottom), so the min and max in writeCells
        // rebuild it.
        dirtyTop_ = rows_;
        dirtyBottom_ = -1;
    }

    bool visible = cursorShape_ > 0;
    if (visible) {
        // Any cell output has moved the terminal's cursor, so it is moved back. The clamped
        // position is sent, but the requested values are stored.
        if (cursorDirty_ || atX >= 0 || atY >= 0 || shownCursorX_ != cursorX_ ||
            shownCursorY_ != cursorY_) {
            int cx = cursorX_ < 0 ? 0 : (cursorX_ >= columns_ ? columns_ - 1 : cursorX_);
            int cy = cursorY_ < 0 ? 0 : (cursorY_ >= rows_ ? rows_ - 1 : cursorY_);
            appendMove(out, cx, cy);
            shownCursorX_ = cursorX_;
            shownCursorY_ = cursorY_;
        }
        if (shownCursorShape_ != cursorShape_) {
            // DECSCUSR: 4 steady underline for the thin cursor, 2 steady block.
            out += cursorShape_ >= 50 ? "\x1b[2 q" : "\x1b[4 q";
        }
        if (!cursorShown || hidDuringUpdate) out += "\x1b[?25h";
    } else if (cursorShown || shownCursorShape_ < 0) {
        out += "\x1b[?25l";
    }
    // The shape is remembered, so the shape sequence goes out only when the shape changes.
    shownCursorShape_ = cursorShape_;
    cursorDirty_ = false;
    return out.size() != startSize;
}

}  // namespace kvx
