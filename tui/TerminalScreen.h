// TerminalScreen: the terminal back end's copy of the screen and its output
// encoder. It keeps the cells as the program wrote them and the cells as the
// terminal last showed them, and renders only the difference: cursor moves,
// SGR colours and UTF-8 glyphs of code page 437, in one buffer per update.
#pragma once

#include <string>
#include <vector>

namespace kvx {

class TerminalScreen {
  public:
    // Ansi16: the 16 ANSI colours (bits 0 and 2 of a colour swapped, bright
    // for the intensity bit). TrueColour: the exact CGA palette as 24-bit.
    enum class ColourMode { Ansi16, TrueColour };

    // The screen starts blank (' ' in 0x07) and the terminal's content unknown,
    // so the first render paints every cell.
    TerminalScreen(int columns, int rows, ColourMode mode);

    // TrueColour when COLORTERM is "truecolor" or "24bit", else Ansi16.
    static ColourMode colourModeFromEnvironment();

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // New size: cells clipped or blank-extended; the next render repaints all.
    void resize(int columns, int rows);
    // The terminal's content is unknown (after a resize, a stop and continue):
    // the next render repaints every cell.
    void invalidate();

    // Same conventions as Console::readCells / writeCells.
    void readCells(int x, int y, unsigned char* cells, int count) const;
    void writeCells(int x, int y, const unsigned char* cells, int count);
    void setCursorPosition(int x, int y);
    void setCursorShape(int percent);

    // Appends to out what brings the terminal up to date (changed cells, then
    // the cursor); afterwards the terminal is taken to show the copy. Returns
    // false when nothing had changed (out untouched).
    bool render(std::string& out);

  private:
    void appendMove(std::string& out, int x, int y);
    void appendAttr(std::string& out, unsigned char attr);
    void appendGlyph(std::string& out, unsigned char ch);

    int columns_;
    int rows_;
    ColourMode mode_;
    std::vector<unsigned char> cells_;  // what the program wrote
    std::vector<unsigned char> shown_;  // what the terminal shows
    bool repaintAll_ = true;
    bool changed_ = true;
    int dirtyTop_ = 0;  // rows written since the last render (empty when top > bottom)
    int dirtyBottom_ = -1;
    int cursorX_ = 0, cursorY_ = 0;
    int cursorShape_ = 0;  // 0 hidden
    int shownCursorX_ = -1, shownCursorY_ = -1;
    int shownCursorShape_ = -1;  // unknown at first
    bool cursorDirty_ = true;
    int currentAttr_ = -1;  // SGR state of the terminal, -1 unknown
};

}  // namespace kvx
