// The lock wait against the real record manager: a second process holds a
// record lock or a transaction; the operation waits with the message shown,
// Ctrl-Z gives 84 or 85 back, and without it the operation goes through by
// itself once the other process lets go.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/btrieve/EngineFixture.h"
#include "tests/btrieve/RecordingLockWait.h"

extern char** environ;

namespace {

using kvx::BtrieveFile;
using kvx::test::kRecordLength;
using kvx::test::makeRecord;
using kvx::test::RecordingLockWait;
using kvx::test::TestRecord;

// The helper process: started with a mode and a file, it answers "ready
// <status>" once it holds its lock, and lets go when told to.
class LockHolder {
  public:
    LockHolder(const char* mode, const std::string& file) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char* argv[] = {const_cast<char*>(KVX_LOCK_HOLDER), const_cast<char*>(mode),
                        const_cast<char*>(file.c_str()), nullptr};
        if (posix_spawn(&pid_, KVX_LOCK_HOLDER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
    }
    ~LockHolder() {
        letGo();
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
        }
        if (fromChild_ >= 0) close(fromChild_);
    }

    // The helper's "ready" line, or "" after 10 seconds without one.
    std::string waitReady() {
        std::string line;
        pollfd p{fromChild_, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
            char buffer[64];
            ssize_t n = read(fromChild_, buffer, sizeof(buffer));
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        return line;
    }
    void letGo() {
        if (toChild_ < 0) return;
        ssize_t ignored = write(toChild_, "go\n", 3);
        (void)ignored;
        close(toChild_);
        toChild_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Polls briefly so retries against the real engine do not spin.
class PacedLockWait : public RecordingLockWait {
  public:
    int pollKey(int timeoutMs) override {
        usleep(2000);
        return RecordingLockWait::pollKey(timeoutMs);
    }
};

class EngineLockWait : public kvx::test::RealEngineTest {
  protected:
    void SetUp() override {
        RealEngineTest::SetUp();
        name_ = path("locked.dat");
        createWith(name_, {makeRecord(1, "one"), makeRecord(2, "two")});
        ASSERT_EQ(file_.open(name_.c_str()), 0);
        kvx::setLockWaitUi(&ui_);
    }
    void TearDown() override {
        kvx::setLockWaitUi(nullptr);
        RealEngineTest::TearDown();
    }
    // Makes the first record current (plain reads ignore other users' locks).
    void readFirst() {
        file_.setDataLength(kRecordLength);
        ASSERT_EQ(file_.getFirst(key_, &record_, 0), 0);
    }
    std::string waitingText(int status) const {
        return "File Locked, waiting: " + name_ + "(" + std::to_string(status) + ")";
    }

    std::string name_;
    BtrieveFile file_;
    PacedLockWait ui_;
    unsigned char key_[256] = {};
    TestRecord record_{};
};

TEST_F(EngineLockWait, RecordLockIsWaitedOutUntilTheOtherProcessLetsGo) {
    readFirst();
    LockHolder holder("record", name_);
    ASSERT_EQ(holder.waitReady(), "ready 0\n");
    ui_.onShow = [&](int shown) {
        if (shown == 3) holder.letGo();  // a few retries first, then the lock goes
    };
    std::strncpy(record_.name, "changed", sizeof(record_.name));
    EXPECT_EQ(file_.update(&record_, 0), 0);
    ASSERT_GE(ui_.shown.size(), 3u);
    EXPECT_EQ(ui_.shown[0], waitingText(84));
    EXPECT_EQ(ui_.visible, 0) << "the message is gone";

    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getFirst(key_, &record_, 0), 0);
    EXPECT_STREQ(record_.name, "changed");
}

TEST_F(EngineLockWait, CtrlZGivesBackRecordLockedAndALaterTrySucceeds) {
    readFirst();
    LockHolder holder("record", name_);
    ASSERT_EQ(holder.waitReady(), "ready 0\n");
    ui_.keys = {0, 0, 26};
    EXPECT_EQ(file_.deleteRecord(0), 84);
    EXPECT_EQ(file_.status(), 84);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0], waitingText(84));
    EXPECT_EQ(ui_.polls, 3);

    holder.letGo();
    EXPECT_EQ(file_.deleteRecord(0), 0) << "the failed try kept the current record";
}

TEST_F(EngineLockWait, TransactionIsWaitedOutUntilItEnds) {
    LockHolder holder("transaction", name_);
    ASSERT_EQ(holder.waitReady(), "ready 0\n");
    ui_.onShow = [&](int shown) {
        if (shown == 2) holder.letGo();
    };
    TestRecord added = makeRecord(3, "three");
    file_.setDataLength(kRecordLength);
    EXPECT_EQ(file_.insert(&added, 0), 0);
    ASSERT_GE(ui_.shown.size(), 2u);
    EXPECT_EQ(ui_.shown[0], waitingText(85));
}

TEST_F(EngineLockWait, CtrlZGivesBackFileLocked) {
    LockHolder holder("transaction", name_);
    ASSERT_EQ(holder.waitReady(), "ready 0\n");
    ui_.keys = {26};
    TestRecord added = makeRecord(3, "three");
    file_.setDataLength(kRecordLength);
    EXPECT_EQ(file_.insert(&added, 0), 85);
    EXPECT_EQ(ui_.shown.size(), 1u);
    holder.letGo();
    file_.setDataLength(kRecordLength);
    EXPECT_EQ(file_.insert(&added, 0), 0);
}

}  // namespace
