// messageBox (wrapping, layout, the answers of its three kinds), showError
// (layout, closing on any key) and escapePressed on the in-memory console.
#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "tui/MessageBox.h"

namespace kvx {
namespace {

using MessageBoxTest = DialogFixture;

// Width and height of the one framed box on a screen filled with '.' (the
// shadow lies right of and below the box, so it is not counted).
void measureBox(const MemoryConsole& con, int& width, int& height) {
    int x = 0;
    int y = 0;
    ASSERT_TRUE(con.findText("\xC9", &x, &y));
    width = 0;
    height = 0;
    while (con.charAt(x + width, y) != 0 && con.charAt(x + width, y) != '.') ++width;
    while (con.charAt(x, y + height) != 0 && con.charAt(x, y + height) != '.') ++height;
}

std::vector<std::string> plain(const std::vector<Estring>& lines) {
    std::vector<std::string> out;
    for (const Estring& l : lines) out.emplace_back(l.c_str());
    return out;
}

TEST_F(MessageBoxTest, WrapsAtTheLastSpaceWithin72) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", {"short"}},
        {std::string(72, 'a'), {std::string(72, 'a')}},
        // The only space beyond 72: a hard break.
        {std::string(80, 'a') + " " + std::string(19, 'b'),
         {std::string(72, 'a'), std::string(8, 'a') + " " + std::string(19, 'b')}},
        // A space at 72 itself breaks there and is dropped with the next
        // line's leading blanks.
        {std::string(72, 'a') + "   cd", {std::string(72, 'a'), "cd"}},
        {std::string(10, 'x') + " " + std::string(70, 'y'),
         {std::string(10, 'x'), std::string(70, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        EXPECT_EQ(plain(wrapMessage(c.text.c_str())), c.lines);
    }

    // 150 characters of words: every line at most 72, broken at spaces.
    std::string words;
    while (words.size() < 150) words += "word" + std::to_string(words.size() % 7) + " ";
    words.resize(150);
    std::vector<Estring> lines = wrapMessage(words.c_str());
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const Estring& l : lines) {
        EXPECT_LE(l.length(), 72);
        joined += std::string(l.c_str()) + " ";
    }
    joined.pop_back();
    EXPECT_EQ(joined, words);
}

TEST_F(MessageBoxTest, OkBoxLayout) {
    std::vector<unsigned char> before = console_.snapshot();
    int box = 0;
    // Look at the box while it waits for the key.
    console_.setIdleHandler([&](MemoryConsole& c) {
        // "Hello" in a box of client width 10: 12 x 5 at (34, 6), a third down.
        EXPECT_EQ(c.text(34, 6, 12), "\xC9" + std::string(10, '\xCD') + "\xBB");
        EXPECT_EQ(c.text(35, 7, 10), "  Hello   ");
        EXPECT_EQ(c.text(37, 9, 6), "[ Ok ]");
        EXPECT_EQ(c.attrAt(35, 7), 0x4F);
        EXPECT_EQ(c.attrAt(37, 9), 0x30);  // the focused button
        EXPECT_EQ(c.attrAt(39, 9), 0x3E);  // its hot letter
        ++box;
        c.pushKey(key::Enter);
    });
    EXPECT_EQ(messageBox("Hello", "", MB_OK), 'y');
    EXPECT_EQ(box, 1);
    console_.setIdleHandler(nullptr);
    EXPECT_EQ(console_.snapshot(), before);
}

TEST_F(MessageBoxTest, AnswersOfTheThreeKinds) {
    // Kind 0 "Hello": button "[ Ok ]" at screen (37, 9). Kind 1: box 24 wide
    // at (28, 6), "Ok" at screen column 31, "Cancel" at 39. Kind 3: box 40 wide.
    struct Case {
        int kind;
        std::function<void(MemoryConsole&)> script;
        int answer;
    } cases[] = {
        {MB_OK, [](MemoryConsole& c) { c.pushKey(key::Enter); }, 'y'},
        {MB_OK, [](MemoryConsole& c) { c.pushKey('y'); }, 'y'},
        {MB_OK, [](MemoryConsole& c) { c.pushKey('Y'); }, 'y'},
        {MB_OK, [](MemoryConsole& c) { c.pushKey(1024); }, 'y'},  // Alt-O
        {MB_OK, [](MemoryConsole& c) { c.pushKey(key::Escape); }, 27},
        {MB_OK, [](MemoryConsole& c) { c.leftClick(38, 9); }, 'y'},
        {MB_OK, [](MemoryConsole& c) { c.leftClick(1, 1); }, 27},  // beside the box
        {MB_OK_CANCEL, [](MemoryConsole& c) { c.pushKey(key::Enter); }, 'y'},
        {MB_OK_CANCEL, [](MemoryConsole& c) { c.pushKey(key::Escape); }, 27},
        {MB_OK_CANCEL,
         [](MemoryConsole& c) {
             typeKeys(c, {key::Right, key::Enter});
         },
         27},
        {MB_OK_CANCEL, [](MemoryConsole& c) { c.leftClick(30 + 12, 9); }, 27},
        {MB_SKIP_CANCEL_ALL, [](MemoryConsole& c) { c.pushKey(key::Enter); }, 's'},
        {MB_SKIP_CANCEL_ALL, [](MemoryConsole& c) { c.pushKey('S'); }, 's'},
        {MB_SKIP_CANCEL_ALL, [](MemoryConsole& c) { c.pushKey(1031); }, 's'},  // Alt-S
        {MB_SKIP_CANCEL_ALL, [](MemoryConsole& c) { c.pushKey('a'); }, 'a'},
        {MB_SKIP_CANCEL_ALL, [](MemoryConsole& c) { c.pushKey(key::Escape); }, 27},
        {MB_SKIP_CANCEL_ALL,
         [](MemoryConsole& c) {
             typeKeys(c, {key::Left, key::Space});
         },
         'a'},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << n++ << " kind " << c.kind);
        console_.pushDelay(1000);  // keeps clicks of one case from pairing with the last
        c.script(console_);
        EXPECT_EQ(messageBox("Hello", "", c.kind), c.answer);
        console_.clearScript();
    }
}

TEST_F(MessageBoxTest, BoxWidthFollowsTheLongestLineAndTheDetail) {
    struct Case {
        std::string text;
        std::string detail;
        int kind;
        int boxWidth;
        int boxHeight;
    } cases[] = {
        {"Hi", "", MB_OK, 12, 5},                                          // minimum 8 -> 10
        {"Hi", "", MB_OK_CANCEL, 24, 5},                                   // minimum 20 -> 22
        {"Hi", "", MB_SKIP_CANCEL_ALL, 40, 5},                             // minimum 36 -> 38
        {"Error getting record", "4: Key value not found", MB_OK, 26, 5},  // 22 -> 24
        {std::string(100, 'a'), "", MB_OK, 76, 6},                         // 72 -> 74, two lines
        {"x", std::string(90, 'd'), MB_OK, 76, 5},                         // detail cut to 72
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: " + c.text + " detail: " + c.detail);
        int seenWidth = 0;
        int seenHeight = 0;
        console_.setIdleHandler([&](MemoryConsole& con) {
            measureBox(con, seenWidth, seenHeight);
            con.pushKey(key::Escape);
        });
        messageBox(c.text.c_str(), c.detail.c_str(), c.kind);
        console_.setIdleHandler(nullptr);
        EXPECT_EQ(seenWidth, c.boxWidth);
        EXPECT_EQ(seenHeight, c.boxHeight);
    }
}

TEST_F(MessageBoxTest, ShowErrorLayoutAndAnyKeyClosesIt) {
    std::vector<unsigned char> before = console_.snapshot();
    console_.setIdleHandler([&](MemoryConsole& c) {
        // 30 x 6 at (25, 6): client origin (26, 7).
        EXPECT_EQ(c.text(25, 6, 30), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD Filter " +
                                         std::string(10, '\xCD') + "\xBB");
        EXPECT_EQ(c.text(26, 7, 28), std::string(28, ' '));
        EXPECT_EQ(c.text(26, 8, 28), std::string(13, ' ') + "a" + std::string(14, ' '));
        EXPECT_EQ(c.text(26, 9, 28), std::string(13, ' ') + "b" + std::string(14, ' '));
        EXPECT_EQ(c.text(25, 11, 30), "\xC8\xCD\xCD\xCD\xCD\xCD Press ESC to continue \xBC");
        EXPECT_EQ(c.attrAt(30, 8), 0x4F);
        EXPECT_FALSE(c.cursorVisible());
        c.pushKey('q');
    });
    showError("Filter", "a#b");
    console_.setIdleHandler(nullptr);
    EXPECT_EQ(console_.snapshot(), before);
    EXPECT_EQ(console_.pendingScript(), 0);
}

TEST_F(MessageBoxTest, ShowErrorLinesAndWidth) {
    static const std::string kLong(40, 'z');
    struct Case {
        const char* title;
        const char* lines;
        int width;
        int height;
    } cases[] = {
        {"", "#one#two", 30, 6},  // a leading '#' is skipped
        {"", kLong.c_str(), 44, 5},
        {"A long title for this box of ours", "x", 40, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lines " << c.lines);
        int seenWidth = 0;
        int seenHeight = 0;
        console_.setIdleHandler([&](MemoryConsole& con) {
            measureBox(con, seenWidth, seenHeight);
            con.leftClick(0, 0);
        });
        showError(c.title, c.lines);
        console_.setIdleHandler(nullptr);
        console_.clearScript();
        console_.pushDelay(1000);
        EXPECT_EQ(seenWidth, c.width);
        EXPECT_EQ(seenHeight, c.height);
    }
}

TEST_F(MessageBoxTest, EscapePressedTakesOneWaitingKey) {
    EXPECT_FALSE(escapePressed());
    console_.pushKey('x');
    console_.pushKey(key::Escape);
    EXPECT_FALSE(escapePressed());
    EXPECT_EQ(console_.pendingScript(), 1);  // the x is gone
    EXPECT_TRUE(escapePressed());
    EXPECT_EQ(console_.pendingScript(), 0);
}

}  // namespace
}  // namespace kvx
