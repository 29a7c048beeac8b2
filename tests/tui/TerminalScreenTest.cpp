// The terminal output encoder: what it sends for colours, glyphs and the
// cursor, that it sends only changes, and (through a small terminal model
// that replays its output) that the terminal ends up showing the copy.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tui/Cp437.h"
#include "tui/TerminalScreen.h"

namespace kvx {
namespace {

using Mode = TerminalScreen::ColourMode;

// Replays the sequences TerminalScreen uses onto a grid of cells: cursor
// positioning, SGR colours (16 and 24-bit) and UTF-8 text.
class TerminalModel {
  public:
    // cells_ holds two bytes per cell, glyph then attribute, all zero until the first full paint
    // overwrites them.
    TerminalModel(int cols, int rows) : cols_(cols), rows_(rows), cells_(cols * rows * 2, 0) {
        // Maps each code point back to the code page 437 byte that produces it, so replayed text
        // can be compared with the screen's copy byte for byte.
        for (int b = 0; b < 256; ++b)
            glyphToByte_[cp437ToUnicode(static_cast<unsigned char>(b))] = b;
        // A space always reads back as byte 32 whatever the table gave it; shownOf turns byte 0
        // into a space to match.
        glyphToByte_[U' '] = ' ';
    }
    void apply(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // Only CSI sequences are accepted; any other escape fails the test.
            if (c == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
                // The final byte ends the sequence; intermediates such as the space in the
                // cursor-shape sequence are skipped, and finals the model ignores (q) do nothing.
                ASSERT_LT(j, s.size());
                csi(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
                continue;
            }
            char32_t cp = 0;
            // UTF-8 length from the lead byte, e.g. 0xE2 gives 3; the lead keeps its low 7-len
            // bits (0x0F for 3).
            int len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            cp = len == 1 ? c : (c & (0x7F >> len));
            // Worked example: E2 95 94 gives 0x2 then 0x95 then 0x2554.
            for (int k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += len;
            ASSERT_TRUE(glyphToByte_.count(cp)) << "glyph " << static_cast<unsigned>(cp);
            ASSERT_GE(x_, 0);
            ASSERT_LT(x_, cols_);
            // Writes at the cursor with the current SGR colours, then steps right.
            int at = 2 * (y_ * cols_ + x_);
            cells_[at] = static_cast<unsigned char>(glyphToByte_[cp]);
            cells_[at + 1] = static_cast<unsigned char>(attr_);
            if (x_ + 1 < cols_)
                ++x_;
            else
                wrapPending_ = true;  // deferred wrap, as xterm and the Linux console do
        }
    }
    std::vector<unsigned char> cells() const { return cells_; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorX() const { return x_; }
    int cursorY() const { return y_; }

  private:
    // Parameters split on ';'; an empty one counts as 0, and non-digits such as '?' are dropped
    // from p.
    void csi(const std::string& params, char final) {
        std::vector<int> p;
        int v = 0;
        bool any = false;
        for (char ch : params) {
            if (ch == ';') {
                p.push_back(any ? v : 0);
                v = 0;
                any = false;
            } else if (ch >= '0' && ch <= '9') {
                v = v * 10 + (ch - '0');
                any = true;
            }
        }
        p.push_back(any ? v : 0);
        if (final == 'H') {
            // CUP is 1-based, so "\x1b[6;11H" moves to x 10, y 5.
            y_ = p[0] - 1;
            x_ = p.size() > 1 ? p[1] - 1 : 0;
            wrapPending_ = false;
        } else if (final == 'm') {
            for (size_t k = 0; k < p.size(); ++k) {
                int n = p[k];
                if (n == 38 || n == 48) {
                    // 38;2;r;g;b or 48;2;r;g;b: the 2 at k+1 is skipped, and the RGB must be one
                    // of the 16 CGA colours so it maps back to a nibble.
                    int colour = rgbToCga(p[k + 2], p[k + 3], p[k + 4]);
                    setColour(n == 38, colour);
                    k += 4;
                } else if (n >= 30 && n <= 37)
                    setColour(true, fromAnsi(n - 30));
                else if (n >= 90 && n <= 97)
                    setColour(true, fromAnsi(n - 90) | 8);
                else if (n >= 40 && n <= 47)
                    setColour(false, fromAnsi(n - 40));
                else if (n >= 100 && n <= 107)
                    setColour(false, fromAnsi(n - 100) | 8);
            }
        } else if (final == 'h' || final == 'l') {
            // Only cursor visibility is tracked; other private modes are ignored.
            if (params == "?25") cursorVisible_ = final == 'h';
        }
    }
    // ANSI colour order has red in bit 0 and blue in bit 2; CGA is the other way round, so the two
    // bits swap, e.g. ANSI 4 (blue) becomes CGA 1.
    static int fromAnsi(int a) { return ((a & 1) << 2) | (a & 2) | ((a & 4) >> 2); }
    static int rgbToCga(int r, int g, int b) {
        const int palette[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i)
            if (palette[i][0] == r && palette[i][1] == g && palette[i][2] == b) return i;
        ADD_FAILURE() << "not a CGA colour";
        return 0;
    }
    void setColour(bool foreground, int colour) {
        // The foreground is the low nibble of the attribute and the background the high one, so
        // 0x1E is yellow (14) on blue (1).
        attr_ = foreground ? (attr_ & 0xF0) | colour : (attr_ & 0x0F) | (colour << 4);
    }

    int cols_, rows_;
    std::vector<unsigned char> cells_;
    std::map<char32_t, int> glyphToByte_;
    int x_ = 0, y_ = 0, attr_ = 0;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
};

// Writes one cell of glyph and attribute.
void put(TerminalScreen& screen, int x, int y, unsigned char ch, unsigned char attr) {
    unsigned char cell[2] = {ch, attr};
    screen.writeCells(x, y, cell, 1);
}

std::vector<unsigned char> copyOf(const TerminalScreen& screen) {
    std::vector<unsigned char> cells(2 * screen.columns() * screen.rows());
    // The whole screen is read as one run from the origin, row after row, two bytes a cell.
    screen.readCells(0, 0, cells.data(), screen.columns() * screen.rows());
    return cells;
}

// The copy as a terminal can show it: byte 0 looks like a space.
std::vector<unsigned char> shownOf(const TerminalScreen& screen) {
    std::vector<unsigned char> cells = copyOf(screen);
    for (size_t i = 0; i < cells.size(); i += 2)
        if (cells[i] == 0) cells[i] = ' ';
    return cells;
}

TEST(TerminalScreen, ColoursInSixteenColourMode) {
    struct {
        unsigned char attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[37;40m"}, {0x70, "\x1b[30;47m"}, {0x1E, "\x1b[93;44m"}, {0x4F, "\x1b[97;41m"},
        {0x2F, "\x1b[97;42m"}, {0x31, "\x1b[34;46m"}, {0x08, "\x1b[90;40m"}, {0xF1, "\x1b[34;107m"},
        {0x3E, "\x1b[93;46m"}, {0x56, "\x1b[33;45m"},
    };
    for (auto c : cases) {
        // A fresh 1x1 screen per case means the first render must send the colours for x.
        TerminalScreen screen(1, 1, Mode::Ansi16);
        put(screen, 0, 0, 'x', c.attr);
        std::string out;
        ASSERT_TRUE(screen.render(out));
        // The SGR must come straight before the glyph; substr(1) drops the ESC so the message
        // prints.
        EXPECT_NE(out.find(std::string(c.sgr) + "x"), std::string::npos)
            << "attr " << std::hex << int(c.attr) << " gave " << out.substr(1);
    }
}

TEST(TerminalScreen, ExactPaletteInTrueColourMode) {
    TerminalScreen screen(1, 1, Mode::TrueColour);
    put(screen, 0, 0, 'x', 0x1E);
    std::string out;
    screen.render(out);
    // In true-colour mode the CGA palette is sent as exact RGB: 0x1E gives 255;255;85 on 0;0;170.
    EXPECT_NE(out.find("\x1b[38;2;255;255;85;48;2;0;0;170mx"), std::string::npos) << out.substr(1);
}

TEST(TerminalScreen, ColourModeFromEnvironment) {
    struct {
        const char* value;
        Mode mode;
    } cases[] = {{"truecolor", Mode::TrueColour},
                 {"24bit", Mode::TrueColour},
                 {"", Mode::Ansi16},
                 {"yes", Mode::Ansi16},
                 {nullptr, Mode::Ansi16}};
    for (auto c : cases) {
        if (c.value)
            setenv("COLORTERM", c.value, 1);
        else
            unsetenv("COLORTERM");
        // Only "truecolor" and "24bit" select true colour; empty, other values and an unset
        // variable fall back to 16 colours.
        EXPECT_EQ(TerminalScreen::colourModeFromEnvironment(), c.mode)
            << (c.value ? c.value : "unset");
    }
    // Unset again so other tests see no COLORTERM.
    unsetenv("COLORTERM");
}

TEST(TerminalScreen, GlyphsAreUtf8OfCodePage437) {
    TerminalScreen screen(6, 1, Mode::Ansi16);
    const unsigned char bytes[] = {0xC9, 0xCD, 0xB0, 0x01, 0x00, 0x82};
    for (int i = 0; i < 6; ++i) put(screen, i, 0, bytes[i], 0x07);
    std::string out;
    screen.render(out);
    // The box corner, double line, light shade and smiley bytes come out as their UTF-8 glyphs,
    // byte 0 as a space and 0x82 as é.
    EXPECT_NE(out.find("\xe2\x95\x94\xe2\x95\x90\xe2\x96\x91\xe2\x98\xba \xc3\xa9"),
              std::string::npos);
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    TerminalScreen screen(80, 25, Mode::Ansi16);
    std::string out;
    // The first paint sends all 2000 cells, so it is longer than 80*25 bytes.
    ASSERT_TRUE(screen.render(out));  // the first render paints everything
    EXPECT_GT(out.size(), 80u * 25u);
    out.clear();
    EXPECT_FALSE(screen.render(out));
    EXPECT_TRUE(out.empty());

    put(screen, 10, 5, 'A', 0x07);
    ASSERT_TRUE(screen.render(out));
    // Only a cursor move and the glyph: 1-based row 6, column 11, and no SGR because 0x07 is
    // already the colour in effect.
    EXPECT_EQ(out, "\x1b[6;11HA");
    // Writing the same cell again changes nothing on the terminal.
    put(screen, 10, 5, 'A', 0x07);
    out.clear();
    EXPECT_FALSE(screen.render(out));
    // Two changes close together on one row go out as one run.
    put(screen, 10, 5, 'B', 0x07);
    put(screen, 13, 5, 'C', 0x07);
    out.clear();
    screen.render(out);
    // The two unchanged spaces between B and C are sent again, costing less than a second cursor
    // move.
    EXPECT_EQ(out, "\x1b[6;11HB  C");
}

TEST(TerminalScreen, CursorShapesAndVisibility) {
    TerminalScreen screen(20, 5, Mode::Ansi16);
    std::string out;
    screen.render(out);
    out.clear();
    screen.setCursorShape(20);
    screen.setCursorPosition(3, 2);
    screen.render(out);
    // The screen's cursor shapes go out as DECSCUSR (4 is a steady underline, 2 a steady block),
    // followed by the show-cursor sequence once it becomes visible.
    EXPECT_EQ(out, "\x1b[3;4H\x1b[4 q\x1b[?25h");
    out.clear();
    screen.setCursorShape(90);
    screen.render(out);
    // A shape change alone repositions and sends the new shape, without showing the cursor again.
    EXPECT_EQ(out, "\x1b[3;4H\x1b[2 q");
    out.clear();
    // A cell update with a visible cursor hides it meanwhile and puts it back.
    put(screen, 0, 0, 'x', 0x07);
    screen.render(out);
    EXPECT_EQ(out, "\x1b[?25l\x1b[1;1Hx\x1b[3;4H\x1b[?25h");
    out.clear();
    screen.setCursorShape(0);
    screen.render(out);
    // Shape 0 only hides the cursor.
    EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalScreen, ResizeClipsAndExtendsThenRepaints) {
    TerminalScreen screen(4, 2, Mode::Ansi16);
    for (int x = 0; x < 4; ++x) put(screen, x, 1, static_cast<unsigned char>('a' + x), 0x1F);
    std::string out;
    screen.render(out);
    screen.resize(6, 3);
    std::vector<unsigned char> cells = copyOf(screen);
    // After growing to 6x3, cell (3,1) keeps 'd'; index 2*(row*6+col).
    EXPECT_EQ(cells[2 * (6 + 3)], 'd');
    EXPECT_EQ(cells[2 * (6 + 4)], ' ');
    // New cells are spaces in 0x07.
    EXPECT_EQ(cells[2 * (6 + 4) + 1], 0x07);
    screen.resize(2, 2);
    cells = copyOf(screen);
    // After shrinking to 2x2, (1,1) is 'b'; the columns past 2 are cut off.
    EXPECT_EQ(cells[2 * 3], 'b');
    out.clear();
    screen.render(out);
    TerminalModel model(2, 2);
    model.apply(out);
    // The model starts all zero, so matching the copy shows the render after resize sent every
    // cell.
    EXPECT_EQ(model.cells(), copyOf(screen));
}

TEST(TerminalScreen, TerminalEndsUpShowingTheCopy) {
    for (Mode mode : {Mode::Ansi16, Mode::TrueColour}) {
        TerminalScreen screen(37, 11, mode);
        TerminalModel model(37, 11);
        // Fixed seed, so a failing round reproduces.
        std::mt19937 random(42);
        std::string out;
        screen.render(out);
        model.apply(out);
        for (int round = 0; round < 200; ++round) {
            int changes = random() % 40;
            for (int k = 0; k < changes; ++k) {
                int x = random() % 37, y = random() % 11, n = 1 + random() % 12;
                // One run in four gets a random attribute, the rest 0x1F, so both attribute
                // changes and runs in one colour are covered.
                unsigned char attr =
                    static_cast<unsigned char>(random() % 4 == 0 ? random() : 0x1F);
                for (int i = 0; i < n; ++i)
                    put(screen, x + i, y, static_cast<unsigned char>(random()), attr);
            }
            // Every 17th round forces a full repaint, checking that path against the model too.
            if (round % 17 == 0) screen.invalidate();
            out.clear();
            screen.render(out);
            model.apply(out);
            // Compared after every round, so a change the encoder drops shows up in the round it
            // happened.
            ASSERT_EQ(model.cells(), shownOf(screen)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace kvx
