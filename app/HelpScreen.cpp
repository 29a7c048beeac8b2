// The help window: one page of fixed lines in a framed window, scrolled with
// Up, Down, Page Up, Page Down, Home and End until Escape.
#include "app/HelpScreen.h"

#include "base/Estring.h"
#include "tui/Input.h"
#include "tui/InputEvent.h"
#include "tui/RawWindow.h"

namespace kvx {

namespace {

constexpr int kWidth = 76;
constexpr int kBodyAttr = 0x17;
constexpr int kFrameAttr = 0x1E;
constexpr int kTitleAttr = 0x1F;
constexpr int kHeadingAttr = 0x1F;
constexpr int kHintColumn = 65;
// A line starting with this byte is drawn in kHeadingAttr, without the mark byte.
constexpr char kHeadingMark = 8;

int lineCount(const char* const* lines) {
    // Counts entries up to the null one that ends the page.
    int n = 0;
    while (lines[n]) ++n;
    return n;
}

// Draws the lines from top on; true when the window is full.
bool drawPage(RawWindow& window, const char* const* lines, int count, int top, int visible) {
    int i = 0;
    for (; top + i < count && i < visible; ++i) {
        const char* line = lines[top + i];
        if (line[0] == kHeadingMark)
            window.writeText(2, i, line + 1, kHeadingAttr);
        else
            window.writeText(2, i, line);
        window.clearToEol();
    }
    // Also true when the last line exactly fills the last row, so Down and PgDn can still move on
    // once, leaving blank rows.
    bool full = i == visible;
    // Rows past the last line are blanked, so text from an earlier position does not stay on
    // screen.
    for (; i < visible; ++i) {
        window.writeText(0, i, "");
        window.clearToEol();
    }
    return full;
}

}  // namespace

void showHelp(int page) {
    const char* const* lines = helpPageLines(page);
    if (!lines) return;
    int count = lineCount(lines);
    int columns = 0;
    int rows = 0;
    getScreenSize(columns, rows);
    // On a 25-row screen the window is 19 rows high and shows 17 lines.
    int visible = rows - 8;
    RawWindow window(-1, -2, kWidth, rows - 6, kBodyAttr, kFrameAttr);
    window.writeCentred(-1, " Kestrova Help ", kTitleAttr);
    const char hint[] = {' ', 0x18, ' ', 0x19, ' ', 0};
    // Row clientHeight() is one past the last client row, so the hint sits on the bottom edge.
    window.writeText(kHintColumn, window.clientHeight(), hint);
    int top = 0;
    for (;;) {
        bool full = drawPage(window, lines, count, top, visible);
        InputEvent event;
        getEvent(event);
        // Events other than keys become -1; that matches no case, and the page is just drawn
        // again.
        int key = event.kind == EV_KEY ? event.key : -1;
        if (key == key::Escape) break;
        switch (key) {
            case key::Up:
                if (top > 0) --top;
                break;
            case key::Down:
                if (full) ++top;
                break;
            case key::PgUp:
                // Stops at the first line. For example, with 17 visible lines, top 10 goes to 0
                // and top 40 goes to 23.
                top = top > visible ? top - visible : 0;
                break;
            case key::PgDn:
                if (full) top += visible;
                break;
            case key::Home:
                top = 0;
                break;
            case key::End:
                if (full) {
                    while (top + visible < count) ++top;
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace kvx
