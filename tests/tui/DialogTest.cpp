// The dialog loop and the simple controls on the in-memory console: results
// of keys, buttons and the mouse, focus movement between and within groups,
// radio groups, hot keys, the default button, check boxes, the progress bar.
#include <initializer_list>
#include <vector>

#include "DialogTestSupport.h"
#include "tui/Buttons.h"
#include "tui/StaticControls.h"

namespace kvx {
namespace {

using DialogTest = DialogFixture;

// Dialog coordinates are the outer corner and size; the fixture's console starts from its own
// blank screen.
TEST_F(DialogTest, EnterAndEscapeEndTheDialogAndTheFieldKeepsWhatWasTyped) {
    Estring text;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, text, 20, 0, -1);
    d.addButton(2, 3, 1, key::Enter, "OK");
    // The newline arrives as Enter, which ends the run with the OK button's code.
    console_.pushText("abc\n");
    EXPECT_EQ(d.run(), key::Enter);
    EXPECT_EQ(text, "abc");
    // The second run keeps the earlier text and appends to it; Escape still leaves the typed text
    // in the variable.
    console_.pushText("x");
    console_.pushKey(key::Escape);
    EXPECT_EQ(d.run(), key::Escape);
    EXPECT_EQ(text, "abcx");
}

// With no field focused, a letter matching a button code ends the dialog in either case: 'Y' gives
// 121 just as 'y' does. A focused field takes letters but not F10.
TEST_F(DialogTest, ButtonCodesAreAcceleratorsUnlessAFieldTakesTheKey) {
    struct Case {
        bool fieldFirst;
        std::vector<int> keys;
        int result;
        const char* text;
    } cases[] = {
        {false, {'y'}, 121, ""},
        {false, {'Y'}, 121, ""},
        {false, {'n'}, 110, ""},
        {true, {'y', key::Escape}, 27, "y"},
        {true, {'a', key::F10}, 1068, "a"},  // the field leaves F10 to the dialog
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "first key " << c.keys[0] << " field " << c.fieldFirst);
        Estring text;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        // Only in the field cases does the field come first and take the initial focus.
        if (c.fieldFirst) d.addStringField(2, 1, 1, text, 20, 0, -1);
        d.addButton(2, 3, 1, 121, "Yes");
        d.addButton(10, 3, 0, 110, "No");
        d.addButton(20, 3, 0, 1068, "Done");
        typeKeys(console_, c.keys);
        EXPECT_EQ(d.run(), c.result);
        EXPECT_EQ(text, c.text);
    }
}

// Three groups: the field, the check box, and the row of three buttons; the text at index 2 is
// never focused.
TEST_F(DialogTest, TabMovesBetweenGroupsAndArrowsWithinARow) {
    struct Case {
        std::vector<int> keys;
        int focus;
    } cases[] = {
        {{key::Tab}, 1},
        {{key::Tab, key::Tab}, 2},
        {{key::Tab, key::Tab, key::Tab}, 0},  // wraps to the first group
        {{key::ShiftTab}, 2},                 // wraps to the last group, its first button
        {{key::Tab, key::Tab, key::Right}, 3},
        {{key::Tab, key::Tab, key::Right, key::Right, key::Right}, 2},  // wraps in the row
        {{key::Tab, key::Tab, key::Left}, 4},
        {{key::Tab, key::Tab, key::Down}, 3},
        {{key::Tab, key::Tab, key::Right, key::Tab, key::ShiftTab}, 2},  // tabToFirst
        {{key::Tab, key::Up}, 1},  // a group of one keeps the focus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "case with " << c.keys.size() << " keys, focus " << c.focus);
        Estring text;
        bool flag = false;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addStringField(2, 1, 1, text, 20, 0, -1);
        d.addCheckBox(2, 2, 1, flag, "Flag", true);
        d.addText(2, 4, "Not focusable", 0);
        d.addButton(2, 5, 1, 13, "OK");
        d.addButton(10, 5, 0, 27, "Cancel");
        d.addButton(22, 5, 0, 1059, "Help");
        // Indexes: field 0, box 1, text 2 (joins the box's group), buttons 3-5.
        typeKeys(console_, c.keys);
        // Escape is queued after the case keys so run returns and the final focus can be read.
        console_.pushKey(key::Escape);
        EXPECT_EQ(d.run(), key::Escape);
        // Case focus counts only focusable controls, so values from 2 upward skip the text at
        // index 2: 2 maps to OK (3) and 4 maps to Help (5).
        int expected = c.focus >= 2 ? c.focus + 1 : c.focus;
        EXPECT_EQ(d.focus(), expected);
    }
}

TEST_F(DialogTest, TabIntoARadioGroupLandsOnTheButtonThatIsOnOrOnTheFirst) {
    struct Case {
        int groupFlags;
        int focus;
        int choice;
    } cases[] = {
        {2, 2, 1},  // lands on B, which is on
        {1, 1, 0},  // lands on A, which thereby switches on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "groupFlags " << c.groupFlags);
        Estring text;
        // choice starts at 1, so B is on before the dialog runs.
        int choice = 1;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addStringField(2, 1, 1, text, 20, 0, -1);
        // Only the first radio button carries the case's flags; the rest pass 0.
        d.addRadioButton(2, 3, c.groupFlags, choice, 0, "A");
        d.addRadioButton(2, 4, 0, choice, 1, "B");
        d.addRadioButton(2, 5, 0, choice, 2, "C");
        typeKeys(console_, {key::Tab, key::Escape});
        d.run();
        EXPECT_EQ(d.focus(), c.focus);
        EXPECT_EQ(choice, c.choice);
        // The mark follows the variable on the screen.
        for (int i = 0; i < 3; ++i) {
            // The chosen button shows the mark inside its parentheses, and the others show "( )".
            EXPECT_EQ(clientText(d, 2, 3 + i, 3), i == c.choice ? "(\x07)" : "( )")
                << "button " << i;
        }
    }
}

TEST_F(DialogTest, ArrowsSwitchRadioButtonsAndHotLettersActivateThem) {
    static const char letters[] = "abg";
    int choice = 0;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    // One hot letter per radio button, in the order the controls are added.
    d.setHotKeys(letters, 3);
    d.addRadioButton(2, 1, 2, choice, 0, "Alpha");
    d.addRadioButton(2, 2, 0, choice, 1, "Beta");
    d.addRadioButton(2, 3, 0, choice, 2, "Gamma");
    int ok = d.addButton(2, 5, 1, 13, "OK");
    // Focus starts on OK so the hot key, not the current focus, must select Gamma.
    d.setFocus(ok);
    // The hot letter of each label is highlighted (black on grey becomes blue).
    EXPECT_EQ(console_.attrAt(sx(d, 6), sy(d, 3)), 0x71);  // the G of Gamma
    EXPECT_EQ(console_.attrAt(sx(d, 7), sy(d, 3)), 0x70);

    typeKeys(console_, {1034 /* Alt-G */, key::Escape});
    d.run();
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(d.focus(), 2);

    // Up from Gamma moves to Beta and switches it on.
    typeKeys(console_, {key::Up, key::Escape});
    d.run();
    EXPECT_EQ(choice, 1);

    // Tab leaves the radio group for OK; with no field to take it, a plain 'a' acts as Alpha's hot
    // letter.
    typeKeys(console_, {key::Tab, 'a', key::Escape});  // plain letter from the button row
    d.run();
    EXPECT_EQ(choice, 0);
}

TEST_F(DialogTest, DefaultButtonShowsItsBracketsAndAnswersEnterAndRightClick) {
    Estring text;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    int field = d.addStringField(2, 1, 1, text, 20, 0, -1);
    d.addButton(2, 3, 1, 121, "Yes");
    int no = d.addButton(12, 3, 0, 110, "No");
    // Yes is the default; without the focus its brackets are highlighted.
    EXPECT_EQ(console_.text(sx(d, 2), sy(d, 3), 7), "[ Yes ]");
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 3)), 0x71);
    EXPECT_EQ(console_.attrAt(sx(d, 8), sy(d, 3)), 0x71);
    EXPECT_EQ(console_.attrAt(sx(d, 12), sy(d, 3)), 0x70);

    console_.pushKey(key::Enter);
    EXPECT_EQ(d.run(), 121);

    // Passing a control that is not a button is ignored, and Yes stays the default.
    d.setDefaultButton(field);  // not a button: nothing changes
    console_.pushKey(key::Enter);
    EXPECT_EQ(d.run(), 121);

    d.setDefaultButton(no);
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 3)), 0x70);
    EXPECT_EQ(console_.attrAt(sx(d, 12), sy(d, 3)), 0x71);
    // A right click anywhere, even at screen corner (0, 0), answers with the default button's
    // code.
    console_.rightPress(0, 0);
    console_.rightRelease(0, 0);
    EXPECT_EQ(d.run(), 110);
}

TEST_F(DialogTest, RightClickWithoutButtonsGivesEnter) {
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addText(1, 1, "Nothing to press", 0);
    console_.rightPress(sx(d, 3), sy(d, 3));
    console_.rightRelease(sx(d, 3), sy(d, 3));
    // Without any buttons, a right click ends the run as Enter would.
    EXPECT_EQ(d.run(), key::Enter);
}

TEST_F(DialogTest, ClickingBesideAFramedDialogCancelsIt) {
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addButton(2, 3, 1, 13, "OK");
    // Screen cell (2, 2) lies outside the frame.
    console_.leftClick(2, 2);
    EXPECT_EQ(d.run(), key::Escape);

    // Press beside, release inside: nothing; then Enter.
    console_.leftPress(2, 2);
    // Press and release must both fall beside the dialog to cancel it.
    console_.leftRelease(sx(d, 20), sy(d, 6));
    console_.pushKey(key::Enter);
    EXPECT_EQ(d.run(), 13);

    // Clicking the button ends it with the button's code.
    clickAt(d, 3, 3);
    EXPECT_EQ(d.run(), 13);
}

TEST_F(DialogTest, ClicksOnTheFrameDoNotCancelButTheCellBesideItDoes) {
    // The dialog covers columns 10-49 and rows 5-16, frame included.
    struct Case {
        int col, row;
        int result;
    } cases[] = {
        {20, 5, 13}, {10, 10, 13}, {49, 10, 13}, {20, 16, 13},  // on the frame
        {9, 10, 27}, {50, 10, 27}, {20, 4, 27},  {20, 17, 27},  // just beside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "click at " << c.col << "," << c.row);
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addButton(2, 3, 1, 13, "OK");
        console_.pushDelay(1000);
        console_.leftClick(c.col, c.row);
        console_.pushKey(key::Enter);
        EXPECT_EQ(d.run(), c.result);
        // Drops whatever the run left unread, such as the Enter after a cancelling click, so the
        // next case starts clean.
        console_.clearScript();
    }
}

TEST_F(DialogTest, ADialogWithoutFrameIgnoresClicksBesideIt) {
    // The last constructor argument −1 gives a dialog without a frame.
    Dialog d(10, 5, 40, 12, 0x70, -1);
    d.addButton(2, 3, 1, 13, "OK");
    console_.leftClick(2, 2);
    console_.pushKey(key::Escape);
    EXPECT_EQ(d.run(), key::Escape);
    // The click beside the dialog was read and ignored, not left queued.
    EXPECT_EQ(console_.pendingScript(), 0);
}

TEST_F(DialogTest, CheckBoxKeysAndClicksOnBoxAndLabel) {
    struct Case {
        bool start;
        std::vector<int> keys;
        bool expected;
    } cases[] = {
        {false, {key::Space}, true},
        {true, {key::Space}, false},
        {false, {key::Insert, key::Insert}, true},
        {true, {key::Delete}, false},
        {false, {key::Space, key::Space}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " first key " << c.keys[0]);
        bool value = c.start;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addCheckBox(10, 1, 1, value, "Save", false);
        typeKeys(console_, c.keys);
        console_.pushKey(key::Escape);
        d.run();
        EXPECT_EQ(value, c.expected);
        // With the label on the left, "Save" fills client columns 4-7 and the box starts at the
        // control's column 10.
        EXPECT_EQ(clientText(d, 4, 1, 9), c.expected ? "Save  [X]" : "Save  [ ]");
    }

    // Label on the left: a click on it toggles; so does one on the box.
    bool value = false;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addCheckBox(10, 1, 1, value, "Save", false);
    EXPECT_EQ(console_.attrAt(sx(d, 5), sy(d, 1)), 0x71);  // label colour
    // Column 5 lies on the label; 11 is the middle of the box "[ ]" in columns 10-12.
    clickAt(d, 5, 1);
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_TRUE(value);
    clickAt(d, 11, 1);
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_FALSE(value);
    // Column 14 is past the box, so the click toggles nothing.
    clickAt(d, 14, 1);  // beyond the box: nothing
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_FALSE(value);
}

TEST_F(DialogTest, CheckBoxHotLetterTogglesIt) {
    // Hot letters are assigned in control order: 's' for the check box, then a space for the
    // button.
    static const char letters[] = "s ";
    bool value = false;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.setHotKeys(letters, 2);
    d.addCheckBox(2, 1, 1, value, "Save", true);
    d.addButton(2, 3, 1, 13, "OK");
    d.setFocus(1);
    // Alt-S both moves the focus from the button to the check box and toggles it.
    typeKeys(console_, {1031 /* Alt-S */, key::Escape});
    d.run();
    EXPECT_TRUE(value);
    EXPECT_EQ(d.focus(), 0);
}

// Filled cells are width × fraction, truncated and held within 0..width: 0.99 × 20 = 19.8 gives
// 19, and 1.5 is held at 20.
TEST_F(DialogTest, ProgressBarFillsWidthTimesFraction) {
    struct Case {
        float fraction;
        int full;
    } cases[] = {{0.5f, 10}, {1.5f, 20}, {0.0f, 0}, {-1.0f, 0}, {0.99f, 19}};
    float fraction = 0.25f;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    int bar = d.addProgress(2, 2, 20, fraction);
    // The initial 0.25 fills 5 of the 20 cells.
    EXPECT_EQ(clientText(d, 2, 2, 20), std::string(5, '\xDB') + std::string(15, '\xB0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fraction " << c.fraction);
        fraction = c.fraction;
        // The bar keeps a reference to fraction, so a redraw picks up the new value.
        d.redraw(bar);
        EXPECT_EQ(clientText(d, 2, 2, 20),
                  std::string(c.full, '\xDB') + std::string(20 - c.full, '\xB0'));
        EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 2)), 0x70);
    }
}

TEST_F(DialogTest, HeadingsGoIntoTheFrameLines) {
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addHeading("Title", 1);
    d.addHeading("Left", 3);
    d.addHeading("Right", 2);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(console_.findText(" Title ", &x, &y));
    EXPECT_EQ(y, 5);
    // Client columns run 11-48, 38 wide; " Title " is 7 wide, so it starts at 11 + 15 = 26.
    EXPECT_EQ(x, 11 + (38 - 7) / 2);
    EXPECT_EQ(console_.attrAt(x, y), 0x71);
    ASSERT_TRUE(console_.findText(" Left ", &x, &y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 16);
    ASSERT_TRUE(console_.findText(" Right ", &x, &y));
    // " Right " spans columns 42-48, ending at the last client column.
    EXPECT_EQ(x + 7, 49);  // ends at the last client column
}

TEST_F(DialogTest, ExitKeysEndTheDialogWithTheirKey) {
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addButton(2, 3, 1, 13, "OK");
    d.addExitKey(key::F1);
    d.addExitKey('+');
    console_.pushKey(key::F1);
    EXPECT_EQ(d.run(), key::F1);
    console_.pushKey('+');
    EXPECT_EQ(d.run(), '+');
}

// The dialog's destructor must put back the screen it covered and hide the cursor; the 'x' has no
// control to go to.
TEST_F(DialogTest, AnEmptyDialogEndsOnEscapeAndRestoresTheScreen) {
    std::vector<unsigned char> before = console_.snapshot();
    {
        Dialog d(-1, -2, 30, 8, 0x70, 0);
        typeKeys(console_, {'x', key::Escape});
        EXPECT_EQ(d.run(), key::Escape);
    }
    EXPECT_EQ(console_.snapshot(), before);
    EXPECT_FALSE(console_.cursorVisible());
}

TEST_F(DialogTest, AFullDialogRefusesMoreControls) {
    Dialog d(10, 5, 40, 12, 0x70, 0);
    // Exit keys take control slots, so kMaxControls of them fill the dialog; each call returns the
    // new index.
    for (int i = 0; i < Dialog::kMaxControls; ++i) ASSERT_EQ(d.addExitKey(2000 + i), i);
    EXPECT_EQ(d.addButton(2, 3, 1, 13, "OK"), -1);
    EXPECT_EQ(d.controlCount(), Dialog::kMaxControls);
    EXPECT_EQ(d.control(-1), nullptr);
    // The refused button claimed no slot, so it never became the default.
    EXPECT_EQ(d.defaultResult(), 0);  // the refused button is not the default
    // Exit keys already added still end the run after the dialog is full.
    console_.pushKey(2099);
    EXPECT_EQ(d.run(), 2099);
}

TEST_F(DialogTest, FocusChangeCanBeRedirectedOrRefused) {
    struct SkippingDialog : Dialog {
        SkippingDialog() : Dialog(10, 5, 40, 12, 0x70, 0) {}
        // The override can change the target through to, or refuse the change by returning false.
        bool allowFocusChange(int, int& to) override {
            if (to == 1) to = 2;  // never lands on the second field
            return to != 3;       // and never on the fourth
        }
    };
    Estring a, b, c, e;
    SkippingDialog d;
    d.addStringField(2, 1, 1, a, 10, 0, -1);
    d.addStringField(2, 2, 1, b, 10, 0, -1);
    d.addStringField(2, 3, 1, c, 10, 0, -1);
    d.addStringField(2, 4, 1, e, 10, 0, -1);
    // The first Tab is redirected from field 1 to field 2; the second Tab, to field 3, is refused.
    // Both letters therefore land in c, and b is never edited.
    typeKeys(console_, {key::Tab, 'x', key::Tab, 'y', key::Escape});
    d.run();
    EXPECT_EQ(d.focus(), 2);
    EXPECT_EQ(c, "xy");
    EXPECT_EQ(b, "");
}

}  // namespace
}  // namespace kvx
