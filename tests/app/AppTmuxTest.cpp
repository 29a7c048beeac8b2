// The kvx program end to end in a real terminal: it runs inside a private
// tmux server (tmux makes its own pseudo-terminal, so none is needed here),
// keys go in with `tmux send-keys`, the screen comes back with
// `tmux capture-pane`. Also --help, --version and the refusal without a
// terminal, which need no tmux.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "dictionary/DictionaryDef.h"
#include "tests/dictionary/DictionaryFixture.h"

#ifndef KVX_PROGRAM
#error "KVX_PROGRAM must name the kvx program"
#endif

#include "tests/tui/TmuxDriver.h"

namespace {

using kvx::tmuxtest::hexBytes;
using kvx::tmuxtest::runCommand;
using kvx::tmuxtest::shellQuote;

// A detached 100 x 30 session in a private server whose pane runs kvx with
// arguments between a marker line and a report of its exit status and of
// whether the terminal modes came back.
class KvxSession {
  public:
    explicit KvxSession(const std::string& arguments) {
        static int serial = 0;
        socket_ = "kvx-app-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        config_ = "/tmp/" + socket_ + ".conf";
        std::ofstream(config_) << "set -g default-terminal \"xterm-256color\"\n"
                               << "set -g escape-time 0\n";
        std::string pane =
            "unset KVX_ENGINE DDFPATH; ulimit -c 0; saved=$(stty -g); printf 'BEFORE-MARKER\\n'; " +
            shellQuote(KVX_PROGRAM) + " " + arguments +
            "; status=$?; [ \"$(stty -g)\" = \"$saved\" ] && echo TTY-RESTORED; "
            "echo EXIT=$status; exec sleep 120";
        runCommand(tmux() + " new-session -d -x 100 -y 30 " +
                   shellQuote("sh -c " + shellQuote(pane)) + " 2>&1");
    }
    ~KvxSession() {
        runCommand(tmux() + " kill-server >/dev/null 2>&1");
        std::remove(config_.c_str());
    }
    KvxSession(const KvxSession&) = delete;
    KvxSession& operator=(const KvxSession&) = delete;

    std::string screen() { return runCommand(tmux() + " capture-pane -p -t 0 2>/dev/null"); }
    void keys(const std::string& names) { runCommand(tmux() + " send-keys -t 0 " + names); }
    void type(const std::string& text) {
        runCommand(tmux() + " send-keys -t 0 -l " + shellQuote(text));
    }

    // Polls the screen until wanted holds (at most 10 s); the last screen.
    bool waitFor(const std::function<bool(const std::string&)>& wanted,
                 std::string* last = nullptr) {
        std::string s;
        for (int i = 0; i < 200; ++i) {
            s = screen();
            if (wanted(s)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (last) *last = s;
        return wanted(s);
    }
    bool waitForText(const std::string& text, std::string* last = nullptr) {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                       last);
    }

  private:
    std::string tmux() const { return "tmux -L " + socket_ + " -f " + config_; }
    std::string socket_;
    std::string config_;
};

bool haveTmux() {
    int status = -1;
    runCommand("tmux -V >/dev/null 2>&1", &status);
    return status == 0;
}

TEST(AppTerminalTest, HelpAndVersionPrintWithoutATerminal) {
    int status = -1;
    std::string out = runCommand(shellQuote(KVX_PROGRAM) + " --version </dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Kestrova v1.00.152\n");
    out = runCommand(shellQuote(KVX_PROGRAM) + " -d x --help </dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Usage: kvx [-d DIRECTORY] [DATAFILE]"), std::string::npos) << out;
}

TEST(AppTerminalTest, RefusesToStartWithoutATerminal) {
    int status = -1;
    std::string out = runCommand(shellQuote(KVX_PROGRAM) + " -d x </dev/null 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
}

TEST(AppTerminalTest, FileListTypingOpeningAndLeaving) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    unsetenv("KVX_ENGINE");
    kvx::fixtures::DictionaryFixture dictionary;
    ASSERT_TRUE(dictionary.ok());
    dictionary.addFile(2, "Accounts", "acct.dat");
    std::string location = dictionary.pathOf("invoice.dat").c_str();
    std::vector<unsigned char> record = dictionary.addCustomerFile(location.c_str());
    dictionary.addFile(3, "Orders", "orders.dat");
    ASSERT_TRUE(dictionary.ok());
    // Customer's data file exists, so Enter opens it.
    {
        kvx::DictionaryDef definition(record.data(), location.c_str(), nullptr);
        ASSERT_TRUE(definition.loaded);
        ASSERT_EQ(definition.createFile(false), 0);
    }

    KvxSession session("-d " + shellQuote(dictionary.directory().c_str()));
    std::string s;
    ASSERT_TRUE(session.waitForText(" Alt-O=Open Options ", &s)) << s;
    EXPECT_NE(s.find("Kestrova v1.00.152"), std::string::npos) << s;
    EXPECT_NE(s.find(std::string(dictionary.directory().c_str()) + "/file.ddf"), std::string::npos)
        << s;
    EXPECT_NE(s.find("Accounts              acct.dat"), std::string::npos) << s;

    // Typing jumps: the list starts at the name and the popup shows the text.
    session.type("cu");
    ASSERT_TRUE(session.waitForText(" CU ", &s)) << s;
    EXPECT_NE(s.find("Customer              " + location.substr(0, 30)), std::string::npos) << s;

    // Enter opens the file; whatever shows for it is left with Escape, and
    // the list comes back.
    session.keys("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s = session.screen();
    EXPECT_EQ(s.find("Error opening"), std::string::npos) << s;
    EXPECT_EQ(s.find("File does not exist"), std::string::npos) << s;
    if (s.find(" Alt-O=Open Options ") == std::string::npos) session.keys("Escape");
    ASSERT_TRUE(session.waitForText(" Alt-O=Open Options ", &s)) << s;

    session.keys("Escape");
    ASSERT_TRUE(session.waitForText("EXIT=", &s)) << s;
    EXPECT_NE(s.find("EXIT=0"), std::string::npos) << s;
    EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
    EXPECT_NE(s.find("BEFORE-MARKER"), std::string::npos) << s;
    EXPECT_EQ(s.find("Kestrova"), std::string::npos) << s;
}

TEST(AppTerminalTest, MissingDictionaryAndEscapeExitsWithOne) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    KvxSession session("-d /nonexistent-kvx-dictionary");
    std::string s;
    ASSERT_TRUE(session.waitForText("Error opening dictionary files", &s)) << s;
    EXPECT_NE(s.find("12: File Not Found"), std::string::npos) << s;
    session.keys("Escape");
    ASSERT_TRUE(session.waitForText("EXIT=", &s)) << s;
    EXPECT_NE(s.find("EXIT=1"), std::string::npos) << s;
    EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
    EXPECT_NE(s.find("BEFORE-MARKER"), std::string::npos) << s;
}

}  // namespace
