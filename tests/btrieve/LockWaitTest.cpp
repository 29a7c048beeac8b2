// The central call's lock wait on the scripted engine: retries about once a
// second with the message shown, Ctrl-Z gives the lock status back, lock
// biases, and the file's mutex let go while the message waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "btrieve/BtrieveFile.h"
#include "tests/btrieve/FakeEngineFixture.h"

namespace {

using kvx::BtrieveFile;
using kvx::test::RecordingLockWait;

// Reaches the central call directly, to send lock-biased operations.
class ProbeFile : public BtrieveFile {
  public:
    using BtrieveFile::call;
};

class LockWait : public kvx::test::FakeEngineTest {
  protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        ASSERT_EQ(file_.open("c:/data/cust.dat+owner"), 0);
        fake_->callCount = 0;
        kvx::setLockWaitUi(&ui_);
    }
    void TearDown() override {
        // Closed while the fake is still the loaded engine, with no lock
        // status left over from the test.
        fake_->defaultStatus = 0;
        fake_->replyNext = fake_->replyCount;
        file_.close();
        FakeEngineTest::TearDown();
    }
    ProbeFile file_;
    RecordingLockWait ui_;
    unsigned char key_[256] = {};
    unsigned char record_[64] = {};
};

TEST_F(LockWait, RetriesUntilTheLockGoesShowingTheMessageBetweenTries) {
    reply(84);
    reply(85);
    reply(0, {9, 9}, 2);
    file_.setDataLength(sizeof(record_));
    EXPECT_EQ(file_.getFirst(key_, record_, 0), 0);
    EXPECT_EQ(file_.dataLength(), 2);
    EXPECT_EQ(calls(), 3);
    ASSERT_EQ(ui_.shown.size(), 2u);
    EXPECT_EQ(ui_.shown[0], "File Locked, waiting: c:/data/cust.dat(84)");
    EXPECT_EQ(ui_.shown[1], "File Locked, waiting: c:/data/cust.dat(85)");
    EXPECT_EQ(ui_.hides, 2);
    EXPECT_EQ(ui_.visible, 0);
    EXPECT_EQ(ui_.polls, 22) << "eleven polls of 100 ms between tries";
    EXPECT_EQ(ui_.lastTimeout, 100);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(i).operation, 12) << i;
}

TEST_F(LockWait, CtrlZGivesTheLockStatusBack) {
    for (int status : {84, 85}) {
        // A retry would succeed: only the Ctrl-Z keeps the lock status.
        fake_->callCount = fake_->replyCount = fake_->replyNext = 0;
        reply(status);
        ui_.keys = {0, 26};
        ui_.nextKey = 0;
        ui_.polls = 0;
        unsigned char record[64] = {};
        file_.setDataLength(sizeof(record));
        EXPECT_EQ(file_.update(record, 0), status);
        EXPECT_EQ(file_.status(), status);
        EXPECT_EQ(calls(), 1) << "no retry after Ctrl-Z";
        EXPECT_EQ(ui_.polls, 2) << "the key ends the polling";
        EXPECT_EQ(ui_.visible, 0);
    }
}

TEST_F(LockWait, OtherKeysRetryAtOnce) {
    reply(84);
    reply(84);
    reply(0);
    ui_.keys = {'x', 27};
    EXPECT_EQ(file_.deleteRecord(0), 0);
    EXPECT_EQ(calls(), 3);
    EXPECT_EQ(ui_.polls, 2) << "each key ended one wait after one poll";
}

TEST_F(LockWait, NoWaitBiasesReturnAtOnceWaitBiasesAreWaitedOutHere) {
    struct Case {
        int operation;
        int sent;  // what the engine must see
        bool waits;
    } cases[] = {
        {12 + 200, 212, false}, {12 + 400, 412, false}, {12 + 100, 212, true},
        {24 + 300, 424, true},  {12, 12, true},
    };
    for (const Case& c : cases) {
        fake_->callCount = fake_->replyCount = fake_->replyNext = 0;
        ui_.shown.clear();
        reply(84);
        reply(0);
        std::uint16_t length = sizeof(record_);
        const std::uint16_t status =
            file_.call(static_cast<std::uint16_t>(c.operation), record_, length, key_, 0);
        EXPECT_EQ(status, c.waits ? 0 : 84) << c.operation;
        EXPECT_EQ(calls(), c.waits ? 2 : 1) << c.operation;
        EXPECT_EQ(call(0).operation, c.sent) << c.operation;
        EXPECT_EQ(ui_.shown.size(), c.waits ? 1u : 0u) << c.operation;
    }
}

TEST_F(LockWait, OtherThreadsCanUseTheFileWhileTheMessageWaits) {
    reply(84);
    reply(0, {1, 0, 0, 0}, 4);  // the other thread's Get Position
    reply(0);
    std::atomic<std::uint32_t> seen{0};
    ui_.onShow = [&](int) {
        // Runs while the waiting call is between tries; it would block here
        // forever if that call still held the file's mutex.
        std::thread other([&] { seen = file_.getPosition(); });
        other.join();
    };
    EXPECT_EQ(file_.stepFirst(key_, record_), 0);
    EXPECT_EQ(seen.load(), 1u);
    EXPECT_EQ(calls(), 3);
}

TEST_F(LockWait, TheSilentDefaultWaitsAboutASecondPerRetry) {
    kvx::setLockWaitUi(nullptr);
    reply(85);
    reply(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file_.stepFirst(key_, record_), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_EQ(calls(), 2);
}

}  // namespace
