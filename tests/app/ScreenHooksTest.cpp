// What the program installs for the lower layers: the lock-wait message on
// the bottom row with its key poll, and the dictionary loader's messages as
// message boxes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/LockWaitWindow.h"
#include "app/MainFlow.h"
#include "btrieve/LockWaitUi.h"
#include "dictionary/DictionaryMessages.h"
#include "tests/app/AppTestSupport.h"
#include "tui/Colours.h"

namespace kvx::apptest {
namespace {

TEST(ScreenHooksTest, LockWaitShowsOnTheBottomRowAndGivesBackTheScreen) {
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    console.fill('.', 0x07);
    const std::vector<unsigned char> before = console.snapshot();
    LockWaitWindow window;
    window.show("File Locked, waiting: /data/cust.dat(84)");
    EXPECT_EQ(console.text(0, 24, 40), "File Locked, waiting: /data/cust.dat(84)");
    EXPECT_EQ(console.attrAt(0, 24), colourTable[2]);
    EXPECT_EQ(console.attrAt(79, 24), colourTable[2]);
    EXPECT_EQ(console.text(0, 23, 3), "...");

    // Nothing typed: the poll waits out its time and answers 0; a key is answered.
    EXPECT_EQ(window.pollKey(100), 0);
    typeKeys(console, {key::CtrlZ});
    EXPECT_EQ(window.pollKey(100), key::CtrlZ);
    window.hide();
    EXPECT_EQ(console.snapshot(), before);
}

TEST(ScreenHooksTest, DictionaryMessagesBecomeMessageBoxes) {
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    installScreenHooks();
    bool shown = false;
    console.setIdleHandler([&](MemoryConsole& c) {
        shown = c.findText("Field list not found") && c.findText("4: Key Value Not Found");
        c.setIdleHandler(nullptr);
        typeKeys(c, {key::Enter});
    });
    reportDictionaryMessage("Field list not found", "4: Key Value Not Found");
    EXPECT_TRUE(shown);
    setDictionaryMessageSink(nullptr);
    setLockWaitUi(nullptr);
}

// Shows what the bottom row says when the first key poll of a wait comes.
class ProbedLockWait : public LockWaitWindow {
  public:
    explicit ProbedLockWait(MemoryConsole& console) : console_(console) {}
    int pollKey(int timeoutMs) override {
        if (seen.empty()) seen = console_.text(0, 24, 80);
        return LockWaitWindow::pollKey(timeoutMs);
    }
    std::string seen;

  private:
    MemoryConsole& console_;
};

TEST(ScreenHooksTest, AnotherProcessLockIsWaitedOutWithTheMessageUntilCtrlZ) {
    unsetenv("KVX_ENGINE");
    ScratchDirectory scratch;
    std::string path = scratch.file("locked.btr");
    ASSERT_EQ(createNumberedFile(path, 3, defaultName), 0);

    // The holder keeps a transaction with an update of the first record open
    // until a line arrives on its standard input.
    int toHolder[2];
    int fromHolder[2];
    ASSERT_EQ(pipe(toHolder), 0);
    ASSERT_EQ(pipe(fromHolder), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        dup2(toHolder[0], 0);
        dup2(fromHolder[1], 1);
        close(toHolder[1]);
        close(fromHolder[0]);
        execl(KVX_LOCK_HOLDER, "kvx_lock_holder", "transaction", path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toHolder[0]);
    close(fromHolder[1]);
    char ready[64] = {};
    ssize_t n = read(fromHolder[0], ready, sizeof ready - 1);
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::string(ready).rfind("ready 0", 0), 0u) << ready;

    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    ProbedLockWait window(console);
    setLockWaitUi(&window);
    BtrieveFile file;
    ASSERT_EQ(file.open(path.c_str()), 0);
    NumberedRecord record{};
    char key[256] = {};
    file.setDataLength(kNumberedLength);
    ASSERT_EQ(file.getFirst(key, &record, 0), 0);
    typeKeys(console, {key::CtrlZ});
    int status = file.update(&record, 0);
    setLockWaitUi(nullptr);
    EXPECT_TRUE(status == 84 || status == 85) << status;
    EXPECT_EQ(window.seen.rfind("File Locked, waiting: " + path + "(", 0), 0u) << window.seen;
    EXPECT_EQ(console.text(0, 24, 4), "    ");  // the message is gone again

    (void)!write(toHolder[1], "\n", 1);
    close(toHolder[1]);
    close(fromHolder[0]);
    waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace kvx::apptest
