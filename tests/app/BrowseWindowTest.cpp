// The browse window over a real record-manager file on the in-memory
// console: navigation keys, the mouse, incremental search, filtered records
// with the "Searching..." window and Escape, the key range and the searches
// by key value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/BrowseWindow.h"
#include "tests/app/AppTestSupport.h"
#include "tui/Colours.h"
#include "tui/InputEvent.h"

namespace kvx::apptest {
namespace {

// Rows are "<id> <name>"; the filter, the keys offered and the type-ahead are
// the test's to choose.
class TestBrowse : public BrowseWindow {
  public:
    // The window is drawn at the screen's top-left corner, 40 columns wide. With the default
    // height of 12 it shows ten record rows, on screen rows 1 to 10 inside the frame. The
    // navigation cases below rely on this: End over 100 records gives rows 91 to 100.
    TestBrowse(BtrieveFile& f, int index, int height = 12)
        : BrowseWindow(f, 0, 0, 40, height, nullptr, "Test", index) {}

    // Each row starts with the record's id so that idAtRow can read it back with atoi. The name is
    // cut or padded to 12 characters.
    void formatRecord(Estring& text) override {
        text = fromInt(record()->id) + " " + Estring(record()->name, 12);
    }
    // Every call is counted, and onFilter can watch which id is being tested in the middle of a
    // skip. With no visible predicate, every record passes.
    bool passesFilter() override {
        ++filterCalls;
        if (onFilter) onFilter(record()->id);
        return !visible || visible(record()->id);
    }
    // Each key is recorded before the base class handles it, so a test can check which keys
    // reached the window at all.
    bool handleKey(int key) override {
        offered.push_back(key);
        return BrowseWindow::handleKey(key);
    }
    // typeAhead maps the typed text to a record id, and any id of 0 or less means no match. The id
    // is written as a 32-bit value at the start of the key buffer. The record is then read by
    // equal key on index 0, and the match holds only when that read returns status 0.
    bool matchSearchText(Estring& text, char* key) override {
        if (!typeAhead) return false;
        int id = typeAhead(std::string(text.c_str()));
        if (id <= 0) return false;
        std::int32_t wanted = id;
        std::memcpy(key, &wanted, sizeof wanted);
        prepareRead();
        return file->getEqual(key, recordBuffer, 0) == 0;
    }

    // Views the base window's record buffer as the test file's record layout.
    const NumberedRecord* record() const {
        return reinterpret_cast<const NumberedRecord*>(recordBuffer);
    }
    int idAtRow(int row) const { return std::atoi(rowAt(row).text.c_str()); }
    // Returns 0 when the page has no filled rows; the test files number their records from 1.
    int topId() const { return getFilled() ? idAtRow(0) : 0; }
    int cursorId() const { return getFilled() ? idAtRow(getCursorRow()) : 0; }
    // Fills the base window's low and high key bounds and switches the range on. run can switch it
    // off again, as the physical-order case below shows.
    void setRange(const char* low, const char* high) {
        std::strncpy(lowKey, low, 255);
        std::strncpy(highKey, high, 255);
        rangeActive = true;
    }
    bool rangeOn() const { return rangeActive; }
    char* key() { return keyBuffer; }

    // When empty, every record passes the filter.
    std::function<bool(int)> visible;
    std::function<void(int)> onFilter;
    // When empty, type-ahead never matches.
    std::function<int(const std::string&)> typeAhead;
    std::vector<int> offered;
    int filterCalls = 0;
};

class BrowseWindowTest : public ::testing::Test {
  protected:
    // Clears KVX_ENGINE so the file layer sees the same environment in every test. The dots fill
    // makes anything drawn or left behind on the screen easy to tell apart.
    void SetUp() override {
        unsetenv("KVX_ENGINE");
        console.fill('.', 0x07);
    }
    // Makes the data file of count records and opens it.
    void makeFile(int count, const std::function<std::string(int)>& names = defaultName) {
        // A failed ASSERT here returns from makeFile only, not from the test that called it.
        ASSERT_EQ(createNumberedFile(scratch.file("data.btr"), count, names), 0);
        ASSERT_EQ(file.open(scratch.file("data.btr").c_str()), 0);
    }

    // Members are built in declaration order and destroyed in reverse. The console therefore
    // exists before ScopedConsole installs it, and the file is closed before the scratch directory
    // goes away.
    ScratchDirectory scratch;
    MemoryConsole console{80, 25};
    ScopedConsole use{console};
    BtrieveFile file;
};

// top and cursor are the ids expected on the first row and under the cursor. An index of -1
// browses in physical order. The keys are typed before a closing Escape.
struct NavigationCase {
    const char* name;
    int modulus;  // records whose id is a multiple of it are visible
    int index;
    std::vector<int> keys;
    int top;
    int cursor;
};

// Worked examples with 100 records and ten rows. Twelve Downs move the cursor from 1 to 13 and
// scroll the page to 4..13. PgDn moves the page by ten and keeps the cursor on its row, giving 11.
// With only multiples of 3 visible, End shows 72..99. PgUp then shows 42..69 with the cursor still
// on the last row.
TEST_F(BrowseWindowTest, NavigationKeysMoveThePageAndTheCursor) {
    makeFile(100);
    const NavigationCase cases[] = {
        {"nothing", 1, 0, {}, 1, 1},
        {"three downs", 1, 0, {key::Down, key::Down, key::Down}, 1, 4},
        {"down past the page", 1, 0, std::vector<int>(12, key::Down), 4, 13},
        {"page down", 1, 0, {key::PgDn}, 11, 11},
        {"page down twice, page up", 1, 0, {key::PgDn, key::PgDn, key::PgUp}, 11, 11},
        {"page up at the start", 1, 0, {key::Down, key::Down, key::PgUp}, 1, 1},
        {"end", 1, 0, {key::End}, 91, 100},
        {"end, home", 1, 0, {key::End, key::Home}, 1, 1},
        {"end, down", 1, 0, {key::End, key::Down}, 91, 100},
        {"end, page down", 1, 0, {key::End, key::PgDn}, 91, 100},
        {"end, up past the page", 1, 0,
         std::vector<int>{key::End, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up,
                          key::Up, key::Up, key::Up},
         90, 90},
        {"filtered page down", 3, 0, {key::PgDn}, 33, 33},
        {"filtered end", 3, 0, {key::End}, 72, 99},
        {"filtered end, page up", 3, 0, {key::End, key::PgUp}, 42, 69},
        {"physical order end", 1, -1, {key::End}, 91, 100},
        {"physical order page down, up", 1, -1, {key::PgDn, key::Up}, 10, 10},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window is made for each case over the same open file, so no cursor state carries
        // from one case to the next.
        TestBrowse browse(file, c.index);
        int modulus = c.modulus;
        browse.visible = [modulus](int id) { return id % modulus == 0; };
        typeKeys(console, c.keys);
        typeKeys(console, {key::Escape});
        // run copies the record under the cursor into this buffer, which is sized for one record.
        std::vector<unsigned char> out(kNumberedLength);
        EXPECT_EQ(browse.run(out.data()), key::Escape);
        EXPECT_EQ(browse.topId(), c.top);
        EXPECT_EQ(browse.cursorId(), c.cursor);
        // The record under the cursor is handed out, and the screen shows the page.
        EXPECT_EQ(reinterpret_cast<NumberedRecord*>(out.data())->id, c.cursor);
        // Column 1 of row 1 is the first text cell inside the frame, where the top row's id is
        // drawn.
        EXPECT_EQ(std::atoi(console.text(1, 1, 8).c_str()), c.top);
    }
}

// With five records the page is never full. The top stays at 1, and Down, End and PgDn can only
// move the cursor as far as the last filled row.
TEST_F(BrowseWindowTest, ShortPageMovesOnlyTheCursor) {
    makeFile(5);
    const NavigationCase cases[] = {
        {"end", 1, 0, {key::End}, 1, 5},
        {"down past the last row", 1, 0, std::vector<int>(8, key::Down), 1, 5},
        {"page down", 1, 0, {key::PgDn}, 1, 5},
        {"end, page up", 1, 0, {key::End, key::PgUp}, 1, 1},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestBrowse browse(file, c.index);
        typeKeys(console, c.keys);
        console.pushKey(key::Escape);
        EXPECT_EQ(browse.run(nullptr), key::Escape);
        EXPECT_EQ(browse.getFilled(), 5);
        EXPECT_EQ(browse.topId(), c.top);
        EXPECT_EQ(browse.cursorId(), c.cursor);
    }
}

// The idle handler runs once the typed keys are used up and the window is waiting. After two Downs
// the cursor is on record 3, at screen row 3, and row 2 is an ordinary row.
TEST_F(BrowseWindowTest, CursorRowIsHighlightedWhileWaiting) {
    makeFile(20);
    TestBrowse browse(file, 0);
    typeKeys(console, {key::Down, key::Down});
    int cursorAttr = -1;
    int otherAttr = -1;
    console.setIdleHandler([&](MemoryConsole& c) {
        cursorAttr = c.attrAt(1, 3);
        otherAttr = c.attrAt(1, 2);
        c.pushKey(key::Escape);
    });
    browse.run(nullptr);
    EXPECT_EQ(cursorAttr, colourTable[15]);
    EXPECT_EQ(otherAttr, colourTable[14]);
}

// Every record is filtered out. run offers the one typed key to handleKey and returns 0 without
// waiting for more; a later Escape still returns Escape.
TEST_F(BrowseWindowTest, EmptyPageOffersEachKeyOnceAndReturnsAtOnce) {
    makeFile(10);
    TestBrowse browse(file, 0);
    browse.visible = [](int) { return false; };
    typeKeys(console, {'x'});
    EXPECT_EQ(browse.run(nullptr), 0);
    EXPECT_EQ(browse.offered, std::vector<int>{'x'});
    typeKeys(console, {key::Escape});
    EXPECT_EQ(browse.run(nullptr), key::Escape);
    EXPECT_EQ(browse.getFilled(), 0);
}

// Screen row y shows record y on the first page. Holding the button on row 0, the frame above the
// list, scrolls up during the 50 ms delay. Starting from top 21 and cursor 22, it reaches record
// 1. Holding on row 11 scrolls down to the last page.
TEST_F(BrowseWindowTest, MouseSelectsDoubleClickChoosesAndHoldingScrolls) {
    makeFile(100);
    {
        SCOPED_TRACE("click on the fourth row");
        TestBrowse browse(file, 0);
        console.leftClick(5, 4);
        console.pushKey(key::Escape);
        EXPECT_EQ(browse.run(nullptr), key::Escape);
        EXPECT_EQ(browse.cursorId(), 4);
    }
    {
        SCOPED_TRACE("press and drag");
        TestBrowse browse(file, 0);
        console.leftPress(5, 2);
        console.leftDrag(5, 6);
        console.leftRelease(5, 6);
        console.pushKey(key::Escape);
        EXPECT_EQ(browse.run(nullptr), key::Escape);
        EXPECT_EQ(browse.cursorId(), 6);
    }
    {
        SCOPED_TRACE("double-click");
        TestBrowse browse(file, 0);
        console.leftClick(5, 3);
        console.leftClick(5, 3);
        // A double-click ends run with Enter on the clicked row, without any Escape.
        EXPECT_EQ(browse.run(nullptr), key::Enter);
        EXPECT_EQ(browse.cursorId(), 3);
    }
    {
        SCOPED_TRACE("holding above the list");
        TestBrowse browse(file, 0);
        typeKeys(console, {key::PgDn, key::PgDn, key::Down});
        console.leftPress(5, 0);
        console.pushDelay(50);
        console.leftRelease(5, 0);
        console.pushKey(key::Escape);
        EXPECT_EQ(browse.run(nullptr), key::Escape);
        EXPECT_EQ(browse.topId(), 1);
        EXPECT_EQ(browse.cursorId(), 1);
    }
    {
        SCOPED_TRACE("holding just below the list");
        TestBrowse browse(file, 0);
        console.leftPress(5, 11);
        console.pushDelay(50);
        console.leftRelease(5, 11);
        console.pushKey(key::Escape);
        EXPECT_EQ(browse.run(nullptr), key::Escape);
        EXPECT_EQ(browse.topId(), 91);
        EXPECT_EQ(browse.cursorId(), 100);
    }
}

// Four records fill rows 1 to 4. Clicks on row 8 hit no record, so the cursor stays on 1 and no
// Enter is ever offered.
TEST_F(BrowseWindowTest, DoubleClickBelowTheFilledRowsDoesNothing) {
    makeFile(4);
    TestBrowse browse(file, 0);
    console.leftClick(5, 8);
    console.leftClick(5, 8);
    console.pushKey(key::Escape);
    EXPECT_EQ(browse.run(nullptr), key::Escape);
    EXPECT_EQ(browse.cursorId(), 1);
    for (int k : browse.offered) EXPECT_NE(k, key::Enter);
}

// Typed letters are upper-cased. "A" matches record 50; "AB" matches nothing, so the text stays
// "A". The idle handler removes itself before pushing keys so that it runs only once. The
// one-millisecond delay gives the window a wait between Down and Escape.
TEST_F(BrowseWindowTest, TypeAheadKeepsTheLongestMatchingText) {
    makeFile(100);
    TestBrowse browse(file, 0);
    browse.typeAhead = [](const std::string& text) { return text == "A" ? 50 : 0; };
    typeKeys(console, {'a', 'b'});
    std::string popup;
    std::string searchText;
    int top = 0;
    console.setIdleHandler([&](MemoryConsole& c) {
        popup = c.text(36, 11, 3);
        searchText = browse.currentSearchText().c_str();
        top = browse.topId();
        c.setIdleHandler(nullptr);
        c.pushKey(key::Down);
        c.pushDelay(1);
        c.pushKey(key::Escape);
    });
    EXPECT_EQ(browse.run(nullptr), key::Escape);
    EXPECT_EQ(searchText, "A");
    EXPECT_EQ(popup, " A ");
    EXPECT_EQ(top, 50);
    // Down cleared the text and took the popup down: the frame shows again.
    EXPECT_EQ(console.charAt(37, 11), 0xCD);
    // Down moved the cursor from 50 to 51.
    EXPECT_EQ(browse.cursorId(), 51);
}

// Only records 1 and 3000 pass the filter, so nextRecord from 1 skips 2998 records. Halfway, at id
// 1500, the "Searching..." window is up. Its 24-cell bar on row 13 should be about half filled, so
// 9 to 13 cells are accepted. The window is gone once the skip ends.
TEST_F(BrowseWindowTest, LongSkipShowsSearchingWithProgressAndStopsOnEscape) {
    makeFile(3000);
    TestBrowse browse(file, 0);
    browse.visible = [](int id) { return id == 1 || id == 3000; };
    // The record buffer is handed to the base class's read calls as their output.
    void* record = const_cast<NumberedRecord*>(browse.record());
    // Positions the window on record 1 so that the next read starts the long skip from there.
    ASSERT_EQ(browse.firstRecord(browse.key(), record, 0), 0);
    bool searchingShown = false;
    int barCells = -1;
    browse.onFilter = [&](int id) {
        if (id != 1500) return;
        searchingShown = console.findText("Searching...");
        barCells = 0;
        for (int x = 28; x < 28 + 24; ++x) barCells += console.charAt(x, 13) == 0xDB;
    };
    EXPECT_EQ(browse.nextRecord(browse.key(), record, 0), 0);
    EXPECT_EQ(browse.record()->id, 3000);
    EXPECT_TRUE(searchingShown);
    EXPECT_GE(barCells, 9);
    EXPECT_LE(barCells, 13);
    EXPECT_FALSE(console.findText("Searching..."));

    // Escape waiting: the skip stops at once with 9 and the key is used up.
    browse.onFilter = nullptr;
    ASSERT_EQ(browse.firstRecord(browse.key(), record, 0), 0);
    console.pushKey(key::Escape);
    browse.filterCalls = 0;
    // With Escape already queued, the skip ends with status 9 after at most two filter checks, and
    // it consumes the key.
    EXPECT_EQ(browse.nextRecord(browse.key(), record, 0), 9);
    EXPECT_LE(browse.filterCalls, 2);
    EXPECT_EQ(console.pendingScript(), 0);
    EXPECT_FALSE(browse.isSearching());
}

// Physical order over 400 records: the bar row below the "Searching..." text stays blank halfway
// through the skip.
TEST_F(BrowseWindowTest, PhysicalOrderSkipShowsNoProgressBar) {
    makeFile(400);
    TestBrowse browse(file, -1);
    browse.visible = [](int id) { return id == 1 || id == 400; };
    void* record = const_cast<NumberedRecord*>(browse.record());
    ASSERT_EQ(browse.firstRecord(browse.key(), record, -1), 0);
    std::string below;
    browse.onFilter = [&](int id) {
        if (id == 200) below = console.text(28, 13, 24);
    };
    EXPECT_EQ(browse.nextRecord(browse.key(), record, -1), 0);
    EXPECT_EQ(browse.record()->id, 400);
    EXPECT_EQ(below, std::string(24, ' '));
}

// Index 1 is the name key. The high bound is padded with spaces to the 12-character name width.
// Inside the range, End shows 16..25 and Home starts the page at 10. Browsing in physical order
// switches the range off and starts at record 1.
TEST_F(BrowseWindowTest, KeyRangeLimitsThePageAndIsDroppedInPhysicalOrder) {
    makeFile(100);
    {
        TestBrowse browse(file, 1);
        browse.setRange("N0010", "N0025       ");
        typeKeys(console, {key::End});
        console.pushKey(key::Escape);
        browse.run(nullptr);
        EXPECT_EQ(browse.topId(), 16);
        EXPECT_EQ(browse.cursorId(), 25);
        typeKeys(console, {key::Home});
        console.pushKey(key::Escape);
        browse.run(nullptr);
        EXPECT_EQ(browse.topId(), 10);
    }
    {
        TestBrowse browse(file, -1);
        browse.setRange("N0010", "N0025       ");
        console.pushKey(key::Escape);
        browse.run(nullptr);
        EXPECT_FALSE(browse.rangeOn());
        EXPECT_EQ(browse.topId(), 1);
    }
}

// search points at one of BrowseWindow's key-value searches, so the four searches can share one
// loop.
struct SearchCase {
    const char* name;
    int (BrowseWindow::*search)(void*, void*, int);
    const char* key;
    int expectedId;
};

// When a search lands on record 2, the filtered first B, the expected result is 5 and not 3. The
// remaining Bs are passed over too. Searching downward from B ends on 4, the last B, which is
// visible.
TEST_F(BrowseWindowTest, SearchesByKeyValuePassFilteredDuplicates) {
    // Names: 1 A, 2-4 B, 5 C; record 2 (the first B) is filtered out.
    makeFile(5, [](int id) { return std::string(id == 1 ? "A" : id == 5 ? "C" : "B"); });
    TestBrowse browse(file, 1);
    browse.visible = [](int id) { return id != 2; };
    const SearchCase cases[] = {
        {"greater or equal B", &BrowseWindow::searchGreaterOrEqual, "B", 5},
        {"greater A", &BrowseWindow::searchGreater, "A", 5},
        {"less or equal B", &BrowseWindow::searchLessOrEqual, "B", 4},
        {"less C", &BrowseWindow::searchLess, "C", 4},
        {"greater or equal A", &BrowseWindow::searchGreaterOrEqual, "A", 1},
    };
    void* record = const_cast<NumberedRecord*>(browse.record());
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is zeroed and then blanked over 12 bytes, so "B" becomes "B" followed by 11
        // spaces, the padded form of the name key.
        std::memset(browse.key(), 0, 256);
        std::memset(browse.key(), ' ', 12);
        std::memcpy(browse.key(), c.key, std::strlen(c.key));
        EXPECT_EQ((browse.*c.search)(browse.key(), record, 1), 0);
        EXPECT_EQ(browse.record()->id, c.expectedId);
    }
}

}  // namespace
}  // namespace kvx::apptest
