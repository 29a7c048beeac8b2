// The help window on a 25-row in-memory screen: the scrolling limits of the
// three pages, headings without their marker in their own colour, and the
// screen put back on Escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HelpScreen.h"
#include "tests/app/AppTestSupport.h"

namespace kvx::apptest {
namespace {

// On 80 x 25 the window is 76 x 19 at (2, 3): text rows 4-20 (17 lines),
// each line from screen column 5.
constexpr int kFirstRow = 4;
// Text rows 4 to 20 of the 25-row screen.
constexpr int kVisible = 17;
constexpr int kTextColumn = 5;

// A first byte of 8 marks a heading, which is drawn without that byte. A null line, past the end
// of the page, is shown as an empty row.
std::string shownLine(const char* line) {
    if (!line) return "";
    return line[0] == 8 ? line + 1 : line;
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Each page's line array ends with a null pointer.
int lineCount(int page) {
    const char* const* lines = helpPageLines(page);
    int n = 0;
    while (lines[n]) ++n;
    return n;
}

struct HelpCase {
    const char* name;
    int page;
    std::vector<int> keys;
    int top;  // the line expected on the first text row
};

TEST(HelpScreenTest, PagesScrollWithinTheirLimits) {
    ASSERT_EQ(lineCount(0), 40);
    ASSERT_EQ(lineCount(1), 99);
    ASSERT_EQ(lineCount(2), 12);
    const HelpCase cases[] = {
        {"first page as shown", 0, {}, 0},
        {"up at the top", 0, {key::Up, key::PgUp}, 0},
        {"down", 0, {key::Down, key::Down}, 2},
        {"end puts the last line on the bottom row", 0, {key::End}, 23},
        {"down after end leaves the bottom row blank", 0, {key::End, key::Down}, 24},
        {"no further once the window is not full",
         0,
         {key::End, key::Down, key::Down, key::End},
         24},
        {"page down", 1, {key::PgDn}, 17},
        {"page down beyond the end", 1, std::vector<int>(6, key::PgDn), 85},
        {"end of the expression page", 1, {key::End}, 82},
        {"end, home", 1, {key::End, key::Home}, 0},
        {"page up stops at the first line", 1, {key::PgDn, key::Down, key::PgUp, key::PgUp}, 0},
        {"a page that fits does not move", 2, {key::Down, key::PgDn, key::End}, 0},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryConsole console(80, 25);
        ScopedConsole use(console);
        console.fill('.', 0x07);
        // Compared after Escape to check that the help window put back every cell it covered.
        const std::vector<unsigned char> before = console.snapshot();
        typeKeys(console, c.keys);
        std::vector<std::string> rows;
        // Reads the 17 text rows while the window waits, then closes it once.
        console.setIdleHandler([&](MemoryConsole& con) {
            for (int i = 0; i < kVisible; ++i)
                rows.push_back(trimRight(con.text(kTextColumn, kFirstRow + i, 72)));
            con.setIdleHandler(nullptr);
            con.pushKey(key::Escape);
        });
        showHelp(c.page);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kVisible));
        const char* const* lines = helpPageLines(c.page);
        int count = lineCount(c.page);
        for (int i = 0; i < kVisible; ++i) {
            std::string expected = c.top + i < count ? shownLine(lines[c.top + i]) : "";
            EXPECT_EQ(rows[static_cast<size_t>(i)], expected) << "row " << i;
        }
        EXPECT_EQ(console.snapshot(), before);
    }
}

// The frame starts at (2, 3). The title lies on that row, and the bottom frame line is row 21.
TEST(HelpScreenTest, WindowFrameTitleHintAndHeadings) {
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    console.setIdleHandler([&](MemoryConsole& con) {
        EXPECT_TRUE(con.findText(" Kestrova Help "));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(con.findText(" Kestrova Help ", &x, &y));
        EXPECT_EQ(y, 3);
        EXPECT_EQ(con.attrAt(x, y), 0x1F);
        EXPECT_EQ(con.attrAt(2, 3), 0x1E);  // the frame
        // The scroll hint at client column 65 of the bottom frame line.
        EXPECT_EQ(con.text(3 + 65, 21, 5), std::string(" \x18 \x19 "));
        // A heading: no marker byte, bright white on blue; body lines light grey.
        EXPECT_EQ(con.text(kTextColumn, kFirstRow, 15), "Navigation keys");
        EXPECT_EQ(con.attrAt(kTextColumn, kFirstRow), 0x1F);
        EXPECT_EQ(con.attrAt(kTextColumn, kFirstRow + 1), 0x17);
        EXPECT_EQ(con.text(kTextColumn, kFirstRow + 1, 8), "Arrow Up");
        con.setIdleHandler(nullptr);
        con.pushKey(key::Escape);
    });
    showHelp(HELP_VIEWER_KEYS);
}

// After End, the bottom text row, row 20, holds the last line of the expressions page.
TEST(HelpScreenTest, LastLineOfTheExpressionPageIsOnTheBottomRowAfterEnd) {
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    typeKeys(console, {key::End});
    std::string bottom;
    console.setIdleHandler([&](MemoryConsole& con) {
        bottom = trimRight(con.text(kTextColumn, kFirstRow + kVisible - 1, 60));
        con.setIdleHandler(nullptr);
        con.pushKey(key::Escape);
    });
    showHelp(HELP_EXPRESSIONS);
    EXPECT_EQ(bottom, "  expression.");
}

}  // namespace
}  // namespace kvx::apptest
