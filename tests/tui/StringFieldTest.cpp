// The line editor fields on the in-memory console: every key of the editor,
// Shift selection, the clipboard keys and paste limits, replace-on-type,
// literal-next, scrolling, the mouse, password and integer fields, and the
// input history with its drop-down.
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "tui/IntegerField.h"

namespace kvx {
namespace {

// Control codes typed into the editor; some tests type the same values as bare numbers 3, 22 and
// 24.
constexpr int CtrlC = 3;
constexpr int CtrlQ = 17;
constexpr int CtrlV = 22;
constexpr int CtrlX = 24;

// A console that also takes desktop clipboard texts, as a terminal does.
class ClipboardConsole : public MemoryConsole, public DesktopClipboard {
  public:
    // Keeps each text handed to the desktop clipboard in order, taking exactly length bytes.
    void setDesktopClipboard(const char* text, int length) override {
        desktop.emplace_back(text, static_cast<size_t>(length));
    }
    std::vector<std::string> desktop;
};

class StringFieldTest : public DialogFixture {
  protected:
    // The field's text and cursor offset, read after the dialog ends.
    struct Outcome {
        std::string text;
        int cursor;
    };

    // Edits initial in a field (width 20) with keys, then Enter ends the dialog.
    Outcome edit(const char* initial, int options, int maxLength, const std::vector<int>& keys) {
        Estring text = initial;
        // The field is the dialog's only control, 20 wide with no history list (-1). The Enter
        // pushed after the keys must be what ends the run, so no scripted key may close the dialog
        // first.
        Dialog d(10, 5, 40, 12, 0x70, 0);
        int index = d.addStringField(2, 1, 1, text, 20, maxLength, options, -1);
        typeKeys(console_, keys);
        console_.pushKey(key::Enter);
        EXPECT_EQ(d.run(), key::Enter);
        // The cast relies on addStringField having put a StringField at that index.
        return {text.c_str(), static_cast<StringField*>(d.control(index))->cursor};
    }
};

TEST_F(StringFieldTest, EditingKeys) {
    // With kInsertAtOnce typing inserts at the cursor; without it, the first character typed
    // replaces the whole text unless another key was taken before it.
    const int R = kInsertAtOnce;
    using namespace key;
    struct Case {
        const char* initial;
        int options;
        int maxLength;
        std::vector<int> keys;
        const char* text;
        int cursor;
    } cases[] = {
        {"1234", 0, 4096, {'7'}, "7", 1},  // replace-on-type
        {"1234", 0, 4096, {End, '7'}, "12347", 5},
        {"1234", 0, 4096, {Right, '7', '8'}, "178234", 3},  // any key taken disarms it
        {"abc", R, 4096, {'x'}, "xabc", 1},
        {"abc", R, 4096, {End, Home, 'x'}, "xabc", 1},
        {"abc", R, 4096, {Right, Right, Left, 'x'}, "axbc", 2},
        {"abc", R, 4096, {End, Right, Right}, "abc", 3},
        {"abc", R, 4096, {Left}, "abc", 0},
        {"abc", R, 4096, {End, Backspace}, "ab", 2},
        {"abc", R, 4096, {Backspace}, "abc", 0},
        {"abc", R, 4096, {Delete}, "bc", 0},
        {"abc", R, 4096, {End, Delete}, "abc", 3},
        {"abc def", R, 4096, {End, CtrlLeft}, "abc def", 4},
        {"abc def", R, 4096, {End, CtrlLeft, CtrlLeft}, "abc def", 0},
        {"abc def", R, 4096, {CtrlRight}, "abc def", 3},
        {"abc def", R, 4096, {CtrlRight, CtrlRight}, "abc def", 7},
        {"a1_b2 c", R, 4096, {End, CtrlLeft, CtrlLeft}, "a1_b2 c", 3},  // '_' separates
        {"  abc", R, 4096, {CtrlLeft}, "  abc", 0},
        {"abc def", R, 4096, {End, CtrlBackspace}, "abc ", 4},
        {"abc def", R, 4096, {CtrlDelete}, " def", 0},
        {"abc", R, 4096, {CtrlQ, Tab}, "\tabc", 1},
        {"abc",
         R,
         4096,
         {CtrlQ, CtrlQ},
         "\x11"
         "abc",
         1},
        {"abc", R, 4096, {CtrlQ, 'z', 2}, "zabc", 1},  // literal-next lasts one key
        {"abc", R, 4096, {CtrlQ, F2, 1}, "abc", 0},    // a key not taken clears it too
        {"abcde", R, 5, {End, 'x'}, "abcde", 5},       // a full field drops the key
        {"abcde", 0, 5, {'x'}, "x", 1},
        {"", 0, 4096, {0xE9}, "\xE9", 1},  // bytes above 127 are characters
        {"abc", R, 4096, {F2, Up, Down, 1045 /* Alt-X */}, "abc", 0},  // not taken
    };
    // Worked: CtrlLeft from the end of "abc def" stops at 4 and then 0; CtrlRight from 0 stops at
    // 3 and then 7. After CtrlQ 'z' and CtrlQ F2, the trailing control key is not inserted, which
    // shows that literal-next is off again.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text '" << c.initial << "' options " << c.options
                                          << " keys " << ::testing::PrintToString(c.keys));
        Outcome got = edit(c.initial, c.options, c.maxLength, c.keys);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.cursor, c.cursor);
    }
}

TEST_F(StringFieldTest, ShiftSelectionAndTheClipboardKeys) {
    using namespace key;
    // Each case edits "hello" from cursor 0 with kInsertAtOnce.
    struct Case {
        std::vector<int> keys;
        const char* text;
        const char* clipboard;
    } cases[] = {
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, CtrlX}, "he", "llo"},
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, ShiftDelete}, "he", "llo"},
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, CtrlC}, "hello", "llo"},
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, CtrlInsert}, "hello", "llo"},
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, Delete}, "he", ""},
        {{End, ShiftLeft, ShiftLeft, ShiftLeft, 'X'}, "heX", ""},
        {{ShiftEnd, CtrlX}, "", "hello"},
        {{Right, ShiftRight, ShiftRight, ShiftLeft, CtrlX}, "hllo", "e"},
        {{End, ShiftLeft, ShiftLeft, ShiftRight, ShiftRight, ShiftRight, CtrlX}, "hello", ""},
        {{ShiftCtrlRight, CtrlX}, "", "hello"},
        {{End, ShiftCtrlLeft, CtrlC}, "hello", "hello"},
        {{End, ShiftHome, CtrlC, Home, CtrlV}, "hellohello", "hello"},
        {{End, ShiftLeft, Left, CtrlX}, "hello", ""},  // an unshifted key ends the selection
    };
    // End and three ShiftLeft select "llo". The cut keys move it to the clipboard and the copy
    // keys leave the text; plain Delete and typing remove it without touching the clipboard.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        // Both the program clipboard and the field's last-copied text are emptied first, so an
        // empty expectation shows that nothing was put there.
        clearClipboardText();
        fieldClipboard() = "";
        Outcome got = edit("hello", kInsertAtOnce, 4096, c.keys);
        EXPECT_EQ(got.text, c.text);
        Estring clip;
        getClipboardText(clip);
        EXPECT_EQ(std::string(clip.c_str()), c.clipboard);
    }
}

TEST_F(StringFieldTest, CtrlCKeepsTheSelectionVisibleUntilACursorKey) {
    Estring text = "hello";
    Dialog d(10, 5, 40, 12, 0x70, 0);
    auto* field = static_cast<StringField*>(
        d.control(d.addStringField(2, 1, 1, text, 20, kInsertAtOnce, -1)));
    // The final 3 is CtrlC, copying while the selection is still in place.
    typeKeys(console_, {key::End, key::ShiftLeft, key::ShiftLeft, key::ShiftLeft, 3});
    int stage = 0;
    // The handler runs each time the dialog waits for input. At stage 0 it sees the state after
    // the copy, and at stage 1 the state after Left.
    console_.setIdleHandler([&](MemoryConsole& c) {
        if (stage == 0) {
            EXPECT_TRUE(field->hasSelection());
            // "llo" in the selection colour (the field colour's nibbles swapped).
            EXPECT_EQ(c.attrs(sx(d, 2), sy(d, 1), 6),
                      (std::vector<int>{0x30, 0x30, 0x03, 0x03, 0x03, 0x30}));
            c.pushKey(key::Left);
        } else if (stage == 1) {
            EXPECT_FALSE(field->hasSelection());
            EXPECT_EQ(c.attrs(sx(d, 2), sy(d, 1), 6), std::vector<int>(6, 0x30));
            c.pushKey(key::Escape);
        }
        ++stage;
    });
    d.run();
    // Exactly two waits: the Escape pushed at stage 1 ended the run.
    EXPECT_EQ(stage, 2);
    console_.setIdleHandler(nullptr);
}

TEST_F(StringFieldTest, CopyAndPasteBetweenFieldsAndToTheDesktop) {
    // A local console stands in for the fixture's for this test only, so the desktop texts can be
    // seen.
    ClipboardConsole console;
    ScopedConsole use(console);
    Estring first = "copy me";
    Estring second = "x";
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, first, 20, kInsertAtOnce, -1);
    d.addStringField(2, 2, 1, second, 20, kInsertAtOnce, -1);
    // ShiftCtrlRight selects "copy", 3 copies it, and Tab moves to the second field, where End and
    // 22 paste after "x".
    typeKeys(console, {key::ShiftCtrlRight, 3, key::Tab, key::End, 22, key::Enter});
    EXPECT_EQ(d.run(), key::Enter);
    EXPECT_EQ(second, "xcopy");
    EXPECT_EQ(first, "copy me");
    // The copy reached the desktop exactly once; the paste sent nothing more.
    EXPECT_EQ(console.desktop, std::vector<std::string>{"copy"});
}

TEST_F(StringFieldTest, PasteLimitsAndSources) {
    using namespace key;
    // programClipboard is put with putClipboardText. The case with none shows lastCopied, the
    // field's own copy, being pasted instead.
    struct Case {
        const char* initial;
        int options;
        int maxLength;
        const char* programClipboard;  // null: nothing put by the program
        const char* lastCopied;
        std::vector<int> keys;
        const char* text;
    } cases[] = {
        {"abc", kInsertAtOnce, 6, "xyz", "", {End, CtrlV}, "abcxyz"},
        {"abc", kInsertAtOnce, 5, "xyz", "", {End, CtrlV}, "abc"},       // too long: dropped whole
        {"abc", 0, 2, "xyz", "", {CtrlV}, ""},                           // emptied, then too long
        {"abc", 0, 6, "xyz", "", {ShiftInsert}, "xyz"},                  // replace-on-type
        {"abc", kInsertAtOnce, 10, nullptr, "zz", {CtrlV}, "zzabc"},     // the text last copied
        {"abc", kInsertAtOnce, 10, nullptr, "", {CtrlV}, "abc"},         // nothing at all
        {"abc", kInsertAtOnce, 10, "1\r\n2", "", {CtrlV}, "1\r\n2abc"},  // line ends pass
        {"abcd", kInsertAtOnce, 6, "XY", "", {ShiftEnd, CtrlV}, "XY"},   // replaces the selection
        // The limit counts the selection that the paste would replace: 4 + 2 > 5.
        {"abcd", kInsertAtOnce, 5, "XY", "", {ShiftEnd, CtrlV}, "abcd"},
    };
    // Worked: "abc" plus "xyz" is 6 characters, which fits a limit of 6. Under a limit of 5 the
    // paste inserts nothing at all, not even a shortened part.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "text '" << c.initial << "' max " << c.maxLength << " clipboard "
                     << (c.programClipboard ? c.programClipboard : "none"));
        clearClipboardText();
        if (c.programClipboard) putClipboardText(c.programClipboard);
        fieldClipboard() = c.lastCopied;
        EXPECT_EQ(edit(c.initial, c.options, c.maxLength, c.keys).text, c.text);
    }
}

TEST_F(StringFieldTest, LongTextScrollsWhileFocusedAndShowsItsStartOtherwise) {
    Estring text = "ABCDEFGHIJKLMNO";
    Estring other;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, text, 10, kInsertAtOnce, -1);
    d.addStringField(2, 3, 1, other, 10, kInsertAtOnce, -1);
    // End puts the cursor at 15 in a field 10 wide, so the view starts at 15 - 10 = 5 and the
    // cursor sits at column 2 + 10, one past the field. Escape ends this run with the focus still
    // on the field.
    typeKeys(console_, {key::End, key::Escape});
    d.run();
    EXPECT_EQ(clientText(d, 2, 1, 10), "FGHIJKLMNO");
    EXPECT_EQ(console_.cursorColumn(), sx(d, 12));  // right after the field
    EXPECT_EQ(console_.cursorRow(), sy(d, 1));
    EXPECT_TRUE(console_.cursorVisible());
    // Tab moves the focus on; the unfocused field shows its text from 0, in 0x30.
    typeKeys(console_, {key::Tab, key::Escape});
    d.run();
    EXPECT_EQ(clientText(d, 2, 1, 10), "ABCDEFGHIJ");
    EXPECT_EQ(console_.attrAt(sx(d, 2), sy(d, 1)), 0x30);
    // Back in the field the cursor is still at the end.
    typeKeys(console_, {key::ShiftTab, 'P', key::Escape});
    d.run();
    // The cursor kept at 15 takes 'P', making 16 characters, so the view starts at 16 - 10 = 6.
    EXPECT_EQ(text, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(clientText(d, 2, 1, 10), "GHIJKLMNOP");
}

TEST_F(StringFieldTest, AClickOnAnUnfocusedFieldUsesTheTextAsShown) {
    Estring text = "ABCDEFGHIJKLMNO";
    Estring other;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    auto* field = static_cast<StringField*>(
        d.control(d.addStringField(2, 1, 1, text, 10, kInsertAtOnce, -1)));
    d.addStringField(2, 3, 1, other, 10, kInsertAtOnce, -1);
    // The click is at field offset 4 - 2 = 2, the 'C' of the view from 0; the scrolled view from 5
    // would have given 'H'. 'x' goes before 'C' and the cursor becomes 3.
    typeKeys(console_, {key::End, key::Tab});  // scrolled while focused, then shown from 0
    console_.leftClick(sx(d, 4), sy(d, 1));    // on the C
    console_.pushKey('x');
    console_.pushKey(key::Escape);
    d.run();
    EXPECT_EQ(text, "ABxCDEFGHIJKLMNO");
    EXPECT_EQ(field->cursor, 3);
}

TEST_F(StringFieldTest, ReplaceOnTypeIsReArmedWhenTheFocusLeaves) {
    Estring a = "old";
    Estring b;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, a, 20, 0, -1);
    d.addStringField(2, 2, 1, b, 20, 0, -1);
    // End disarms replace-on-type and 'x' makes "oldx". Two Tabs bring the focus back, which arms
    // it again, so "new" replaces the whole text.
    typeKeys(console_, {key::End, 'x', key::Tab, key::Tab, 'n', 'e', 'w', key::Enter});
    d.run();
    EXPECT_EQ(a, "new");
}

TEST_F(StringFieldTest, MouseClickPlacesTheCursorAndDragSelects) {
    Estring text = "hello world";
    Estring other;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    auto* field = static_cast<StringField*>(d.control(d.addStringField(2, 1, 1, text, 20, 0, -1)));
    d.addStringField(2, 3, 1, other, 20, 0, -1);
    // The focus starts on the second field, so the press also has to move it to the first, as
    // stage 0 checks.
    d.setFocus(1);

    // Drag from column 1 to column 4 of the field: "ell" selected.
    console_.leftPress(sx(d, 3), sy(d, 1));
    // The press at client column 3 is field offset 1 and the drags end at column 6, offset 4,
    // where the cursor stays.
    console_.leftDrag(sx(d, 5), sy(d, 1));
    console_.leftDrag(sx(d, 6), sy(d, 1));
    console_.leftRelease(sx(d, 6), sy(d, 1));
    int stage = 0;
    console_.setIdleHandler([&](MemoryConsole& c) {
        if (stage == 0) {
            EXPECT_EQ(d.focus(), 0);
            EXPECT_EQ(field->selStart, 1);
            EXPECT_EQ(field->selEnd, 4);
            EXPECT_EQ(field->cursor, 4);
            // Cutting "ell" leaves "ho world", eight characters.
            c.pushKey(CtrlX);
        } else if (stage == 1) {
            // A plain click beyond the text: cursor at the end, nothing selected.
            c.pushDelay(1000);
            // Column 15 is offset 13, past the eight characters, so the cursor goes to 8; the
            // delay stops this click from pairing with the earlier press.
            c.leftClick(sx(d, 15), sy(d, 1));
        } else if (stage == 2) {
            EXPECT_EQ(field->cursor, 8);
            EXPECT_FALSE(field->hasSelection());
            c.pushKey(key::Escape);
        }
        ++stage;
    });
    d.run();
    EXPECT_EQ(stage, 3);
    console_.setIdleHandler(nullptr);
    EXPECT_EQ(text, "ho world");
}

TEST_F(StringFieldTest, TypingAfterAClickInsertsAtTheClick) {
    Estring text = "hello";
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, text, 20, 0, -1);  // replace-on-type armed
    // The click at offset 3 sets the cursor there, and 'X' is inserted rather than replacing
    // "hello".
    console_.leftClick(sx(d, 5), sy(d, 1));
    typeKeys(console_, {'X', key::Enter});
    d.run();
    EXPECT_EQ(text, "helXlo");
}

TEST_F(StringFieldTest, CursorMessages) {
    Estring text = "formula";
    Dialog d(10, 5, 40, 12, 0x70, 0);
    int index = d.addStringField(2, 1, 1, text, 20, kInsertAtOnce, -1);
    // EV_SET_CURSOR carries the new offset in key and the field answers 1; EV_QUERY_CURSOR answers
    // with the current offset.
    InputEvent set;
    set.kind = EV_SET_CURSOR;
    set.key = 3;
    EXPECT_EQ(d.sendEvent(index, set), 1);
    InputEvent query;
    query.kind = EV_QUERY_CURSOR;
    EXPECT_EQ(d.sendEvent(index, query), 3);
    set.key = 50;  // beyond the text: the cursor stops at its end
    d.sendEvent(index, set);
    EXPECT_EQ(d.sendEvent(index, query), 7);
}

TEST_F(StringFieldTest, PasswordFieldShowsStarsAndKeepsItsTextOffTheClipboard) {
    ClipboardConsole console;
    ScopedConsole use(console);
    Estring secret = "s3cret";
    Dialog d(10, 5, 40, 12, 0x70, 0);
    // 12 wide: one star per character, the rest blank.
    int index = d.addPasswordField(2, 1, 1, secret, 12);
    EXPECT_EQ(d.control(index)->typeCode(), CT_PASSWORD_FIELD);
    EXPECT_EQ(console.text(sx(d, 2), sy(d, 1), 12), "******      ");
    // Shift-End selects the text, then 3 tries a copy and 24 a cut. Neither removes anything, so
    // '!' lands after the whole "s3cret".
    typeKeys(console, {key::ShiftEnd, 3, key::ShiftEnd, 24, key::End, '!', key::Enter});
    d.run();
    EXPECT_EQ(secret, "s3cret!");
    EXPECT_EQ(console.text(sx(d, 2), sy(d, 1), 12), "*******     ");
    // The preset surviving getClipboardText, together with the empty desktop list, shows that the
    // secret reached neither clipboard.
    Estring clip = "untouched";
    getClipboardText(clip);
    EXPECT_EQ(clip, "untouched");
    EXPECT_TRUE(console.desktop.empty());
}

TEST_F(StringFieldTest, IntegerField) {
    // Worked: from 12, End then '-' is refused away from the first place and '3' is appended,
    // giving 123. With blankIfZero, 0 shows as an empty field, also after Backspace empties 7.
    struct Case {
        int start;
        bool blankIfZero;
        std::vector<int> keys;
        int value;
        const char* shown;
    } cases[] = {
        {5, false, {'-', '1', '2'}, -12, "-12   "},
        {0, false, {'a', '+', '4', '2'}, 42, "42    "},    // letters and '+' refused
        {12, false, {key::End, '-', '3'}, 123, "123   "},  // '-' only in the first place
        {0, true, {}, 0, "      "},
        {0, false, {}, 0, "0     "},
        {7, true, {key::End, key::Backspace}, 0, "      "},
        {-5, false, {}, -5, "-5    "},
        {0, false, {'9', '9', '9', '9', '9', '9'}, 999999, "999999"},  // width 6 = max length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "start " << c.start << " keys " << ::testing::PrintToString(c.keys));
        int value = c.start;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        // Width 6 is also the length limit, which is why exactly six nines fit.
        int index = d.addIntegerField(2, 1, 1, value, 6, c.blankIfZero, -1);
        EXPECT_EQ(d.control(index)->typeCode(), CT_INTEGER_FIELD);
        typeKeys(console_, c.keys);
        console_.pushKey(key::Enter);
        EXPECT_EQ(d.run(), key::Enter);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(clientText(d, 2, 1, 6), c.shown);
    }
}

TEST_F(StringFieldTest, IntegerFieldFollowsItsVariableAndClampsHugeNumbers) {
    // parseNumber skips leading blanks, takes an optional sign and the digits up to the first
    // other character, gives 0 for a lone sign and clamps to the int range.
    EXPECT_EQ(IntegerField::parseNumber("  -42x7"), -42);
    EXPECT_EQ(IntegerField::parseNumber("+8"), 8);
    EXPECT_EQ(IntegerField::parseNumber("-"), 0);
    EXPECT_EQ(IntegerField::parseNumber("99999999999999999999"), 2147483647);
    EXPECT_EQ(IntegerField::parseNumber("-99999999999999999999"), -2147483647 - 1);

    int value = 1;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    // A width of 30 leaves a length limit of 19.
    int index = d.addIntegerField(2, 1, 1, value, 30, false, -1);  // cut to 19
    EXPECT_EQ(static_cast<IntegerField*>(d.control(index))->maxLength, 19);
    value = 345;
    // redraw reads the bound variable again, so a value changed outside the dialog shows.
    d.redraw(index);
    EXPECT_EQ(clientText(d, 2, 1, 4), "345 ");
}

TEST_F(StringFieldTest, HistoryIsRecordedUnlessEscape) {
    struct Run {
        const char* typed;
        int endKey;
    } runs[] = {
        {"first", key::Enter},    {"second", key::Enter},
        {"dropped", key::Escape}, {"FIRST", key::Enter},  // equal apart from case: moves to the end
        {"", key::Enter},                                 // empty: never recorded
    };
    // Each run is a new dialog using history list 4. Escape ends a run without recording, and a
    // text equal apart from case replaces the older one, in its new spelling, at the end.
    for (const Run& r : runs) {
        Estring text;
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addStringField(2, 1, 1, text, 20, 0, 4);
        console_.pushText(r.typed);
        console_.pushKey(r.endKey);
        d.run();
    }
    // Oldest first: "second", then "FIRST". List 10, which no field here used, is null.
    EstringStore* list = historyList(4);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(std::string(list->peek(0)->c_str()), "second");
    EXPECT_EQ(std::string(list->peek(1)->c_str()), "FIRST");
    EXPECT_EQ(historyList(10), nullptr);
}

TEST_F(StringFieldTest, DropDownPicksFromTheHistory) {
    // Added in order, so "three" is the most recent.
    EstringStore* list = historyList(2);
    list->add(new Estring("one"));
    list->add(new Estring("two"));
    list->add(new Estring("three"));
    struct Case {
        std::vector<int> keys;
        const char* text;
    } cases[] = {
        {{key::AltDown, key::Enter}, "three"},  // the most recent entry is selected
        {{key::AltDown, key::Up, key::Enter}, "two"},
        {{key::AltDown, 'o', key::Enter}, "one"},
        {{key::AltDown, key::Escape}, "start"},
    };
    // AltDown opens the list on "three", Up moves to "two", and 'o' picks "one", the entry
    // starting with it; Escape closes the list and keeps "start".
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        Estring text = "start";
        Dialog d(10, 5, 40, 12, 0x70, 0);
        d.addStringField(2, 1, 1, text, 20, 0, 2);
        typeKeys(console_, c.keys);
        console_.pushKey(key::Escape);  // the field's own dialog: nothing recorded
        d.run();
        EXPECT_EQ(std::string(text.c_str()), c.text);
    }
    EXPECT_EQ(list->count(), 3);
}

TEST_F(StringFieldTest, DropDownLayoutAndTheMarkOpensIt) {
    EstringStore* list = historyList(2);
    list->add(new Estring("alpha"));
    list->add(new Estring("beta"));
    Estring text;
    Dialog d(10, 5, 40, 12, 0x70, 0);
    d.addStringField(2, 1, 1, text, 20, 0, 2);
    // The mark sits at column 2 + 20, just past the field.
    EXPECT_EQ(console_.charAt(sx(d, 22), sy(d, 1)), 0x19);  // the drop-down mark
    console_.leftClick(sx(d, 22), sy(d, 1));
    // The idle handler looks at the open drop-down, then picks "alpha".
    console_.setIdleHandler([&](MemoryConsole& c) {
        // Directly below the field: frame from column x - 1, list inside.
        EXPECT_EQ(c.charAt(sx(d, 1), sy(d, 2)), 0xC9);
        // The frame starts one column left of the field, on the row below it, and the list rows
        // start a row lower, each padded to the field width 20; "beta", the most recent, is the
        // one shown in 0x0F.
        EXPECT_EQ(c.text(sx(d, 2), sy(d, 3), 20), "alpha               ");
        EXPECT_EQ(c.text(sx(d, 2), sy(d, 4), 20), "beta                ");
        EXPECT_EQ(c.attrAt(sx(d, 2), sy(d, 4)), 0x0F);
        // Up selects "alpha", the first Enter takes it into the field, and the second Enter ends
        // the dialog, which run then returns.
        typeKeys(c, {key::Up, key::Enter, key::Enter});
    });
    EXPECT_EQ(d.run(), key::Enter);
    console_.setIdleHandler(nullptr);
    EXPECT_EQ(text, "alpha");
}

TEST_F(StringFieldTest, Osc52Sequence) {
    struct Case {
        std::string text;
        std::string sequence;
    } cases[] = {
        {"", "\x1b]52;c;\x07"},         {"hi", "\x1b]52;c;aGk=\x07"}, {"abc", "\x1b]52;c;YWJj\x07"},
        {"\x81", "\x1b]52;c;w7w=\x07"},  // code page 437 u-umlaut as UTF-8
        {"a\nb", "\x1b]52;c;YQpi\x07"},  // a line end stays a line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        // Each expected sequence wraps the base64 form of the text in the same prefix and
        // terminator, so an empty text gives an empty payload; the byte 0x81 becomes two bytes
        // before encoding, giving four characters.
        EXPECT_EQ(osc52Sequence(c.text.data(), static_cast<int>(c.text.size())), c.sequence);
    }
}

}  // namespace
}  // namespace kvx
