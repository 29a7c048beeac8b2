// RawWindow on the in-memory console: placement, frame, shadow, save and
// restore, and the writing operations.
#include <gtest/gtest.h>

#include <string>

#include "tui/Colours.h"
#include "tui/MemoryConsole.h"
#include "tui/RawWindow.h"

namespace kvx {
namespace {

// Fixture on an 80 by 25 in-memory console; use_ is built from console_, and since members are
// built in declaration order, console_ already exists when use_ takes it.
class RawWindowTest : public ::testing::Test {
  protected:
    // Fills each cell with its own character 'A' + (x + y) % 26 and attribute 0x10 + x % 16. For
    // example, cell (8, 1) holds 'J' and cell (15, 4) has attribute 0x1F, so tests can tell kept,
    // shadowed and restored cells apart.
    RawWindowTest() : console_(80, 25), use_(console_) {
        // A patterned background so save/restore and shadows have something to keep.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) {
                unsigned char cell[2] = {static_cast<unsigned char>('A' + (x + y) % 26),
                                         static_cast<unsigned char>(0x10 + (x % 16))};
                console_.writeCells(x, y, cell, 1);
            }
    }
    MemoryConsole console_;
    ScopedConsole use_;
};

// One placement: the requested x, y, width, height and whether a frame is drawn, then the edges
// and the shadow the window should report.
struct PlacementCase {
    int x, y, w, h;
    bool framed;
    int left, top, right, bottom;
    bool shadow;
};

TEST_F(RawWindowTest, Placement) {
    // Worked: x = -1 centres, (80 - 40) / 2 = 20; y = -2 centres, (25 - 10) / 2 = 7; y = -3 puts
    // the top a third down, (25 - 4) / 3 = 7. A size of 0 takes the whole screen and a negative
    // one that much less, so width -2 gives 78 columns, right edge 77.
    const PlacementCase cases[] = {
        {-1, -2, 40, 10, true, 20, 7, 59, 16, true},
        {0, 0, 0, 0, false, 0, 0, 79, 24, false},
        // Bottom on the second-to-last row, right on the third-to-last column: a
        // shadow; one column or one row further: none.
        {0, 0, -2, -1, false, 0, 0, 77, 23, true},
        {0, 0, -1, -1, false, 0, 0, 78, 23, false},
        {0, 0, -2, 0, false, 0, 0, 77, 24, false},
        {-1, -1, 20, 3, false, 30, 22, 49, 24, false},  // -1: the bottom rows
        {-1, -3, 20, 4, false, 30, 7, 49, 10, true},    // a third of the free rows down
        {5, 3, 10, 5, true, 5, 3, 14, 7, true},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "window " << c.x << "," << c.y << "," << c.w << "," << c.h);
        // A frame attribute of -1 means no frame, and the client origin is then the window's own
        // corner instead of one cell inside it.
        RawWindow w(c.x, c.y, c.w, c.h, 0x1F, c.framed ? 0x1E : -1);
        EXPECT_EQ(w.getLeft(), c.left);
        EXPECT_EQ(w.getTop(), c.top);
        EXPECT_EQ(w.getRight(), c.right);
        EXPECT_EQ(w.getBottom(), c.bottom);
        EXPECT_EQ(w.getHasShadow(), c.shadow);
        EXPECT_EQ(w.getOriginX(), c.left + (c.framed ? 1 : 0));
        EXPECT_EQ(w.getOriginY(), c.top + (c.framed ? 1 : 0));
    }
}

TEST_F(RawWindowTest, NoShadowFlagSuppressesShadow) {
    // The trailing true turns the shadow off; later tests pass it so the cells beside the window
    // stay as the fixture made them.
    RawWindow w(5, 3, 10, 5, 0x1F, -1, true);
    EXPECT_FALSE(w.getHasShadow());
    // Column 15 is just right of the right edge 14, on the row below the top, where a shadow would
    // begin; the fixture gave it 0x10 + 15.
    EXPECT_EQ(console_.attrAt(15, 4), 0x10 + 15);  // untouched
}

TEST_F(RawWindowTest, FrameDrawnInFrameAttrInsideBlank) {
    // 6 by 4 at (2, 1): the frame takes rows 1 and 4 and columns 2 and 7, leaving a blank 4 by 2
    // client inside.
    RawWindow w(2, 1, 6, 4, 0x1F, 0x1E, true);
    EXPECT_EQ(console_.text(2, 1, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(console_.text(2, 2, 6), "\xBA    \xBA");
    EXPECT_EQ(console_.text(2, 3, 6), "\xBA    \xBA");
    EXPECT_EQ(console_.text(2, 4, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
    EXPECT_EQ(console_.attrAt(2, 1), 0x1E);
    EXPECT_EQ(console_.attrAt(7, 3), 0x1E);
    EXPECT_EQ(console_.attrAt(3, 2), 0x1F);
    // Columns 8 and 9 of row 1 keep the fixture's 'A' + 9 and 'A' + 10.
    EXPECT_EQ(console_.text(8, 1, 2), "JK");  // nothing outside
}

TEST_F(RawWindowTest, NegativeAttrKeepsCoveredCellsAndTakesEntryZero) {
    std::string before = console_.rowText(5);
    // With attribute -1 the covered cells are not repainted, yet the window reports entry 0 of the
    // colour table as its attribute.
    RawWindow w(10, 5, 20, 3, -1, -1, true);
    EXPECT_EQ(w.getAttr(), colourTable[0]);
    EXPECT_EQ(console_.rowText(5), before);
}

TEST_F(RawWindowTest, ShadowDimsWhatLiesUnder) {
    struct {
        unsigned char under;
        int expected;
    } cases[] = {{0x1E, 0x06}, {0x70, 0x08}, {0x4F, 0x07}, {0x07, 0x08}, {0x08, 0x00}};
    // In each pair the background nibble becomes zero. A foreground with bit 3 set loses that bit
    // (0x1E to 0x06), and any other foreground becomes 8 (0x70 to 0x08).
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << "under 0x" << std::hex << int(c.under));
        // One attribute over the whole screen, so the shadow is the only change to look for.
        console_.fill('x', c.under);
        {
            // 8 by 4 at (10, 5) has edges 10 to 17 and 5 to 8, so the shadow falls on row 9 and on
            // columns 18 and 19.
            RawWindow w(10, 5, 8, 4, 0x70);
            // Row below: columns left+2 .. right+2.
            EXPECT_EQ(console_.attrAt(11, 9), c.under);
            for (int x = 12; x <= 19; ++x) EXPECT_EQ(console_.attrAt(x, 9), c.expected) << x;
            EXPECT_EQ(console_.attrAt(20, 9), c.under);
            // Two columns at the right, rows top+1 .. bottom.
            EXPECT_EQ(console_.attrAt(18, 5), c.under);
            for (int y = 6; y <= 8; ++y) {
                EXPECT_EQ(console_.attrAt(18, y), c.expected);
                EXPECT_EQ(console_.attrAt(19, y), c.expected);
            }
            EXPECT_EQ(console_.charAt(18, 6), 'x');  // characters stay
        }
        // The inner block has ended; the destructor put back the cells the shadow had changed.
        EXPECT_EQ(console_.attrAt(15, 9), c.under);  // restored
    }
}

TEST_F(RawWindowTest, OverlappingWindowsRestoreByteForByte) {
    // Three nested windows, each gone before the one it covers, must leave exactly what the
    // enclosing one saw, even after writing, a full-screen cover and a clear.
    std::vector<unsigned char> original = console_.snapshot();
    {
        RawWindow a(5, 3, 30, 12, 0x1F, 0x1E);
        a.writeText(2, 2, "first window");
        std::vector<unsigned char> withA = console_.snapshot();
        {
            RawWindow b(20, 8, 40, 10, 0x4F, 0x4F);
            b.writeText(0, 0, "second");
            {
                // With right edge 79 and bottom 24 there is no room for a shadow.
                RawWindow c(-1, -2, 0, 0, 0x70);  // the full screen, no shadow
                c.writeCentred(3, "all");
            }
            b.clear();
        }
        EXPECT_EQ(console_.snapshot(), withA);
    }
    EXPECT_EQ(console_.snapshot(), original);
}

TEST_F(RawWindowTest, WindowWithNoCellsChangesNothing) {
    std::vector<unsigned char> original = console_.snapshot();
    {
        // Width -100 on 80 columns leaves no cells, so nothing is saved, drawn or shadowed.
        RawWindow w(-1, -2, -100, 5, 0x1F, 0x1E);
        EXPECT_FALSE(w.getHasShadow());
        EXPECT_EQ(console_.snapshot(), original);
    }
    EXPECT_EQ(console_.snapshot(), original);
}

TEST_F(RawWindowTest, WindowPartlyOffScreenRestoresWhatIsOnScreen) {
    std::vector<unsigned char> original = console_.snapshot();
    {
        // The edges 89 and 29 lie past the 80 by 25 screen; only the part on screen is drawn and
        // later restored.
        RawWindow w(70, 20, 20, 10, 0x1F, 0x1E);
        w.writeText(0, 0, "offscree");
    }
    EXPECT_EQ(console_.snapshot(), original);
}

TEST_F(RawWindowTest, WriteTextMovesCursorAndWritesInAttr) {
    RawWindow w(10, 5, 20, 5, 0x1F, 0x1E);
    // Coordinates are client-relative: with origin (11, 6), (2, 1) lands at (13, 7), and the
    // cursor ends at 2 + 5 = 7.
    w.writeText(2, 1, "Hello", 0x4E);
    EXPECT_EQ(console_.text(13, 7, 5), "Hello");
    EXPECT_EQ(console_.attrAt(13, 7), 0x4E);
    EXPECT_EQ(w.getCursorX(), 7);
    EXPECT_EQ(w.getCursorY(), 1);
    // With no attribute given, the window's own 0x1F is used.
    w.writeText(0, 0, "x");
    EXPECT_EQ(console_.attrAt(11, 6), 0x1F);
}

TEST_F(RawWindowTest, WriteCentred) {
    RawWindow framed(0, 0, 40, 5, 0x70, 0x70, true);
    // Client width 40 - 2 = 38, so (38 - 10) / 2 = 14 from the client origin at column 1; row 1 is
    // screen row 2.
    framed.writeCentred(1, "0123456789");
    EXPECT_EQ(console_.text(1 + 14, 2, 10), "0123456789");
    RawWindow bare(0, 10, 40, 5, 0x70, -1, true);
    // Unframed, the client is 40 wide: (40 - 10) / 2 = 15. The given attribute overrides the
    // window's.
    bare.writeCentred(0, "0123456789", 0x1F);
    EXPECT_EQ(console_.text(15, 10, 10), "0123456789");
    EXPECT_EQ(console_.attrAt(15, 10), 0x1F);
    // Wider than the client area: starts left of the client origin.
    RawWindow narrow(30, 20, 6, 3, 0x70, 0x70, true);
    // Client width 6 - 2 = 4, so (4 - 8) / 2 = -2: the text starts at screen column 31 - 2 = 29.
    narrow.writeCentred(0, "abcdefgh");
    EXPECT_EQ(narrow.getCursorX(), -2 + 8);
    EXPECT_EQ(console_.text(29, 21, 8), "abcdefgh");
}

TEST_F(RawWindowTest, HotKeyColours) {
    struct {
        int attr;
        int hot;
    } cases[] = {{0x70, 0x71}, {0x4F, 0x4E}, {0x3E, 0x3F}, {0x71, 0x70},
                 {0x78, 0x79}, {0x1F, 0x1E}, {0x0E, 0x0F}};
    // Each hot attribute differs from its plain one only in the lowest bit, whichever way that bit
    // starts.
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << "attr 0x" << std::hex << c.attr);
        RawWindow w(0, 0, 20, 3, 0x70, -1, true);
        w.writeTextHot(1, 1, "[ OK ]", "o", c.attr);
        EXPECT_EQ(console_.text(1, 1, 6), "[ OK ]");
        // Only the 'O' at screen column 3 is marked, although the hot letter was given in lower
        // case.
        EXPECT_EQ(console_.attrAt(3, 1), c.hot);
        EXPECT_EQ(console_.attrAt(4, 1), c.attr);
        EXPECT_EQ(console_.attrAt(1, 1), c.attr);
    }
}

TEST_F(RawWindowTest, HotKeyLetterMatching) {
    RawWindow w(0, 0, 30, 3, 0x70, -1, true);
    // Upper case is looked for first, then lower case; missing letters are skipped.
    w.writeTextHot(0, 0, "save As", "asz");
    // 'a' finds the 'A' at index 5 before the lower-case one; 's' has no upper-case match, so
    // index 0 is marked; 'z' matches nothing.
    EXPECT_EQ(console_.attrs(0, 0, 7),
              (std::vector<int>{0x71, 0x70, 0x70, 0x70, 0x70, 0x71, 0x70}));
    w.writeTextHot(0, 1, "abcA", "a");
    EXPECT_EQ(console_.attrs(0, 1, 4), (std::vector<int>{0x70, 0x70, 0x70, 0x71}));
}

TEST_F(RawWindowTest, ClearToEol) {
    RawWindow framed(10, 5, 20, 5, 0x1F, 0x1E, true);
    framed.writeText(0, 1, "abcdefghijklmnopqr");
    framed.setCursor(5, 1);
    // Client origin (11, 6), width 18: screen columns 16 to 28 are blanked in 0x4F, stopping
    // before the frame at 29, and the cursor stays at 5.
    framed.clearToEol(0x4F);
    EXPECT_EQ(console_.text(11, 7, 18), "abcde             ");
    EXPECT_EQ(console_.attrAt(16, 7), 0x4F);
    EXPECT_EQ(console_.attrAt(28, 7), 0x4F);
    EXPECT_EQ(console_.charAt(29, 7), 0xBA);  // the frame stays
    EXPECT_EQ(framed.getCursorX(), 5);

    RawWindow bare(40, 5, 10, 3, 0x1F, -1, true);
    bare.writeText(0, 0, "0123456789");
    bare.setCursor(4, 0);
    // Without an attribute the window's 0x1F is used for client columns 4 to 9 only; column 50,
    // outside the window, keeps its fixture cell.
    bare.clearToEol();
    EXPECT_EQ(console_.text(40, 5, 11), "0123      " + std::string(1, console_.charAt(50, 5)));
    EXPECT_EQ(console_.attrAt(49, 5), 0x1F);
    EXPECT_NE(console_.attrAt(50, 5), 0x1F);
}

TEST_F(RawWindowTest, ClearLinesKeepsSkippedRowsAndFrame) {
    RawWindow w(0, 0, 10, 7, 0x1F, 0x1E, true);
    for (int y = 0; y < 5; ++y) w.writeText(0, y, "########");
    // Clears two rows from client row 1, which are screen rows 2 and 3; client rows 0, 3 and 4
    // keep their text.
    w.clearLines(1, 2);
    EXPECT_EQ(console_.text(1, 1, 8), "########");
    EXPECT_EQ(console_.text(1, 2, 8), "        ");
    EXPECT_EQ(console_.text(1, 3, 8), "        ");
    EXPECT_EQ(console_.text(1, 4, 8), "########");
    EXPECT_EQ(console_.text(1, 5, 8), "########");
    EXPECT_EQ(console_.charAt(9, 2), 0xBA);
    // clear blanks every client row but keeps the frame, whose bottom-left corner is still at (0,
    // 6).
    w.clear();
    EXPECT_EQ(console_.text(1, 1, 8), "        ");
    EXPECT_EQ(console_.text(1, 5, 8), "        ");
    EXPECT_EQ(console_.charAt(0, 6), 0xC8);
}

TEST_F(RawWindowTest, ScrollUpAndDown) {
    RawWindow w(0, 0, 12, 8, 0x1F, 0x1E, true);
    // Client 10 by 6 at origin (1, 1); client row y holds ten copies of the digit y.
    for (int y = 0; y < 6; ++y) w.writeText(0, y, Estring(static_cast<char>('0' + y), 10));
    // The rectangle is client columns 0 to 9, rows 1 to 4 (screen rows 2 to 5). Each row takes the
    // one below, the freed last row is blanked in the window attribute, and rows outside it keep
    // their text.
    w.scroll(0, 1, 10, 4, 1);  // rows 1-4 up by one
    EXPECT_EQ(console_.text(1, 1, 10), "0000000000");
    EXPECT_EQ(console_.text(1, 2, 10), "2222222222");
    EXPECT_EQ(console_.text(1, 4, 10), "4444444444");
    EXPECT_EQ(console_.text(1, 5, 10), "          ");
    EXPECT_EQ(console_.attrAt(1, 5), 0x1F);
    EXPECT_EQ(console_.text(1, 6, 10), "5555555555");
    // A negative count moves rows down: the contents 2, 3, 4, blank become blank, blank, 2, 3.
    w.scroll(0, 1, 10, 4, -2);  // down by two
    EXPECT_EQ(console_.text(1, 2, 10), "          ");
    EXPECT_EQ(console_.text(1, 3, 10), "          ");
    EXPECT_EQ(console_.text(1, 4, 10), "2222222222");
    EXPECT_EQ(console_.text(1, 5, 10), "3333333333");
    // A count of 10 against a height of 6 only blanks client columns 2 to 4 on all six rows
    // (screen columns 3 to 5).
    w.scroll(2, 0, 3, 6, 10);  // more lines than rows: blanks the rectangle only
    EXPECT_EQ(console_.text(1, 1, 10), "00   00000");
}

TEST_F(RawWindowTest, WriteCellsStopsAtZeroByte) {
    RawWindow w(0, 0, 10, 3, 0x70, -1, true);
    const unsigned char cells[] = {'a', 0x1F, 'b', 0x2E, 'c', 0, 'd', 0x1F, 0};
    // Cells are character and attribute pairs. Writing stops at the first zero byte, here the
    // attribute of 'c', so neither 'c' nor 'd' appears and column 3 keeps the window's blank in
    // 0x70.
    w.writeCells(1, 1, cells);
    EXPECT_EQ(console_.text(1, 1, 3), "ab ");
    EXPECT_EQ(console_.attrAt(2, 1), 0x2E);
    EXPECT_EQ(console_.attrAt(3, 1), 0x70);
}

TEST_F(RawWindowTest, CursorPlacementAndSize) {
    RawWindow w(10, 5, 20, 5, 0x1F, 0x1E);
    // Client (3, 2) from origin (11, 6) is screen (14, 8), shown once showCursor is called.
    w.setCursor(3, 2);
    w.showCursor();
    EXPECT_EQ(console_.cursorColumn(), 14);
    EXPECT_EQ(console_.cursorRow(), 8);
    // setCursorSize skips a size equal to the last one it sent, so the console's own change to 55
    // survives the repeated 90.
    setCursorSize(90);
    EXPECT_EQ(console_.cursorShape(), 90);
    console_.setCursorShape(55);  // a change behind the layer's back
    setCursorSize(90);            // same value again: nothing sent
    EXPECT_EQ(console_.cursorShape(), 55);
    // A size of 0 hides the cursor.
    setCursorSize(0);
    EXPECT_FALSE(console_.cursorVisible());
}

TEST(RawWindowBottomLine, OneRowWindowOnTheLastRow) {
    // A 100 by 30 console shows that y = -1 with height 1 means row 29 and that width 0 spans all
    // 100 columns; when the window goes, the screen is restored.
    MemoryConsole console(100, 30);
    ScopedConsole use(console);
    std::vector<unsigned char> before = console.snapshot();
    {
        RawWindow line(0, -1, 0, 1, colourTable[2]);
        line.writeText(0, 0, "File Locked, waiting: ");
        EXPECT_EQ(line.getTop(), 29);
        EXPECT_EQ(console.rowText(29).substr(0, 22), "File Locked, waiting: ");
        EXPECT_EQ(console.attrAt(99, 29), 0x4F);
    }
    EXPECT_EQ(console.snapshot(), before);
}

}  // namespace
}  // namespace kvx
