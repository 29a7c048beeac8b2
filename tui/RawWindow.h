// RawWindow: a rectangle of the text screen that saves the cells it covers
// when it is created and puts them back when it is destroyed, optionally with
// a double-line frame and a drop shadow, and that writes text at positions
// relative to its own client origin. Also the screen-wide cursor size and
// screen size operations.
#pragma once

#include "base/Estring.h"

namespace kvx {

// Writes go straight to the active console's copy of the screen (tui/Console.h).
// Positions are client positions (x from originX, y from originY) and are not
// clipped: keeping text inside the window is the caller's business.
//
// Lifetime: a window covers its rectangle from construction to destruction;
// overlapping windows must be destroyed in reverse order of creation. The
// saved cells are owned by the window. Not copyable.
class RawWindow {
  public:
    // Placement: width < 1 adds the screen width (0 = full width, -n = full
    // less n), height likewise. x < 0 centres horizontally; y < 0 places the
    // window at (free rows) / (-y): -2 centred, -3 a third down, -1 at the
    // bottom. attr >= 0 blanks the window in attr; attr < 0 takes colourTable[0]
    // and leaves the covered cells showing. frameAttr >= 0 draws a double-line
    // frame in it and moves the origin in by one. A shadow is drawn unless
    // noShadow or the window reaches the last row or either of the last two
    // columns.
    RawWindow(int x, int y, int width, int height, int attr = -1, int frameAttr = -1,
              bool noShadow = false);
    // Writes the saved cells back (shadow area included).
    virtual ~RawWindow();

    RawWindow(const RawWindow&) = delete;
    RawWindow& operator=(const RawWindow&) = delete;

    // Characters of text in one attribute from (x, y); cursor to the cell after.
    void writeText(int x, int y, const Estring& text, int attr);
    void writeText(int x, int y, const Estring& text);
    // text centred on client row y (a text wider than the client area starts left of 0).
    void writeCentred(int y, const Estring& text, int attr);
    void writeCentred(int y, const Estring& text);
    // writeText, then each letter of hot repainted (first match, upper case
    // tried first) in the highlight colour of attr.
    void writeTextHot(int x, int y, const Estring& text, const Estring& hot, int attr);
    void writeTextHot(int x, int y, const Estring& text, const Estring& hot);
    // Alternating character and attribute bytes, ending at the first zero byte.
    void writeCells(int x, int y, const unsigned char* cells);
    // Blanks from the cursor to the last client column of its row; the cursor stays.
    void clearToEol(int attr);
    void clearToEol();
    // Blanks the client area in the window's attr.
    void clear();
    // Blanks the client area except the first skipTop and last skipBottom rows.
    void clearLines(int skipTop, int skipBottom);
    // Moves the client rectangle (x, y, width, height) up by lines rows (down
    // when negative); freed rows are blanked in the window's attr.
    void scroll(int x, int y, int width, int height, int lines);
    // Window cursor (client position); showCursor moves the hardware cursor there.
    void setCursor(int x, int y);
    void showCursor();

    // Geometry, in screen coordinates (frame included, shadow excluded).
    int getLeft() const { return left; }
    int getTop() const { return top; }
    int getRight() const { return right; }
    int getBottom() const { return bottom; }
    int getOriginX() const { return originX; }
    int getOriginY() const { return originY; }
    int getCursorX() const { return cursorX; }
    int getCursorY() const { return cursorY; }
    int getAttr() const { return attr; }
    bool getHasShadow() const { return hasShadow; }
    bool getHasFrame() const { return hasFrame; }
    // Client area size (inside the frame).
    int clientWidth() const { return right - left + 1 - (hasFrame ? 2 : 0); }
    int clientHeight() const { return bottom - top + 1 - (hasFrame ? 2 : 0); }

    // The highlight attribute of a hot-key letter written in attr.
    static int hotAttr(int attr);

  protected:
    unsigned char* savedCells = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
    int originX = 0, originY = 0;
    int cursorX = 0, cursorY = 0;
    unsigned char attr = 0;
    bool hasShadow = false;
    bool hasFrame = false;
    int savedBytes = 0;
    int screenCols = 0, screenRows = 0;

  private:
    void drawFrame(int frameAttr);
    void drawShadow();
    void fillRect(int x0, int y0, int x1, int y1, unsigned char ch, unsigned char a);
};

// The active console's size in cells.
void getScreenSize(int& columns, int& rows);

// Cursor shape as a percentage of the cell from the bottom: 0 hides the
// cursor, 20 thin, 90 block. Repeating the last value does nothing.
void setCursorSize(int percent);

}  // namespace kvx
