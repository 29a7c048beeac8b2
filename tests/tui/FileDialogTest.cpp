// The file dialog on the in-memory console over a real temporary directory
// tree: the two lists and their order, walking down, up and to the root list,
// the pattern, Open and Save As results, type-ahead, the mouse and the
// shortened path row.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "tui/DialogFileOpen.h"
#include "tui/ListBox.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A dialog that shows its lists to the test.
class ProbeDialog : public DialogFileOpen {
  public:
    using DialogFileOpen::DialogFileOpen;

    // Copies each list's entries into std::string values, so the tests can compare them with plain
    // vectors and with the results of pathEntries and indent.
    std::vector<std::string> dirEntries() { return texts(dirList); }
    std::vector<std::string> fileEntries() { return texts(fileList); }
    int dirSel() const { return dirSelection; }
    int fileSel() const { return fileSelection; }
    int levels() const { return depth; }
    int dirIndex() const { return dirListIndex; }
    int fileIndex() const { return fileListIndex; }
    int nameFieldIndex() const { return fileNameFieldIndex; }

  private:
    // Reads entries 0 to count()-1 with peek(i) and takes each one's c_str(), so every index below
    // count() must give an entry.
    static std::vector<std::string> texts(EstringStore& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) out.emplace_back(list.peek(i)->c_str());
        return out;
    }
};

// Directory levels of an absolute path ("/" is one).
int levelsOf(const std::string& path) {
    // Counts "/" as one level and each further component as one more. For "/tmp/kvxfd-abc" the
    // slash at index 4 makes n 2, and the non-root path adds 1, giving 3. That number is also the
    // index of the path's own entry in pathEntries.
    int n = 1;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ++n;
    // A bare "/" skips the loop and the +1, so it gives 1.
    return path.size() > 1 ? n + 1 : n;
}

// Two spaces per level: indent(2, "tmp") is "    tmp".
std::string indent(int level, const std::string& name) {
    return std::string(static_cast<size_t>(2 * level), ' ') + name;
}

// The entries "Drives", "  /", ... down to the last component of path.
std::vector<std::string> pathEntries(const std::string& path) {
    // Traced for "/tmp/x": the first pass takes "tmp" (start 1, end 4) at level 2. The next takes
    // "x" (start 5, end at the string's size) at level 3. Then start passes the size and the loop
    // stops. For "/" the loop never runs, which leaves {"Drives", "  /"}.
    std::vector<std::string> out{"Drives", indent(1, "/")};
    int level = 1;
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        out.push_back(indent(++level, path.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

class FileDialogTest : public DialogFixture {
  protected:
    FileDialogTest() {
        // mkdtemp replaces the X's in name itself and creates the directory, so root_ takes the
        // path that was made.
        char name[] = "/tmp/kvxfd-XXXXXX";
        root_ = mkdtemp(name);
        // "beta/deep" comes after "beta" because create_directory does not create parents.
        // ".cache" checks that names starting with a dot are still listed.
        for (const char* dir : {"beta", "Alpha", "gamma", ".cache", "beta/deep"})
            fs::create_directory(root_ + "/" + dir);
        // Each file gets one byte. "beta/inner.kvx" needs "beta" to exist already, which the loop
        // above ensures.
        for (const char* file : {"b.kvx", "A.KVX", "notes.txt", "c.dat", "beta/inner.kvx"})
            std::ofstream(root_ + "/" + file) << "x";
    }
    ~FileDialogTest() override {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The client row of the list entry shown at row r of a list (lists
    // start on row 2 in Open mode).
    std::string listRow(const Dialog& d, int column, int r, int e = 0) const {
        // Reads 30 cells of one list row. The list body starts on client row 2, and e moves that
        // start down.
        return clientText(d, column, e + 2 + r, 30);
    }

    // (64 - 17) / 2 + 2 is client column 25 on row 18. The Cancel click in
    // CancelButtonAndEscapeCancel lands 8 columns further on, at column 33.
    void clickOk(const Dialog& d) { clickAt(d, (64 - 17) / 2 + 2, 18); }

    std::string root_;
};

TEST_F(FileDialogTest, ListsPathSubdirectoriesAndFilesSortedWithoutCase) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    const int depth = levelsOf(root_);
    std::vector<std::string> expected = pathEntries(root_);
    // The expected order ignores case, and ".cache" sorts before the letters.
    for (const char* dir : {".cache", "Alpha", "beta", "gamma"})
        expected.push_back(indent(depth + 1, dir));
    EXPECT_EQ(d.dirEntries(), expected);
    EXPECT_EQ(d.levels(), depth);
    // The selection rests on the entry whose index equals levelsOf(root_).
    EXPECT_EQ(d.dirSel(), depth);  // the shown directory's own entry
    EXPECT_EQ(d.fileEntries(), (std::vector<std::string>{"A.KVX", "b.kvx", "c.dat", "notes.txt"}));

    // Client row -1 is the frame row above the client area, which carries the title.
    EXPECT_NE(clientText(d, 0, -1, 63).find(" Open File "), std::string::npos);
    EXPECT_EQ(clientText(d, 1, 1, 5), "Path:");
    EXPECT_EQ(clientText(d, 32, 1, 5), "File:");
    // The path row is client row 16, with the path padded by one space on each side.
    EXPECT_EQ(clientText(d, 0, 16, static_cast<int>(root_.size()) + 2), " " + root_ + " ");
    // List rows are padded with spaces to the full 30 columns.
    EXPECT_EQ(listRow(d, 1, 0), std::string("Drives").append(24, ' '));
    EXPECT_EQ(listRow(d, 32, 1), std::string("b.kvx").append(25, ' '));
    EXPECT_TRUE(console_.findText("[ OK ]"));
    EXPECT_TRUE(console_.findText("[ Cancel ]"));
}

TEST_F(FileDialogTest, PatternFiltersFilesButNeverDirectories) {
    struct Case {
        const char* pattern;
        std::vector<std::string> files;
    } cases[] = {
        {"*.kvx", {"A.KVX", "b.kvx"}},
        {"?.dat", {"c.dat"}},
        {"*.none", {}},
        {"", {"A.KVX", "b.kvx", "c.dat", "notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, c.pattern, -1, nullptr);
        EXPECT_EQ(d.fileEntries(), c.files);
        // Directories never go through the pattern: the path entries plus the 4 subdirectories are
        // always listed.
        EXPECT_EQ(d.dirEntries().size(), pathEntries(root_).size() + 4);
    }
}

TEST_F(FileDialogTest, EnterOnASubdirectoryListsItThenEnterInTheFileListChoosesAFile) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, "*.kvx", -1, nullptr);
    // Own entry -> .cache -> Alpha -> beta.
    typeKeys(console_, {key::Down, key::Down, key::Down, key::Enter, key::Tab, key::Enter});
    EXPECT_EQ(d.execute(), key::Enter);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), root_ + "/beta");
    EXPECT_EQ(std::string(d.chosenName().c_str()), "inner.kvx");
    // beta's own entry is one level below root_'s.
    EXPECT_EQ(d.dirSel(), levelsOf(root_) + 1);
    EXPECT_EQ(d.dirEntries().back(), indent(levelsOf(root_) + 2, "deep"));
    EXPECT_EQ(clientText(d, 1, 16, static_cast<int>(root_.size()) + 5), root_ + "/beta");
}

TEST_F(FileDialogTest, EnterOnAnAncestorGoesThereAndKeepsTheSelectionOnIt) {
    const std::string start = root_ + "/beta/deep";
    ProbeDialog d(start.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    const int depth = levelsOf(start);
    ASSERT_EQ(d.dirSel(), depth);
    // Two Ups move from deep's entry through beta to root_'s own entry.
    typeKeys(console_, {key::Up, key::Up, key::Enter, key::Escape});
    EXPECT_EQ(d.execute(), key::Escape);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), root_);
    EXPECT_EQ(d.levels(), depth - 2);
    EXPECT_EQ(d.dirSel(), depth - 2);
    // The selected row is the focused-row colour and names the directory.
    const int row = depth - 2;
    EXPECT_EQ(console_.attrAt(sx(d, 1), sy(d, 2 + row)), d.colour(7));
    // Entry i (for i of 1 or more) is indented by 2 * i spaces, so the selected row starts with
    // that many blanks.
    EXPECT_EQ(listRow(d, 1, row).substr(0, static_cast<size_t>(2 * row)),
              std::string(2 * row, ' '));
}

TEST_F(FileDialogTest, DrivesListsTheRootAndChoosingItListsTheRoot) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    // Home selects "Drives", at index 0.
    typeKeys(console_, {key::Home, key::Enter});
    bool looked = false;
    // The handler runs whenever the script runs dry. looked lets the checks and the follow-up keys
    // happen only once, while the root list is shown.
    console_.setIdleHandler([&](MemoryConsole& console) {
        if (looked) return;
        looked = true;
        EXPECT_EQ(d.dirEntries(), (std::vector<std::string>{"Drives", "  /"}));
        EXPECT_EQ(d.levels(), 0);
        EXPECT_TRUE(d.fileEntries().empty());
        EXPECT_EQ(clientText(d, 1, 16, 3), "   ");  // an empty path row
        // Down moves to "  /", Enter lists the root directory, and Escape ends the dialog.
        typeKeys(console, {key::Down, key::Enter, key::Escape});
    });
    EXPECT_EQ(d.execute(), key::Escape);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), "/");
    EXPECT_EQ(d.levels(), 1);
    std::vector<std::string> dirs = d.dirEntries();
    // root_ was made under /tmp, so the root list must contain "tmp" at level 2.
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), indent(2, "tmp")), dirs.end());
}

TEST_F(FileDialogTest, OpenAcceptedWithAnEmptyFileListGivesAnEmptyName) {
    const std::string empty = root_ + "/gamma";
    ProbeDialog d(empty.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    clickOk(d);
    EXPECT_EQ(d.execute(), key::Enter);
    EXPECT_TRUE(d.chosenName().isEmpty());
    EXPECT_EQ(std::string(d.directoryPath().c_str()), empty);
}

TEST_F(FileDialogTest, SetFileNameSelectsTheEntryIgnoringCaseAndFocusesTheFileList) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    d.setFileName("C.DAT");
    // "C.DAT" finds "c.dat" at index 2 after "A.KVX" and "b.kvx". chosenName then gives the listed
    // spelling.
    EXPECT_EQ(d.fileSel(), 2);
    typeKeys(console_, {key::Enter});
    EXPECT_EQ(d.execute(), key::Enter);
    EXPECT_EQ(d.focus(), d.fileIndex());
    EXPECT_EQ(std::string(d.chosenName().c_str()), "c.dat");
}

TEST_F(FileDialogTest, SaveAsReturnsTheTypedNameOrTheChosenExistingOne) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* expected;
    } cases[] = {
        {"typed in the name field", {'n', 'e', 'w', '.', 'k', 'v', 'x', key::Enter}, "new.kvx"},
        {"Enter in the file list",
         {'n', 'e', 'w', key::Tab, key::Tab, key::Down, key::Enter},
         "b.kvx"},
        {"preset name kept", {key::Enter}, "old.kvx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeDialog d(root_.c_str(), DialogFileOpen::kSaveAs, "*.kvx", -1, nullptr);
        // Only the one-key case presets a name, so Enter alone returns it.
        if (c.keys.size() == 1) d.setFileName("old.kvx");
        EXPECT_NE(clientText(d, 0, -1, 63).find(" Save As "), std::string::npos);
        // In Save As mode the File row comes first (row 0) and Path follows on row 2, the reverse
        // of the Open layout.
        EXPECT_EQ(clientText(d, 1, 0, 5), "File:");
        EXPECT_EQ(clientText(d, 1, 2, 5), "Path:");
        typeKeys(console_, c.keys);
        EXPECT_EQ(d.execute(), key::Enter);
        EXPECT_EQ(std::string(d.chosenName().c_str()), c.expected);
        EXPECT_EQ(std::string(d.directoryPath().c_str()), root_);
        // Clearing the script stops keys left over from one case from reaching the next case's
        // dialog.
        console_.clearScript();
    }
}

TEST_F(FileDialogTest, TypeAheadFindsASubdirectoryDespiteTheIndentation) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    // "ga" finds "gamma" even though its entry starts with indentation spaces.
    typeKeys(console_, {'g', 'a', key::Enter, key::Escape});
    EXPECT_EQ(d.execute(), key::Escape);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), root_ + "/gamma");
}

TEST_F(FileDialogTest, DoubleClickOnADirectoryOpensItAndOnAFileChoosesIt) {
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    // The own entry is at index levelsOf(root_), so Alpha is two entries below it.
    const int alphaRow = levelsOf(root_) + 2;  // .cache, then Alpha
    clickAt(d, 3, 2 + alphaRow);
    // Two presses on the same cell with no delay between them make a double click.
    clickAt(d, 3, 2 + alphaRow);
    bool looked = false;
    console_.setIdleHandler([&](MemoryConsole&) {
        if (looked) return;
        looked = true;
        EXPECT_EQ(std::string(d.directoryPath().c_str()), root_ + "/Alpha");
        // Back up (the parent is the entry above Alpha's own), then a file.
        console_.pushDelay(1000);
        clickAt(d, 3, 2 + alphaRow - 2);
        clickAt(d, 3, 2 + alphaRow - 2);
        console_.pushDelay(1000);
        // Column 34 is inside the file list. Row 2 + 3 shows the fourth file, "notes.txt".
        clickAt(d, 34, 2 + 3);
        clickAt(d, 34, 2 + 3);
    });
    EXPECT_EQ(d.execute(), key::Enter);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), root_);
    EXPECT_EQ(std::string(d.chosenName().c_str()), "notes.txt");
}

TEST_F(FileDialogTest, CancelButtonAndEscapeCancel) {
    // The last argument replaces the default title.
    ProbeDialog d(root_.c_str(), DialogFileOpen::kOpen, nullptr, -1, "Load View");
    EXPECT_NE(clientText(d, 0, -1, 63).find(" Load View "), std::string::npos);
    clickAt(d, (64 - 17) / 2 + 8 + 2, 18);
    EXPECT_EQ(d.execute(), key::Escape);
}

TEST_F(FileDialogTest, ADirectoryThatCannotBeListedShowsOnlyItsPath) {
    const std::string missing = root_ + "/no/such";
    ProbeDialog d(missing.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    // The directory cannot be read, so only the path components are listed.
    EXPECT_EQ(d.dirEntries(), pathEntries(missing));
    EXPECT_TRUE(d.fileEntries().empty());
    // Two Ups go from "such" through "no" to root_, which does exist.
    typeKeys(console_, {key::Up, key::Up, key::Enter, key::Escape});
    EXPECT_EQ(d.execute(), key::Escape);
    EXPECT_EQ(std::string(d.directoryPath().c_str()), root_);
}

TEST_F(FileDialogTest, ALongPathShowsItsEndAfterDots) {
    std::string deep = root_;
    while (deep.size() < 90) deep += "/directory_level";
    fs::create_directories(deep);
    ProbeDialog d(deep.c_str(), DialogFileOpen::kOpen, nullptr, -1, nullptr);
    // A width of 61 shows "..." plus the last 58 characters. Column 62 stays blank.
    const std::string shown = "..." + deep.substr(deep.size() - 58);
    EXPECT_EQ(clientText(d, 1, 16, 61), shown);
    EXPECT_EQ(clientText(d, 62, 16, 1), " ");
}

TEST(FileDialogShortenPath, KeepsShortTextsAndCutsLongOnesFromTheFront) {
    struct Case {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"/short", 61, "/short"},
        {"/abcdefghij", 11, "/abcdefghij"},
        {"/abcdefghijk", 11, "...defghijk"},
        {"C:\\DATA\\SUBDIRECTORY", 12, "C:\\...ECTORY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(DialogFileOpen::shortenPath(c.text, c.width).c_str()), c.expected);
    }
}

}  // namespace
}  // namespace kvx
