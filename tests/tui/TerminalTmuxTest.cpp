// End to end on a real terminal: tui_key_probe runs inside a private tmux
// server (tmux makes its own pseudo-terminal, so no terminal is needed here);
// keys go in with `tmux send-keys`, the screen comes back with
// `tmux capture-pane`. Checks windows, key numbers, mouse, resize, and that
// the screen and terminal modes are restored on exit, on ending signals and
// across a stop and continue.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#ifndef KVX_KEY_PROBE
#error "KVX_KEY_PROBE must name the probe program"
#endif

#include "tests/tui/TmuxDriver.h"

namespace {

using kvx::tmuxtest::hexBytes;
using kvx::tmuxtest::runCommand;
using kvx::tmuxtest::shellQuote;

class TmuxSession {
  public:
    // Starts a detached 100 x 30 session whose pane runs the probe between
    // a marker line and a report of its exit status and terminal modes.
    TmuxSession(const std::string& term) {
        // The counter is shared by every session made in this process, so each one gets its own
        // socket name; the second session in process 4242 would use "kvx-tui-test-4242-2", and two
        // sessions never reach the same server.
        static int serial = 0;
        socket_ = "kvx-tui-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        config_ = "/tmp/" + socket_ + ".conf";
        // Setting escape-time to 0 makes tmux pass a lone Escape to the probe at once, instead of
        // holding it back to see whether more bytes of a sequence follow.
        std::ofstream(config_) << "set -g default-terminal \"" << term << "\"\n"
                               << "set -g escape-time 0\n";
        // Core dumps are off, so the SIGABRT case leaves no core file behind. The marker is
        // printed on the normal screen before the probe starts, so it is hidden while the probe
        // uses the alternate screen and shows again once that screen is left. TTY-RESTORED appears
        // only if `stty -g` after the run matches the value saved before it. `exec sleep` keeps
        // the pane open so the EXIT line can still be captured.
        std::string pane = "ulimit -c 0; saved=$(stty -g); printf 'BEFORE-MARKER\\n'; " +
                           std::string(KVX_KEY_PROBE) +
                           "; status=$?; [ \"$(stty -g)\" = \"$saved\" ] && echo TTY-RESTORED; "
                           "echo EXIT=$status; exec sleep 120";
        int status = -1;
        // The script is quoted once for `sh -c` and again so that the whole command reaches
        // new-session as a single argument through the popen shell.
        runCommand(tmux() + " new-session -d -x 100 -y 30 " +
                       shellQuote("sh -c " + shellQuote(pane)) + " 2>&1",
                   &status);
        // If popen itself fails, runCommand returns without setting the status, so it stays -1 and
        // the session counts as not started.
        started_ = status == 0;
    }
    ~TmuxSession() {
        runCommand(tmux() + " kill-server >/dev/null 2>&1");
        std::remove(config_.c_str());
    }
    bool started() const { return started_; }
    // The private server holds only this one session, so target 0 always reaches the probe's pane.
    void sendKeys(const std::string& args) { runCommand(tmux() + " send-keys -t 0 " + args); }
    std::string capture() { return runCommand(tmux() + " capture-pane -p -t 0"); }
    void resize(int cols, int rows) {
        runCommand(tmux() + " resize-window -t 0 -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows));
    }
    // Waits up to 5 s for text on the screen.
    bool waitFor(const std::string& text) {
        // The loop makes 250 tries 20 ms apart, and each try also starts a tmux process, so a miss
        // takes somewhat longer than 5 s. On a miss it returns false, and the caller prints the
        // last capture.
        for (int i = 0; i < 250; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    // Every command names both the private socket and the config file, so it never talks to a tmux
    // server the user already runs.
    std::string tmux() const { return "tmux -L " + socket_ + " -f " + config_; }
    std::string socket_;
    std::string config_;
    bool started_ = false;
};

struct KeyCase {
    const char* sendKeys;  // arguments of tmux send-keys
    int key;
};

// The entries are sent in this order, one press each, and the test counts them. Each number is the
// key code the probe must report for that key name. The last entry sends its bytes as literal text
// through -l.
const KeyCase kKeys[] = {
    {"F1", 1059},      {"F2", 1060},          {"F5", 1063},     {"F10", 1068},
    {"F11", 1133},     {"F12", 1134},         {"S-F1", 2084},   {"S-F10", 2093},
    {"C-F1", 1094},    {"C-F10", 1103},       {"M-F1", 1104},   {"M-F10", 1113},
    {"Home", 1071},    {"Up", 1072},          {"PPage", 1073},  {"Left", 1075},
    {"Right", 1077},   {"End", 1079},         {"Down", 1080},   {"NPage", 1081},
    {"IC", 1082},      {"DC", 1083},          {"BTab", 2015},   {"C-Left", 1115},
    {"C-Right", 1116}, {"C-End", 1117},       {"C-Home", 1119}, {"C-NPage", 1118},
    {"C-PPage", 1132}, {"C-Up", 1141},        {"C-Down", 1145}, {"C-IC", 1146},
    {"C-DC", 1147},    {"M-Up", 1152},        {"M-Down", 1160}, {"S-Left", 2075},
    {"S-Right", 2077}, {"S-Home", 2071},      {"S-End", 2079},  {"M-1", 1120},
    {"M-0", 1129},     {"M--", 1130},         {"M-=", 1131},    {"M-q", 1016},
    {"M-o", 1024},     {"M-p", 1025},         {"M-a", 1030},    {"M-l", 1038},
    {"M-z", 1044},     {"M-m", 1050},         {"M-x", 1045},    {"C-a", 1},
    {"C-q", 17},       {"C-s", 19},           {"C-z", 26},      {"C-c", 3},
    {"Tab", 9},        {"Enter", 13},         {"Escape", 27},   {"BSpace", 8},
    {"a", 'a'},        {"-l \xc3\xa9", 0x82},
};

// The helper waits for the second window as the sign that drawing has finished. The marker must be
// missing, because it was printed on the normal screen. An ASSERT failure here returns only from
// this helper, so the calling test goes on.
void expectProbeRuns(TmuxSession& session) {
    ASSERT_TRUE(session.waitFor("second window")) << session.capture();
    std::string screen = session.capture();
    EXPECT_NE(screen.find("first window"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xe2\x95\x94"), std::string::npos) << "no frame corner:\n" << screen;
    EXPECT_EQ(screen.find("BEFORE-MARKER"), std::string::npos) << "not on the alternate screen";
}

// The parameter becomes the default-terminal of the tmux config, so the probe runs under that
// TERM.
class TerminalTmux : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!kvx::tmuxtest::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed: the terminal test cannot run";
    }
};

TEST_P(TerminalTmux, KeysMouseResizeAndRestore) {
    TmuxSession session(GetParam());
    if (!session.started()) GTEST_SKIP() << "tmux cannot start a session here";
    expectProbeRuns(session);

    // The probe's count ends in a blank, so matching "Count: 1 " cannot also match "Count: 10".
    // The same trailing blank keeps "Last key: 1 " apart from "Last key: 17".
    int count = 0;
    for (const KeyCase& k : kKeys) {
        session.sendKeys(k.sendKeys);
        ++count;
        std::string expected = "Count: " + std::to_string(count) + " ";
        ASSERT_TRUE(session.waitFor(expected)) << "after " << k.sendKeys << ":\n"
                                               << session.capture();
        std::string screen = session.capture();
        EXPECT_NE(screen.find("Last key: " + std::to_string(k.key) + " "), std::string::npos)
            << "key " << k.sendKeys << ":\n"
            << screen;
    }

    // A left press and release at column 10, row 5, as SGR reports.
    session.sendKeys("-H " + hexBytes("\x1b[<0;11;6M"));
    // SGR reports count from 1, so 11;6 comes out as 10,5 on the probe's 0-based screen. A final M
    // marks a press and a final m marks a release.
    ASSERT_TRUE(session.waitFor("Last mouse: 2 at 10,5")) << session.capture();
    session.sendKeys("-H " + hexBytes("\x1b[<0;11;6m"));
    ASSERT_TRUE(session.waitFor("Last mouse: 4 at 10,5")) << session.capture();
    count += 2;

    // Resize: the probe sees the new size (it asks after the next key).
    session.resize(80, 24);
    // The probe only picks up the new size when it reads a key, so one harmless key is sent.
    session.sendKeys("b");
    ASSERT_TRUE(session.waitFor("Size: 80x24")) << session.capture();

    // Ctrl-X ends the probe normally. The pane script then prints EXIT=0 once the probe has gone.
    session.sendKeys("C-x");
    ASSERT_TRUE(session.waitFor("EXIT=0")) << session.capture();
    std::string screen = session.capture();
    // The marker shows again only once the alternate screen has been left, and TTY-RESTORED shows
    // only if the stty settings match.
    EXPECT_NE(screen.find("BEFORE-MARKER"), std::string::npos) << screen;
    EXPECT_NE(screen.find("TTY-RESTORED"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("second window"), std::string::npos) << screen;
}

// The function reads the probe's own "Pid: " line. It answers 0 when that line is missing or does
// not start with a number, and the callers reject anything up to 1, so kill is never sent to pid
// 0, which would signal the test's own process group.
pid_t probePid(TmuxSession& session) {
    std::string screen = session.capture();
    size_t at = screen.find("Pid: ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(screen.c_str() + at + 5));
}

// The shell reports death by a signal as 128 plus the signal number: SIGTERM 15 gives 143, SIGHUP
// 1 gives 129, and SIGABRT 6 gives 134. Each case needs a fresh session, because the probe it
// signals ends.
TEST_P(TerminalTmux, EndingSignalsRestoreTheTerminal) {
    struct {
        int signal;
        const char* exitLine;
    } cases[] = {{SIGTERM, "EXIT=143"}, {SIGHUP, "EXIT=129"}, {SIGABRT, "EXIT=134"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.exitLine);
        TmuxSession session(GetParam());
        if (!session.started()) GTEST_SKIP() << "tmux cannot start a session here";
        expectProbeRuns(session);
        pid_t pid = probePid(session);
        ASSERT_GT(pid, 1) << session.capture();
        ASSERT_EQ(kill(pid, c.signal), 0);
        ASSERT_TRUE(session.waitFor(c.exitLine)) << session.capture();
        std::string screen = session.capture();
        EXPECT_NE(screen.find("BEFORE-MARKER"), std::string::npos) << screen;
        EXPECT_NE(screen.find("TTY-RESTORED"), std::string::npos) << screen;
    }
}

// On SIGTSTP the probe must hand the normal screen back, so the marker shows. After SIGCONT it
// must redraw its windows and still read keys, which F3 checks.
TEST_P(TerminalTmux, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    TmuxSession session(GetParam());
    if (!session.started()) GTEST_SKIP() << "tmux cannot start a session here";
    expectProbeRuns(session);
    pid_t pid = probePid(session);
    ASSERT_GT(pid, 1) << session.capture();
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(session.waitFor("BEFORE-MARKER")) << session.capture();
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(session.waitFor("second window")) << session.capture();
    session.sendKeys("F3");
    ASSERT_TRUE(session.waitFor("Last key: 1061 ")) << session.capture();
    session.sendKeys("C-x");
    ASSERT_TRUE(session.waitFor("EXIT=0")) << session.capture();
    EXPECT_NE(session.capture().find("TTY-RESTORED"), std::string::npos) << session.capture();
}

// Every TEST_P of the suite runs once under each of these two TERM values.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTmux,
                         ::testing::Values("tmux-256color", "screen-256color"));

// Standard input and output go to /dev/null, so the probe has no terminal. Its stderr goes to a
// temporary file named after the shell's pid and is printed back, and `exit $rc` keeps the probe's
// own status. The test expects exactly one line, status 2, and no escape byte at all.
TEST(TerminalRequired, WithoutATerminalOneLineAndStatusTwo) {
    int status = -1;
    std::string direct =
        runCommand("sh -c " + shellQuote(std::string(KVX_KEY_PROBE) +
                                         " </dev/null >/dev/null 2>/tmp/kvx-probe-err-$$; "
                                         "rc=$?; cat /tmp/kvx-probe-err-$$; "
                                         "rm -f /tmp/kvx-probe-err-$$; exit $rc"),
                   &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(direct.find("needs a terminal"), std::string::npos) << direct;
    EXPECT_EQ(std::count(direct.begin(), direct.end(), '\n'), 1) << direct;
    EXPECT_EQ(direct.find('\x1b'), std::string::npos) << "touched the screen";
}

}  // namespace
