// List boxes on the in-memory console: placement of the selection, the
// scrolling keys, type-ahead with its small window, Alt-Up/Alt-Down, marks of
// the multi-select list, mouse selection, double-click, the edge scroll and
// the two messages.
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "DialogTestSupport.h"
#include "tui/ListBox.h"

namespace kvx {
namespace {

// Items are stored in the given order, so a list index is the position in the argument list.
std::unique_ptr<EstringStore> makeItems(std::initializer_list<const char*> texts) {
    auto store = std::make_unique<EstringStore>();
    for (const char* t : texts) store->add(new Estring(t));
    return store;
}

// Produces "Item 00", "Item 01" and so on. Zero padding keeps the texts sortable and of equal
// width below 100 items.
std::unique_ptr<EstringStore> numberedItems(int n) {
    auto store = std::make_unique<EstringStore>();
    for (int i = 0; i < n; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "Item %02d", i);
        store->add(new Estring(text));
    }
    return store;
}

class ListBoxTest : public DialogFixture {
  protected:
    // A framed dialog at (5, 2), 50 x 16: client origin (6, 3), bottom frame
    // row 17, right frame column 54. The list sits at client (2, 1), 20 x 10.
    ListBox* addList(Dialog& d, ObjectList& items, int& selection, int enterResult = 0) {
        // addListBox returns a control index, and the control it names is cast back to reach the
        // list's top and row.
        int index = d.addListBox(2, 1, 1, 20, 10, items, selection, enterResult);
        return static_cast<ListBox*>(d.control(index));
    }
};

TEST_F(ListBoxTest, StartsWithTheSelectionOnTheLastRow) {
    auto items = numberedItems(100);
    int selection = 50;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    ListBox* list = addList(d, *items, selection);
    // The selection is put on the last visible row, so 50 in a ten-row box gives top 50 - 9 = 41.
    EXPECT_EQ(list->top, 41);
    EXPECT_EQ(list->row, 9);
    EXPECT_EQ(clientText(d, 2, 1, 20), "Item 41             ");
    EXPECT_EQ(clientText(d, 2, 10, 7), "Item 50");
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 10)), 0x3F);  // no focus yet
}

TEST_F(ListBoxTest, ScrollingKeys) {
    struct Case {
        int start;
        std::vector<int> keys;
        int top;
        int row;
    } cases[] = {
        {0,
         {key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
          key::Down, key::Down},
         1,
         9},                       // Down on the last visible row scrolls by one
        {99, {key::Down}, 90, 9},  // Down on the last item does nothing
        {50, {key::Up}, 41, 8},
        {50,
         {key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up, key::Up},
         40,
         0},  // Up on the first visible row scrolls by one
        {0, {key::Up}, 0, 0},
        {0, {key::PgDn}, 10, 0},
        {95, {key::PgDn}, 96, 3},  // near the end: onto the last item
        {99, {key::PgDn}, 90, 9},
        {14, {key::PgUp}, 0, 0},  // from top 5: to the first item
        {50, {key::PgUp}, 31, 9},
        {50, {key::Home}, 0, 0},
        {50, {key::End}, 90, 9},
        {3, {key::End, key::Home}, 0, 0},
    };
    // Each case gets a fresh dialog. The selection always equals top + row. From 95 the box starts
    // at top 86, row 9; PgDn moves top by ten to 96 and clamps the selection to item 99, leaving
    // row 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.start << " first key " << c.keys[0]);
        auto items = numberedItems(100);
        int selection = c.start;
        Dialog d(5, 2, 50, 16, 0x70, 0);
        ListBox* list = addList(d, *items, selection);
        typeKeys(console_, c.keys);
        console_.pushKey(key::Escape);
        EXPECT_EQ(d.run(), key::Escape);
        EXPECT_EQ(list->top, c.top);
        EXPECT_EQ(list->row, c.row);
        EXPECT_EQ(selection, c.top + c.row);
    }
}

TEST_F(ListBoxTest, CurrentRowColoursFollowTheFocus) {
    auto items = numberedItems(20);
    int selection = 2;
    Estring text;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    d.addStringField(25, 1, 1, text, 10, 0, -1);
    // The list has focus first, so Down moves the highlighted row to item 3, client row 4.
    typeKeys(console_, {key::Down, key::Escape});
    d.run();
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 1 + 3)), 0x0F);
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 1 + 2)), 0x3F);
    // Tab moves the focus to the string field, and the current row takes the unfocused colour
    // again.
    typeKeys(console_, {key::Tab, key::Escape});
    d.run();
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 1 + 3)), 0x3F);
}

TEST_F(ListBoxTest, TypeAheadFindsByPrefixAndShowsItsWindow) {
    auto items = makeItems({"Alpha", "  Cobalt", "beta", "Copper", "cold", "Delta"});
    int selection = 5;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    d.addExitKey('z');
    typeKeys(console_, {'C'});
    int stage = 0;
    // The idle handler runs each time the script runs dry, letting the test check between keys.
    // From "Delta" a 'C' wraps to index 1, because leading spaces are skipped when matching. 'z'
    // matches nothing and falls through as the dialog's exit key.
    console_.setIdleHandler([&](MemoryConsole& c) {
        if (stage == 0) {
            EXPECT_EQ(selection, 1);  // wrapped past the end to "  Cobalt"
            typeKeys(c, {'o', 'p'});
        } else if (stage == 1) {
            EXPECT_EQ(selection, 3);  // "Cop": Copper
            c.pushKey('z');           // matches nothing: goes on to the dialog
        }
        ++stage;
    });
    EXPECT_EQ(d.run(), 'z');
    EXPECT_EQ(stage, 2);
    // The box on the bottom frame line still shows what was typed.
    EXPECT_EQ(console_.text(54 - 5, 17, 5), " Cop ");
    EXPECT_EQ(console_.attrAt(50, 17), 0x0F);
    // Any other key closes it and puts back the frame.
    typeKeys(console_, {key::Down, key::Escape});
    d.run();
    EXPECT_EQ(console_.text(49, 17, 5), "\xCD\xCD\xCD\xCD\xCD");
    EXPECT_EQ(selection, 4);
}

TEST_F(ListBoxTest, TypeAheadIgnoresLetterCaseAndKeepsSearchingFromTheCurrentItem) {
    auto items = makeItems({"cold", "Cobalt", "COPPER"});
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    // From "cold", "c" and "co" keep matching the current item. Only "coP" moves on, to "COPPER",
    // since case is ignored.
    typeKeys(console_, {'c', 'o', 'P', key::Escape});
    d.run();
    EXPECT_EQ(selection, 2);
}

TEST_F(ListBoxTest, AltUpAndAltDownWrapAroundWithAnEmptyTypeAhead) {
    struct Case {
        int start;
        int keyNumber;
        int expected;
    } cases[] = {
        {4, key::AltDown, 0}, {0, key::AltUp, 4}, {2, key::AltDown, 3}, {2, key::AltUp, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " key " << c.keyNumber);
        auto items = makeItems({"a", "b", "c", "d", "e"});
        int selection = c.start;
        Dialog d(5, 2, 50, 16, 0x70, 0);
        addList(d, *items, selection);
        typeKeys(console_, {c.keyNumber, key::Escape});
        d.run();
        EXPECT_EQ(selection, c.expected);
    }
}

TEST_F(ListBoxTest, AltDownAfterTypingFindsTheNextMatch) {
    auto items = makeItems({"Cat", "Dog", "Cow", "Eel", "Cod"});
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    // 'c' keeps "Cat". Each Alt-Down jumps to the next item starting with c, wrapping after "Cod".
    typeKeys(console_, {'c', key::AltDown, key::AltDown, key::AltDown, key::Escape});
    d.run();
    EXPECT_EQ(selection, 0);  // Cat -> Cow -> Cod -> Cat
    // In the second run 'c' again stays on "Cat", and Alt-Up wraps backwards to "Cod".
    typeKeys(console_, {'c', key::AltUp, key::Escape});
    d.run();
    EXPECT_EQ(selection, 4);
}

TEST_F(ListBoxTest, MultiSelectMarks) {
    auto items = makeItems({"one", "two", "three", "four"});
    unsigned char marks[4] = {};
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    // One mark byte per item. Space toggles the current item, and a marked item shows '*' in
    // client column 1 beside its text.
    d.addMultiSelectListBox(2, 1, 1, 20, 10, *items, marks, selection, 0);
    typeKeys(console_, {key::Space, key::Down, key::Down, key::Space, key::Escape});
    d.run();
    EXPECT_EQ((std::vector<int>{marks[0], marks[1], marks[2], marks[3]}),
              (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(clientText(d, 1, 1, 4), "*one");
    EXPECT_EQ(clientText(d, 1, 2, 4), " two");
    EXPECT_EQ(clientText(d, 1, 3, 4), "*thr");

    typeKeys(console_, {1030 /* Alt-A */, key::Escape});
    d.run();
    EXPECT_EQ((std::vector<int>{marks[0], marks[1], marks[2], marks[3]}),
              (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(clientText(d, 1, 4, 1), "*");
    EXPECT_EQ(clientText(d, 1, 5, 1), " ");  // no item, no mark

    typeKeys(console_, {1049 /* Alt-N */, key::Space, key::Escape});
    // Alt-N clears every mark. The Space then marks only the current item, still index 2 from the
    // first run.
    d.run();
    EXPECT_EQ((std::vector<int>{marks[0], marks[1], marks[2], marks[3]}),
              (std::vector<int>{0, 0, 1, 0}));
}

TEST_F(ListBoxTest, ClickSelectsAndDoubleClickChooses) {
    struct Case {
        int enterResult;
        int expected;
    } cases[] = {{0, 13}, {1018, 1018}};
    // A single click selects the row. The 1000 ms delay keeps the next click from pairing with it,
    // and two quick clicks on one row choose it. With enterResult 0 the run returns 13; otherwise
    // it returns enterResult. clearScript drops anything left unread before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "enterResult " << c.enterResult);
        auto items = numberedItems(30);
        int selection = 0;
        Dialog d(5, 2, 50, 16, 0x70, 0);
        addList(d, *items, selection, c.enterResult);
        clickAt(d, 4, 1 + 3);
        console_.pushKey(key::Escape);
        EXPECT_EQ(d.run(), key::Escape);
        EXPECT_EQ(selection, 3);

        console_.pushDelay(1000);  // not a double-click with the click before
        clickAt(d, 4, 1 + 5);
        clickAt(d, 4, 1 + 5);
        EXPECT_EQ(d.run(), c.expected);
        EXPECT_EQ(selection, 5);
        console_.clearScript();
    }
}

TEST_F(ListBoxTest, EnterUsesTheDialogDefault) {
    auto items = numberedItems(5);
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    d.addButton(2, 12, 1, 1068, "Done");
    // With no enterResult on the list, Enter ends the run with the button's 1068.
    typeKeys(console_, {key::Down, key::Enter});
    EXPECT_EQ(d.run(), 1068);
    EXPECT_EQ(selection, 1);
}

TEST_F(ListBoxTest, ClickBelowTheLastItemOfAShortListSelectsTheLastItem) {
    auto items = numberedItems(3);
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    addList(d, *items, selection);
    // Client row 8 is list row 7, past the third item, so the last item, 2, is chosen.
    clickAt(d, 4, 1 + 7);
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_EQ(selection, 2);
}

TEST_F(ListBoxTest, HoldingTheButtonBelowTheListScrollsUntilTheMouseMoves) {
    auto items = numberedItems(100);
    int selection = 0;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    ListBox* list = addList(d, *items, selection);
    // Holding the button on the row below the list keeps scrolling while the delay passes. It ends
    // with item 14 on the last row, top 5.
    console_.leftPress(sx(d, 4), sy(d, 1 + 10));  // the row just below the list
    console_.pushDelay(45);                       // about four steps of 10 ms
    console_.leftRelease(sx(d, 4), sy(d, 1 + 10));
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_EQ(list->row, 9);
    EXPECT_EQ(list->top, 5);
    EXPECT_EQ(selection, 14);

    // Above the list it scrolls back up and stops at the first item.
    console_.leftPress(sx(d, 4), sy(d, 0));
    console_.pushDelay(200);
    console_.leftRelease(sx(d, 4), sy(d, 0));
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(list->top, 0);
}

TEST_F(ListBoxTest, SetCountAndQueryCursorMessages) {
    auto items = numberedItems(5);
    int selection = 3;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    ListBox* list = addList(d, *items, selection);
    int index = list->index;

    InputEvent query;
    query.kind = EV_QUERY_CURSOR;
    // Answers the selection's row in the box, not its index: 3 here, but 9 later when item 19 sits
    // on the last row.
    EXPECT_EQ(d.sendEvent(index, query), 3);

    for (int i = 0; i < 15; ++i) items->add(new Estring("More"));
    InputEvent setCount;
    setCount.kind = EV_SET_COUNT;
    setCount.key = 20;
    // The list only learns of the five added items when told; key carries the new count of 20.
    d.sendEvent(index, setCount);
    typeKeys(console_, {key::End, key::Escape});
    d.run();
    EXPECT_EQ(selection, 19);
    EXPECT_EQ(d.sendEvent(index, query), 9);

    // Shrinking pulls the selection back to the last item.
    items->at(19);
    // Removes 18 of the 20 items, leaving two. Setting the count to 2 then pulls selection 19 back
    // to 1 and blanks the now-empty third row.
    for (int i = 0; i < 18; ++i) {
        items->last();
        items->deleteCurrent();
    }
    setCount.key = 2;
    d.sendEvent(index, setCount);
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(clientText(d, 2, 1 + 2, 20), std::string(20, ' '));
}

TEST_F(ListBoxTest, StringListAndEmptyList) {
    static const char* const names[] = {"north", "south", "east", "west"};
    int selection = 9;
    Dialog d(5, 2, 50, 16, 0x70, 0);
    int index = d.addStringListBox(2, 1, 1, 6, 3, names, 4, selection, 0);
    // The out-of-range 9 is clamped to the last index, 3, when the box is added. 's' from "west"
    // then wraps to "south".
    EXPECT_EQ(selection, 3);
    typeKeys(console_, {'s', key::Escape});
    d.run();
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(clientText(d, 2, 1, 6), "south ");
    (void)index;

    EstringStore empty;
    int none = 0;
    Dialog e(5, 2, 50, 16, 0x70, 0);
    e.addListBox(2, 1, 1, 20, 5, empty, none, 0);
    // On an empty list the moving keys and the typed letter change nothing, and Enter ends the run
    // with 13.
    typeKeys(console_, {key::Down, key::End, key::AltDown, 'x', key::Enter});
    EXPECT_EQ(e.run(), 13);
    EXPECT_LE(none, 0);
}

}  // namespace
}  // namespace kvx
