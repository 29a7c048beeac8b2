// End to end on a real terminal: tui_dialog_probe runs inside a private tmux
// server and is driven with keys and mouse reports; the dialog's result and
// edited values come back on the screen after it has put the terminal back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TmuxDriver.h"

#ifndef KVX_DIALOG_PROBE
#error "KVX_DIALOG_PROBE must name the probe program"
#endif

namespace kvx::tmuxtest {
namespace {

// SGR mouse report of the left button at a screen cell (0-based).
std::string leftButton(int col, int row, bool press) {
    return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) +
           (press ? "M" : "m");
}

class DialogTmuxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed: the terminal test cannot run";
        session_ =
            std::make_unique<TmuxSession>(KVX_DIALOG_PROBE, 100, 30, "set -g set-clipboard on\n");
        if (!session_->started()) GTEST_SKIP() << "tmux cannot start a session here";
        ASSERT_TRUE(session_->waitFor(" Dialog probe ")) << session_->capture();
    }
    // Sends one key and waits until the screen shows expected.
    void key(const std::string& sendKeysArgs, const std::string& expected) {
        session_->sendKeys(sendKeysArgs);
        ASSERT_TRUE(session_->waitFor(expected)) << "after " << sendKeysArgs << ":\n"
                                                 << session_->capture();
    }
    std::unique_ptr<TmuxSession> session_;
};

TEST_F(DialogTmuxTest, KeysEditTheFieldChooseFromTheListAndCopy) {
    TmuxSession& s = *session_;
    EXPECT_NE(s.capture().find("[ OK ]"), std::string::npos) << s.capture();
    EXPECT_NE(s.capture().find("Apple"), std::string::npos) << s.capture();
    key("-l hello", "hello");
    s.sendKeys("S-Home");
    s.sendKeys("C-c");
    key("Tab", "hello");
    key("End", "Hazel");
    s.sendKeys("Up");
    key("c", " c ");  // type-ahead finds Cherry and shows its small window
    s.sendKeys("Enter");
    ASSERT_TRUE(s.waitFor("EXIT=0")) << s.capture();
    EXPECT_NE(s.capture().find("RESULT=13 TEXT=[hello] SELECTION=2 FRESH=0"), std::string::npos)
        << s.capture();
    EXPECT_EQ(s.pasteBuffer(), "hello");
}

TEST_F(DialogTmuxTest, MouseSelectsTogglesAndPresses) {
    TmuxSession& s = *session_;
    key("-l xy", "xy");
    // List item 4 (Elder) on screen row 8 + 3 + 4, the check box at (52, 11),
    // the OK button at (36, 19).
    s.sendBytes(leftButton(30, 15, true));
    s.sendBytes(leftButton(30, 15, false));
    s.sendBytes(leftButton(53, 11, true));
    s.sendBytes(leftButton(53, 11, false));
    ASSERT_TRUE(s.waitFor("[X]")) << s.capture();
    s.sendBytes(leftButton(38, 19, true));
    s.sendBytes(leftButton(38, 19, false));
    ASSERT_TRUE(s.waitFor("EXIT=0")) << s.capture();
    EXPECT_NE(s.capture().find("RESULT=13 TEXT=[xy] SELECTION=4 FRESH=1"), std::string::npos)
        << s.capture();
}

TEST_F(DialogTmuxTest, EscapeCancels) {
    TmuxSession& s = *session_;
    key("-l abc", "abc");
    s.sendKeys("Escape");
    ASSERT_TRUE(s.waitFor("EXIT=0")) << s.capture();
    EXPECT_NE(s.capture().find("RESULT=27 TEXT=[abc]"), std::string::npos) << s.capture();
}

}  // namespace
}  // namespace kvx::tmuxtest
