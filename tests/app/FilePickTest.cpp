// The file list over a real dictionary on the in-memory console: rows,
// type-ahead on the file name, Enter and Escape, and the open-options dialog
// (Cancel keeps what was typed; OK chooses it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DictionaryOpen.h"
#include "app/FilePick.h"
#include "dictionary/DictionaryLayout.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dictionary/DictionaryFixture.h"

namespace kvx::apptest {
namespace {

constexpr int kAltB = 1048;

class FilePickTest : public ::testing::Test {
  protected:
    // The six files are added with ids 1 to 6 in the order listed, which is already name order.
    // The dictionary is then opened for FilePick to read.
    void SetUp() override {
        unsetenv("KVX_ENGINE");
        ASSERT_TRUE(dictionary.ok());
        const char* files[][2] = {
            {"Accounts", "acct.dat"}, {"Customer", "cust.dat"}, {"Customers2", "cust2.dat"},
            {"Invoice", "inv.dat"},   {"Items", "items.dat"},   {"Orders", "orders.dat"},
        };
        int16_t id = 1;
        for (const auto& f : files) dictionary.addFile(id++, f[0], f[1]);
        ASSERT_TRUE(dictionary.ok());
        ASSERT_TRUE(openDictionary(dictionary.directory()));
    }
    // Closes the three dictionary files so that the next test starts with them closed.
    void TearDown() override {
        fileDdf.close();
        fieldDdf.close();
        indexDdf.close();
    }

    // The list's rows start at screen row 6 (80 x 25, 15 rows high, centred),
    // text from column 11.
    std::string rowText(int row) const { return console.text(11, 6 + row, 40); }

    fixtures::DictionaryFixture dictionary;
    MemoryConsole console{80, 25};
    ScopedConsole use{console};
};

// Each row shows the name padded to 22 columns, then the location. The hint sits on screen row 19
// in attribute 0x2E. Escape still leaves selectedLocation set from the cursor row, which is the
// first one.
TEST_F(FilePickTest, RowsShowNameAndLocationInNameOrder) {
    FilePick list(15);
    typeKeys(console, {key::Escape});
    unsigned char record[ddf::kFileRecordSize] = {};
    EXPECT_EQ(list.run(record), key::Escape);
    EXPECT_EQ(rowText(0), std::string("Accounts              acct.dat").append(10, ' '));
    EXPECT_EQ(rowText(5).substr(0, 32), "Orders                orders.dat");
    EXPECT_EQ(console.text(11, 19, 20), " Alt-O=Open Options ");
    EXPECT_EQ(console.attrAt(11, 19), 0x2E);
    EXPECT_STREQ(list.selectedLocation.c_str(), "acct.dat");
}

// Typing builds the text "C", then "CU". "CUX" matches no name, so x is dropped and "CUS" follows.
// Customer comes before Customers2 in name order, so it is chosen. Enter copies its file record
// into the buffer.
TEST_F(FilePickTest, TypingJumpsAndDropsACharacterThatMatchesNothing) {
    FilePick list(15);
    typeKeys(console, {'c', 'u', 'x', 's'});
    std::string searchText;
    std::string popup;
    console.setIdleHandler([&](MemoryConsole& c) {
        searchText = list.currentSearchText().c_str();
        popup = c.text(64, 19, 5);
        c.setIdleHandler(nullptr);
        c.pushKey(key::Enter);
    });
    unsigned char record[ddf::kFileRecordSize] = {};
    EXPECT_EQ(list.run(record), key::Enter);
    EXPECT_EQ(searchText, "CUS");
    EXPECT_EQ(popup, " CUS ");
    EXPECT_EQ(rowText(0).substr(0, 8), "Customer");
    EXPECT_STREQ(list.selectedLocation.c_str(), "cust.dat");
    EXPECT_EQ(fromFixed(record + ddf::kFileNameOffset, ddf::kFileNameWidth), "Customer");

    // A letter after which no name starts with the text leaves the list alone.
    typeKeys(console, {'z', key::Escape});
    EXPECT_EQ(list.run(record), key::Escape);
    EXPECT_EQ(rowText(0).substr(0, 8), "Customer");
}

// Down moves to the Customer row, and Alt-O opens the dialog. The delay makes the dialog wait
// before the path, a Tab and the owner are typed. Escape cancels, yet the typed values are kept.
// The second Alt-O shows them, with the owner masked, and run returns kOpenOptionsKey once the
// dialog is accepted.
TEST_F(FilePickTest, OpenOptionsCancelKeepsTheTypedPathAndOwnerAndOkChoosesThem) {
    FilePick list(15);
    typeKeys(console, {key::Down, kOpenOptionsKey});
    console.pushDelay(1);
    console.pushText("other.dat\tsecret");
    typeKeys(console, {key::Escape});
    // The second Alt-O shows what the first one left.
    typeKeys(console, {kOpenOptionsKey});
    std::string shown;
    bool title = false;
    console.setIdleHandler([&](MemoryConsole& c) {
        int x = 0;
        int y = 0;
        title = c.findText(" File Open Options ");
        if (c.findText("other.dat", &x, &y)) shown = c.text(x, y, 9) + "|" + c.text(x, y + 1, 6);
        c.setIdleHandler(nullptr);
        typeKeys(c, {kAltB, key::Escape, key::Enter});
    });
    unsigned char record[ddf::kFileRecordSize] = {};
    EXPECT_EQ(list.run(record), kOpenOptionsKey);
    EXPECT_TRUE(title);
    EXPECT_EQ(shown, "other.dat|******");
    EXPECT_STREQ(list.selectedLocation.c_str(), "other.dat");
    EXPECT_STREQ(list.ownerName.c_str(), "secret");
    EXPECT_FALSE(console.findText("File Open Options"));
}

// Values typed in the dialog for the first row are not carried over. Opening the options on the
// Customer row starts again from that row's location.
TEST_F(FilePickTest, OpenOptionsOnAnotherRowStartsFromThatRowsLocation) {
    FilePick list(15);
    typeKeys(console, {kOpenOptionsKey});
    console.pushDelay(1);
    console.pushText("typed.dat");
    typeKeys(console, {key::Escape, key::Down, kOpenOptionsKey, key::Enter});
    unsigned char record[ddf::kFileRecordSize] = {};
    EXPECT_EQ(list.run(record), kOpenOptionsKey);
    EXPECT_STREQ(list.selectedLocation.c_str(), "cust.dat");
}

// The dictionary has no files. Enter on the empty list returns 0, and Escape returns Escape.
// Without a fixture class, the dictionary files are closed by hand at the end.
TEST(FilePickEmptyTest, EscapeLeavesAnEmptyList) {
    unsetenv("KVX_ENGINE");
    fixtures::DictionaryFixture dictionary;
    ASSERT_TRUE(dictionary.ok());
    ASSERT_TRUE(openDictionary(dictionary.directory()));
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    {
        FilePick list(15);
        unsigned char record[ddf::kFileRecordSize] = {};
        typeKeys(console, {key::Enter});
        EXPECT_EQ(list.run(record), 0);
        typeKeys(console, {key::Escape});
        EXPECT_EQ(list.run(record), key::Escape);
    }
    fileDdf.close();
    fieldDdf.close();
    indexDdf.close();
}

}  // namespace
}  // namespace kvx::apptest

namespace kvx::apptest {
namespace {

// The two empty files exist so that the file browser has entries to list. Enter accepts the preset
// b.dat and returns true; Escape returns false and leaves the path untouched.
TEST(BrowseForFileTest, StartsInThePathsDirectoryWithItsNamePreset) {
    ScratchDirectory scratch;
    for (const char* name : {"a.dat", "b.dat"})
        std::fclose(std::fopen(scratch.file(name).c_str(), "w"));
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    Estring path = scratch.file("b.dat").c_str();
    typeKeys(console, {key::Enter});
    EXPECT_TRUE(browseForFile(path, 0));
    EXPECT_STREQ(path.c_str(), scratch.file("b.dat").c_str());

    // Escape leaves the path as it was.
    Estring unchanged = "somewhere/else.dat";
    typeKeys(console, {key::Escape});
    EXPECT_FALSE(browseForFile(unchanged, 0));
    EXPECT_STREQ(unchanged.c_str(), "somewhere/else.dat");
}

}  // namespace
}  // namespace kvx::apptest
