// The viewer's commands on the in-memory console over real files: deleting
// the current record (Ok, Cancel, refused by another process's lock), Enter
// on a record another process deleted, Ctrl-R, F1, Escape and Alt-X, the
// commands not yet in the program, and the run from the main flow.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "app/DataFileOpen.h"
#include "app/HelpScreen.h"
#include "app/LockWaitWindow.h"
#include "btrieve/EngineLibrary.h"
#include "btrieve/StatusText.h"
#include "dictionary/FieldTypes.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "tui/InputEvent.h"

namespace kvx::viewertest {
namespace {

// This is the same number the terminal test expects the probe to report for M-x.
constexpr int kAltX = 1045;
// Control letters count from 1, as the terminal table's C-a 1, C-q 17 and C-s 19 show, so Ctrl-R,
// the 18th letter, is 18.
constexpr int kCtrlR = 18;
constexpr const char* kConfirmText = "Are you sure you want to delete this record?";

// Runs body in a child process (which must open files anew) and answers its
// exit status.
int inChildProcess(const std::function<int()>& body) {
    // `_exit` ends the child without running exit handlers or gtest's teardown in the copied
    // process. A child that ends by a signal answers -1.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process holding a single-record lock on the first record of path
// in physical order until the object goes.
class LockingProcess {
  public:
    // The ready pipe carries one byte, 'y' or 'n', from the child once it holds the lock or has
    // failed. The release pipe lets the parent tell the child to close. If a pipe cannot be made,
    // pid_ stays -1, locked() is false and the destructor does nothing.
    explicit LockingProcess(const std::string& path) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            unsigned char block[128] = {};
            unsigned char name[256] = {};
            std::strncpy(reinterpret_cast<char*>(name), path.c_str(), 255);
            unsigned char data[4096];
            unsigned char key[256] = {};
            unsigned int length = 0;
            // The child opens the file through its own engine call, so the lock belongs to a
            // different process from the viewer's.
            std::uint16_t status = callEngine(btrop::kOpen, block, nullptr, &length, name, 255, 0);
            length = sizeof data;
            // Step First with a single-record, no-wait lock.
            if (status == 0)
                status = callEngine(btrop::kStepFirst + 200, block, data, &length, key, 255, 0);
            char answer = status == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(2);
            char go;
            // The read also returns, with 0, when the parent's write end closes, so the child
            // still closes the file and exits if the parent goes away.
            if (read(release[0], &go, 1) < 0) _exit(3);
            length = 0;
            callEngine(btrop::kClose, block, nullptr, &length, nullptr, 0, 0);
            _exit(0);
        }
        // The parent closes its unused ends so that the child's read sees end of file when the
        // parent's end is closed.
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char answer = 0;
        // If the child dies before it answers, the read returns 0 and locked_ stays false.
        locked_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    // Writing the release byte lets the child close the file, which frees the lock. If the write
    // fails, the child is killed. Either way waitpid reaps it.
    ~LockingProcess() {
        if (pid_ <= 0) return;
        char go = 'x';
        if (write(releaseFd_, &go, 1) != 1) kill(pid_, SIGKILL);
        close(releaseFd_);
        waitpid(pid_, nullptr, 0);
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool locked_ = false;
};

// The lock-wait window of the program, also noting what it showed.
class RecordingLockWait : public LockWaitWindow {
  public:
    // The base show runs first, so the real window still appears while the text is recorded.
    void show(const Estring& text) override {
        LockWaitWindow::show(text);
        shown.push_back(text.c_str());
    }
    std::vector<std::string> shown;
};

class CommandTest : public ViewerTest {
  protected:
    // Each test gets an indexed file "Three" with records Id 1 to 3 named N1 to N3. Id is a 4-byte
    // integer and Name a 6-character string.
    void SetUp() override {
        ViewerTest::SetUp();
        std::vector<RecordTexts> records;
        for (int i = 1; i <= 3; ++i)
            records.push_back({std::to_string(i), "N" + std::to_string(i)});
        ASSERT_EQ(files.addFile("Three", {{"Id", kTypeInteger, 4}, {"Name", kTypeString, 6}}, true,
                                records),
                  0);
    }
    // Clearing the hook keeps a RecordingLockWait that lived on a test's stack from staying
    // installed after that test ends.
    void TearDown() override { setLockWaitUi(nullptr); }

    // Each time the program waits with nothing scripted: the screen is kept
    // in screens, then the next step runs (it may push keys or act on the
    // files). With no step left the console stops the test.
    void onWaits(std::deque<std::function<void()>> steps) {
        // The screen is saved before the step runs, so screens[i] shows what the program displayed
        // at its i-th wait. Steps run first in, first out.
        steps_ = std::move(steps);
        console.setIdleHandler([this](MemoryConsole& c) {
            screens.push_back(c.screenText());
            if (steps_.empty()) return;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step();
        });
    }
    std::function<void()> press(std::vector<int> keys) {
        // The keys are captured by value, so the step still has them when it runs after press has
        // returned.
        return [this, keys] { typeKeys(console, keys); };
    }
    bool shown(std::size_t i, const std::string& text) const {
        // An index past the screens kept answers false instead of failing.
        return i < screens.size() && screens[i].find(text) != std::string::npos;
    }
    std::vector<int> shownIds(const FileViewer& viewer) {
        std::vector<int> ids;
        for (int i = 0; i < viewer.getFilled(); ++i)
            ids.push_back(std::atoi(viewer.rowAt(i).text.c_str()));
        return ids;
    }

    std::vector<std::string> screens;

  private:
    std::deque<std::function<void()>> steps_;
};

TEST_F(CommandTest, DeleteAsksAndDeletesOnOkOnly) {
    const struct {
        int key;
        int answer;
        std::vector<int> left;
    } cases[] = {
        {key::Delete, key::Enter, {2, 3}},
        {key::F8, key::Enter, {3}},
        {key::Delete, key::Escape, {3}},
    };
    // All cases share one viewer and one file, so deletions add up. Delete then Ok removes 1,
    // leaving {2, 3}. F8 then Ok removes 2, leaving {3}. Delete then Escape cancels, so {3}
    // remains.
    auto viewer = makeViewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " answer " << c.answer);
        screens.clear();
        // The first wait is the confirmation question, and the second is back on the page, where
        // Escape ends run.
        onWaits({press({c.answer}), press({key::Escape})});
        typeKeys(console, {c.key});
        EXPECT_EQ(viewer->run(record.data()), key::Escape);
        EXPECT_TRUE(shown(0, kConfirmText));
        EXPECT_EQ(shownIds(*viewer), c.left);
        EXPECT_EQ(files.countRecords(), static_cast<int>(c.left.size()));
        // The Id cell is 11 characters wide and followed by a blank, so the first 12 characters
        // show the top record's Id.
        EXPECT_EQ(recordRow(0).substr(0, 12), "          " + std::to_string(c.left[0]) + " ");
    }
}

TEST_F(CommandTest, DeleteRefusedByAnotherProcessesLockWaitsThenGivesUp) {
    RecordingLockWait lockWait;
    setLockWaitUi(&lockWait);
    // The lock is taken on record 1, the first in physical order, which is also the row under the
    // cursor.
    LockingProcess holder(files.dataPath());
    ASSERT_TRUE(holder.locked());
    auto viewer = makeViewer();
    onWaits({[this] {
                 // Ok, then Ctrl-Z once the wait has gone on for a while.
                 typeKeys(console, {key::Enter});
                 console.pushDelay(2500);
                 console.pushKey(key::CtrlZ);
             },
             press({key::Enter}), press({key::Escape})});
    typeKeys(console, {key::Delete});
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    ASSERT_FALSE(lockWait.shown.empty());
    // The wait window names the data file, followed by the engine status in parentheses.
    EXPECT_EQ(lockWait.shown[0], "File Locked, waiting: " + files.dataPath() + "(84)");
    EXPECT_TRUE(shown(1, "Unable to delete record")) << (screens.size() > 1 ? screens[1] : "");
    // The error window also shows the engine's own text for status 84.
    EXPECT_TRUE(shown(1, statusText(84).c_str()));
    EXPECT_EQ(files.countRecords(), 3);
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{1, 2, 3}));
}

TEST_F(CommandTest, EnterOnARecordAnotherProcessDeletedSaysSo) {
    auto viewer = makeViewer();
    const std::string path = files.dataPath();
    onWaits({[this, path] {
                 // The child deletes record 1, the first record, through a handle of its own,
                 // while the viewer still shows that record on the page.
                 int deleted = inChildProcess([&path] {
                     BtrieveFile other;
                     std::vector<unsigned char> data(4096);
                     char key[256] = {};
                     if (other.open(path.c_str()) != 0) return 1;
                     other.setDataLength(4096);
                     if (other.stepFirst(key, data.data()) != 0) return 2;
                     return other.deleteRecord(0) == 0 ? 0 : 3;
                 });
                 EXPECT_EQ(deleted, 0);
                 typeKeys(console, {key::Enter});
             },
             press({key::Enter}), press({key::Escape})});
    // After the second Enter clears the error, the third step's Escape ends run.
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    ASSERT_GE(screens.size(), 2u);
    EXPECT_TRUE(shown(1, "Error getting record")) << screens[1];
    EXPECT_NE(viewer->getCurrentStatus(), 0);
    // The row stays on the page until something refills it.
    EXPECT_EQ(recordRow(0).substr(0, 12), "          1 ");
}

TEST_F(CommandTest, EnterOnAReadableRecordShowsNothingYet) {
    auto viewer = makeViewer();
    std::vector<unsigned char> before = console.snapshot();
    onWaits({press({key::Escape})});
    typeKeys(console, {key::Enter});
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    // Only the wait that was given Escape took place, so Enter opened no window that waited for
    // input.
    EXPECT_EQ(screens.size(), 1u);
    EXPECT_EQ(viewer->getCurrentStatus(), 0);
}

TEST_F(CommandTest, CommandsOfOtherScreensDoNothingYet) {
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    std::vector<unsigned char> before = console.snapshot();
    // These are the key codes this test expects the viewer to ignore for now.
    const int keys[] = {key::Insert,
                        key::F5,
                        key::CtrlInsert,
                        key::CtrlF1 + 7,
                        key::CtrlDelete,
                        1050,
                        1020,
                        1034,
                        1044,
                        1035,
                        1031,
                        1033,
                        1019,
                        1036,
                        key::F2,
                        key::F3,
                        2086,
                        1018,
                        1023,
                        1021,
                        1024,
                        12,
                        'a',
                        key::F10};
    for (int k : keys) {
        SCOPED_TRACE(k);
        console.pushDelay(1);
        console.pushKey(k);
    }
    typeKeys(console, {key::Escape});
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    // An unchanged screen shows that none of the keys left anything drawn, and the count of 3
    // shows that none of them deleted a record.
    EXPECT_EQ(console.snapshot(), before);
    EXPECT_EQ(files.countRecords(), 3);
}

TEST_F(CommandTest, DeleteOnAnEmptyPageDoesNothing) {
    auto viewer = makeViewer();
    // No record has an Id above 100, so the first page is empty.
    viewer->setFilterText("Id > 100");
    onWaits({});
    typeKeys(console, {key::Delete});
    // The empty page hands the key over and the loop ends; no question asked.
    EXPECT_EQ(viewer->run(record.data()), 0);
    // With no wait at all, the Delete was never asked about.
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(files.countRecords(), 3);
}

TEST_F(CommandTest, CtrlRRefillsThePage) {
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    {
        // The second handle closes at the end of the block, so the insert is finished before the
        // viewer reads again.
        BtrieveFile other;
        ASSERT_EQ(other.open(files.dataPath().c_str()), 0);
        // The 10 bytes are laid out as the file's fields: a 4-byte Id, then Name padded with
        // blanks to its 6 characters.
        unsigned char data[10] = {};
        int32_t id = 7;
        std::memcpy(data, &id, 4);
        std::memcpy(data + 4, "N7    ", 6);
        ASSERT_EQ(other.insert(data, 0), 0);
    }
    // Home alone does not reread the file, so the new record stays unseen until Ctrl-R.
    runKeys(*viewer, {key::Home});
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{1, 2, 3}));
    runKeys(*viewer, {kCtrlR});
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(recordRow(3).substr(0, 12), "          7 ");
}

TEST_F(CommandTest, F1ShowsTheViewerHelpPage) {
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    std::vector<unsigned char> before = console.snapshot();
    // The first Escape closes the help page, and the second ends the viewer's loop.
    onWaits({press({key::Escape}), press({key::Escape})});
    typeKeys(console, {key::F1});
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(shown(0, helpPageLines(HELP_VIEWER_KEYS)[1])) << screens[0];
    // An unchanged screen shows that closing the help page put back what it covered.
    EXPECT_EQ(console.snapshot(), before);
}

TEST_F(CommandTest, EscapeAndAltXBothEndTheLoop) {
    auto viewer = makeViewer();
    // Down moves the cursor to row 1, whose record is Id 2.
    typeKeys(console, {key::Down, key::Escape});
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    // The record under the cursor is handed out.
    int32_t id = 0;
    std::memcpy(&id, record.data(), 4);
    EXPECT_EQ(id, 2);
    typeKeys(console, {kAltX});
    EXPECT_EQ(viewer->run(record.data()), kAltX);
    // The cursor is kept between calls of run, so the second run starts on row 1.
    EXPECT_EQ(viewer->getCursorRow(), 1);
}

TEST_F(CommandTest, TheMainFlowRunsTheViewerUntilEscapeOrAltX) {
    // The console is filled first, so the comparison below proves that runViewer puts back
    // everything it drew over.
    console.fill('.', 0x07);
    std::vector<unsigned char> before = console.snapshot();
    const struct {
        int key;
        bool endsProgram;
    } cases[] = {{key::Escape, false}, {kAltX, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        screens.clear();
        onWaits({press({key::Down, key::Right}), press({c.key})});
        // runViewer answers true only for Alt-X, which ends the program, and false for Escape.
        EXPECT_EQ(runViewer(files.file(), files.definition()), c.endsProgram);
        ASSERT_EQ(screens.size(), 2u);
        // Full width from row 2, records from row 6.
        EXPECT_EQ(screens[0].substr(81 * 6 + 1, 12), "          1 ");
        EXPECT_EQ(console.snapshot(), before);
    }
}

TEST_F(CommandTest, DeletingTheLastRecordLeavesAnEmptyPageThatStillLeaves) {
    auto viewer = makeViewer();
    // Each of the first two steps answers Ok and presses Delete again for the next record. The
    // third step answers Ok to the last delete, and the fourth presses Escape on the empty page.
    onWaits({press({key::Enter, key::Delete}), press({key::Enter, key::Delete}),
             press({key::Enter}), press({key::Escape})});
    typeKeys(console, {key::Delete});
    // The third delete empties the page; Escape on the empty page ends the loop.
    EXPECT_EQ(viewer->run(record.data()), key::Escape);
    EXPECT_EQ(viewer->getFilled(), 0);
    EXPECT_EQ(files.countRecords(), 0);
    // All three deletes showed the confirmation question, one at each of the first three waits.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(shown(i, kConfirmText)) << i;
}

TEST_F(CommandTest, AnEmptyFileOpensAndLeaves) {
    ASSERT_EQ(files.addFile("Empty", {{"Id", kTypeInteger, 4}}, true, {}), 0);
    const struct {
        int key;
        bool endsProgram;
    } cases[] = {{key::Escape, false}, {kAltX, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        screens.clear();
        // A key that does nothing first: the empty page hands it back and the
        // viewer is run again.
        onWaits({press({key::Down}), press({c.key})});
        EXPECT_EQ(runViewer(files.file(), files.definition()), c.endsProgram);
        // There are two waits: the empty page returned Down, and runViewer ran the viewer again.
        EXPECT_EQ(screens.size(), 2u);
    }
}

}  // namespace
}  // namespace kvx::viewertest
