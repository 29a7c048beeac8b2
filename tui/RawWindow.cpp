// RawWindow: placement, save and restore, frame, shadow and the writing
// operations, all on the active console's copy of the screen.
#include "tui/RawWindow.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "tui/Colours.h"
#include "tui/Console.h"

namespace kvx {

namespace {

// Double-line frame characters of code page 437.
constexpr unsigned char kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
                        kHorizontal = 0xCD, kVertical = 0xBA;

// The cells of row y, columns x0..x0+count-1, as far as they lie on the
// screen; off-screen cells read as blanks. Never wraps to another row.
void readRowClipped(Console& console, int x0, int y, int count, unsigned char* out) {
    int cols = console.columns();
    for (int i = 0; i < count; ++i) {
        // Every cell starts as a space in attribute 0x07, so the parts that stay off the screen,
        // whole rows included, read as blanks.
        out[2 * i] = ' ';
        out[2 * i + 1] = 0x07;
    }
    if (y < 0 || y >= console.rows()) return;
    int from = std::max(x0, 0);
    int to = std::min(x0 + count, cols);  // exclusive
    // The offset from - x0 skips the off-screen head of out: with x0 = -3 and count 10 on an
    // 80-column screen, from is 0 and to is 7, so out cells 3..9 receive screen columns 0..6.
    if (from < to) console.readCells(from, y, out + 2 * (from - x0), to - from);
}

// Writes count cells to row y from x0, dropping those off the screen.
void writeRowClipped(Console& console, int x0, int y, int count, const unsigned char* cells) {
    if (y < 0 || y >= console.rows()) return;
    int from = std::max(x0, 0);
    int to = std::min(x0 + count, console.columns());
    // As when reading, cells + 2 * (from - x0) skips the source cells that fall left of column 0,
    // and only to - from cells are written.
    if (from < to) console.writeCells(from, y, cells + 2 * (from - x0), to - from);
}

// Builds length cells of one attribute and writes them at screen position (x, y) without clipping,
// so the caller must keep the run on the screen.
void writeRun(int x, int y, const unsigned char* text, int length, unsigned char attr) {
    if (length <= 0) return;
    std::vector<unsigned char> cells(2 * static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        cells[2 * i] = text[i];
        cells[2 * i + 1] = attr;
    }
    activeConsole().writeCells(x, y, cells.data(), length);
}

// Drops the background to 0 and dims the foreground: 8..15 lose the 8 bit and 0..7 become 8. For
// example, 0x1F gives 0x07 and 0x17 gives 0x08.
unsigned char shadowAttr(unsigned char a) {
    int fg = a & 0x0F;
    return static_cast<unsigned char>(fg < 8 ? 8 : fg - 8);
}

// Only the ASCII letters change; every other byte, including those above 127, comes back
// unchanged.
char upperAscii(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}
char lowerAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

}  // namespace

RawWindow::RawWindow(int x, int y, int width, int height, int attrIn, int frameAttr,
                     bool noShadow) {
    Console& console = activeConsole();
    screenCols = console.columns();
    screenRows = console.rows();
    // A width below 1 is taken from the screen: on 80 columns, 0 gives 80 and -10 gives 70. If it
    // is still below 1, the window has no cells.
    if (width < 1) width += screenCols;
    if (height < 1) height += screenRows;
    // Centring with integer division: a width of 70 on 80 columns gives x = 5.
    if (x < 0) x = (screenCols - width) / 2;
    // The free rows are divided by -y. On 25 rows with height 10, y = -2 gives 7, and y = -1 gives
    // 15, so bottom is 24, the last row.
    if (y < 0) y = (screenRows - height) / (-y);
    left = x;
    top = y;
    // right and bottom are inclusive, so a window of width w spans columns left..left+w-1.
    right = x + width - 1;
    bottom = y + height - 1;
    // A window left with no cells at all (a width or height that stays below
    // 1) draws nothing, not even a shadow it could not restore.
    hasShadow =
        !noShadow && width > 0 && height > 0 && bottom + 1 < screenRows && right + 2 < screenCols;

    // The saved block is the window plus the shadow's two extra columns and one extra row. The
    // destructor recomputes this same layout from left, right and savedBytes.
    int savedCols = std::max(0, width + (hasShadow ? 2 : 0));
    int savedRows = std::max(0, height + (hasShadow ? 1 : 0));
    savedBytes = savedCols * savedRows * 2;
    // The 16 bytes beyond savedBytes mean a window with no cells still gets an allocation to
    // delete.
    savedCells = new unsigned char[static_cast<size_t>(savedBytes) + 16];
    // The cells are saved before anything is filled, framed or shadowed, so the saved block holds
    // what lay beneath. Off-screen parts are stored as blanks.
    for (int row = 0; row < savedRows; ++row)
        readRowClipped(console, left, top + row, savedCols, savedCells + row * savedCols * 2);

    originX = left;
    originY = top;
    // With a negative attrIn the covered cells stay visible, and attr only sets the colour for
    // later clears, scrolls and default writes.
    if (attrIn >= 0) {
        attr = static_cast<unsigned char>(attrIn);
        fillRect(left, top, right, bottom, ' ', attr);
    } else {
        attr = colourTable[0];
    }
    // The shadow dims cells that were already saved, so the destructor puts them back undimmed.
    if (hasShadow) drawShadow();
    if (frameAttr >= 0) {
        hasFrame = true;
        drawFrame(frameAttr);
        // The frame takes the outer ring, so client (0, 0) moves to the first cell inside it.
        ++originX;
        ++originY;
    }
    cursorX = cursorY = 0;
}

RawWindow::~RawWindow() {
    Console& console = activeConsole();
    // The saved layout is rebuilt from the current left, right, hasShadow and savedBytes, so these
    // must still hold their constructed values. For a 70 x 10 window with a shadow, savedCols is
    // 72 and savedBytes is 1584, which gives 1584 / 144 = 11 rows.
    int savedCols = std::max(0, right - left + 1 + (hasShadow ? 2 : 0));
    int savedRows = savedCols > 0 ? savedBytes / (savedCols * 2) : 0;
    for (int row = 0; row < savedRows; ++row)
        writeRowClipped(console, left, top + row, savedCols, savedCells + row * savedCols * 2);
    delete[] savedCells;
}

// Fills the inclusive rectangle (x0, y0)..(x1, y1) with one row buffer reused for every row,
// clipped to the screen. If x1 < x0 or y1 < y0, nothing is drawn.
void RawWindow::fillRect(int x0, int y0, int x1, int y1, unsigned char ch, unsigned char a) {
    int count = x1 - x0 + 1;
    if (count <= 0) return;
    std::vector<unsigned char> cells(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        cells[2 * i] = ch;
        cells[2 * i + 1] = a;
    }
    Console& console = activeConsole();
    for (int y = y0; y <= y1; ++y) writeRowClipped(console, x0, y, count, cells.data());
}

void RawWindow::drawFrame(int frameAttr) {
    unsigned char a = static_cast<unsigned char>(frameAttr);
    int w = right - left + 1;
    int h = bottom - top + 1;
    if (w <= 0 || h <= 0) return;
    Console& console = activeConsole();
    std::vector<unsigned char> line(2 * static_cast<size_t>(w));
    // For a one-cell-wide frame only first is written, and for a one-row frame the bottom edge
    // overwrites the top.
    auto edgeRow = [&](unsigned char first, unsigned char last, int y) {
        for (int i = 0; i < w; ++i) {
            line[2 * i] = i == 0 ? first : (i == w - 1 ? last : kHorizontal);
            line[2 * i + 1] = a;
        }
        writeRowClipped(console, left, y, w, line.data());
    };
    edgeRow(kTopLeft, kTopRight, top);
    const unsigned char side[2] = {kVertical, a};
    // Only the rows between the two edges get side bars, so a frame two rows high has none.
    for (int row = 1; row <= h - 2; ++row) {
        writeRowClipped(console, left, top + row, 1, side);
        writeRowClipped(console, right, top + row, 1, side);
    }
    edgeRow(kBottomLeft, kBottomRight, bottom);
}

void RawWindow::drawShadow() {
    Console& console = activeConsole();
    auto dim = [&](int x0, int y, int count) {
        if (count <= 0) return;
        std::vector<unsigned char> cells(2 * static_cast<size_t>(count));
        readRowClipped(console, x0, y, count, cells.data());
        for (int i = 0; i < count; ++i) cells[2 * i + 1] = shadowAttr(cells[2 * i + 1]);
        writeRowClipped(console, x0, y, count, cells.data());
    };
    // The bottom strip starts two columns in and runs the window's width, ending at right + 2. The
    // side strip is two columns wide for rows top+1..bottom. Together they offset the window by
    // (2, 1), inside the saved block. For left 5, right 74, top 7, bottom 16, this is row 17
    // columns 7..76 and columns 75..76 rows 8..16.
    dim(left + 2, bottom + 1, right - left + 1);
    for (int y = top + 1; y <= bottom; ++y) dim(right + 1, y, 2);
}

// Client coordinates become screen coordinates by adding the origin. The cursor is left on the
// cell after the text, in client coordinates, even when that cell lies outside the window.
void RawWindow::writeText(int x, int y, const Estring& text, int a) {
    writeRun(originX + x, originY + y, reinterpret_cast<const unsigned char*>(text.c_str()),
             text.length(), static_cast<unsigned char>(a));
    cursorX = x + text.length();
    cursorY = y;
}

void RawWindow::writeText(int x, int y, const Estring& text) {
    writeText(x, y, text, attr);
}

void RawWindow::writeCentred(int y, const Estring& text, int a) {
    // The client width is the window width less 2 when framed. For a framed width of 40 and a
    // 10-character text, x = (40 - 2 - 10) / 2 = 14.
    int x = ((right - left + 1) - 2 * (hasFrame ? 1 : 0) - text.length()) / 2;
    writeText(x, y, text, a);
}

void RawWindow::writeCentred(int y, const Estring& text) {
    writeCentred(y, text, attr);
}

// Keeps the background. On background 7 the foreground's low bit flips (0x70 gives 0x71).
// Elsewhere the foreground becomes 14, or 15 if it already was 14 (0x1F gives 0x1E, 0x1E gives
// 0x1F). Bits above the low eight are dropped.
int RawWindow::hotAttr(int a) {
    int bg = (a >> 4) & 0x0F;
    int fg = a & 0x0F;
    int newFg = bg == 7 ? (fg ^ 1) : (fg == 14 ? 15 : 14);
    return (bg << 4) | newFg;
}

void RawWindow::writeTextHot(int x, int y, const Estring& text, const Estring& hot, int a) {
    writeText(x, y, text, a);
    unsigned char highlight = static_cast<unsigned char>(hotAttr(a));
    for (int i = 0; i < hot.length(); ++i) {
        // Only the first occurrence is used, so a repeated letter in hot repaints the same cell.
        // The cell keeps its own character, so its case is unchanged.
        int at = text.find(upperAscii(hot[i]));
        if (at < 0) at = text.find(lowerAscii(hot[i]));
        if (at < 0) continue;
        unsigned char ch = static_cast<unsigned char>(text[at]);
        writeRun(originX + x + at, originY + y, &ch, 1, highlight);
    }
}

void RawWindow::writeTextHot(int x, int y, const Estring& text, const Estring& hot) {
    writeTextHot(x, y, text, hot, attr);
}

void RawWindow::writeCells(int x, int y, const unsigned char* cells) {
    int bytes = 0;
    while (cells[bytes] != 0) ++bytes;
    if (bytes >= 2) activeConsole().writeCells(originX + x, originY + y, cells, bytes / 2);
}

void RawWindow::clearToEol(int a) {
    int start = originX + cursorX;
    // The last client column is right when unframed and right - 1 when framed. For a framed window
    // with left 5 and right 44, and cursorX 10, start is 16 and count is 28, covering columns
    // 16..43.
    int count = right - start + (hasFrame ? 0 : 1);
    if (count <= 0) return;
    std::vector<unsigned char> blanks(static_cast<size_t>(count), ' ');
    writeRun(start, originY + cursorY, blanks.data(), count, static_cast<unsigned char>(a));
}

void RawWindow::clearToEol() {
    clearToEol(attr);
}

void RawWindow::clear() {
    clearLines(0, 0);
}

void RawWindow::clearLines(int skipTop, int skipBottom) {
    // f is 1 with a frame and 0 without, so the rectangle is exactly the client area, less the
    // skipped rows.
    int f = originY - top;
    fillRect(originX, originY + skipTop, right - f, bottom - f - skipBottom, ' ', attr);
}

void RawWindow::scroll(int x, int y, int width, int height, int lines) {
    if (width <= 0 || height <= 0) return;
    Console& console = activeConsole();
    int x0 = originX + x;
    int y0 = originY + y;
    std::vector<unsigned char> row(2 * static_cast<size_t>(width));
    std::vector<unsigned char> blank(2 * static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        blank[2 * i] = ' ';
        blank[2 * i + 1] = attr;
    }
    auto moveRow = [&](int to) {
        int from = to + lines;
        if (from >= 0 && from < height) {
            readRowClipped(console, x0, y0 + from, width, row.data());
            writeRowClipped(console, x0, y0 + to, width, row.data());
        } else {
            writeRowClipped(console, x0, y0 + to, width, blank.data());
        }
    };
    // Copying top-down for an upward move, and bottom-up for a downward one, reads each source row
    // before it is overwritten.
    if (lines >= 0) {
        for (int to = 0; to < height; ++to) moveRow(to);
    } else {
        for (int to = height - 1; to >= 0; --to) moveRow(to);
    }
}

// Only records the position; nothing reaches the console until showCursor.
void RawWindow::setCursor(int x, int y) {
    cursorX = x;
    cursorY = y;
}

void RawWindow::showCursor() {
    activeConsole().setCursorPosition(originX + cursorX, originY + cursorY);
}

void getScreenSize(int& columns, int& rows) {
    Console& console = activeConsole();
    columns = console.columns();
    rows = console.rows();
}

void setCursorSize(int percent) {
    // Remembered per console installation, so the first call on a new console acts.
    static int lastPercent = INT_MIN;
    static unsigned lastGeneration = 0;
    if (lastGeneration == activeConsoleGeneration() && percent == lastPercent) return;
    lastGeneration = activeConsoleGeneration();
    lastPercent = percent;
    activeConsole().setCursorShape(percent);
}

}  // namespace kvx
