// TerminalConsole on a pseudo-terminal pair made here: the modes it sets and
// puts back, what it sends on open and close, keys and the lone Escape pause
// through the real input path, and a resize through the wake-up pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tui/Clipboard.h"
#include "tui/Input.h"
#include "tui/RawWindow.h"
#include "tui/TerminalConsole.h"

namespace kvx {
namespace {

// Each test gets a fresh pseudo-terminal pair: the console opens on slave_, and the test plays the
// terminal on master_, reading what the console sends and writing what a user would type.
class TerminalConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window size set on the pair is what getScreenSize and the resize test start from, so
        // 90x28 is checked later.
        struct winsize size {};
        size.ws_col = 90;
        size.ws_row = 28;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        // before_ keeps the slave's modes from before any console touches them, so the raw-mode
        // test can check that close puts them back exactly.
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        // TERM picks how the console leaves the screen on close; xterm-256color is the case that
        // has an alternate screen.
        setenv("TERM", "xterm-256color", 1);
    }
    void TearDown() override {
        // The console is closed before the descriptors, because closing writes its leaving
        // sequences to slave_ and resets its modes.
        console_.close();
        close(master_);
        close(slave_);
    }
    // Everything the console has sent so far.
    std::string drainOutput() {
        // Reads until the master has been silent for 50 ms, so a burst the console wrote in
        // several pieces comes back as one string.
        std::string out;
        char buffer[65536];
        for (;;) {
            struct pollfd p {
                master_, POLLIN, 0
            };
            if (poll(&p, 1, 50) <= 0) break;
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    void type(const std::string& bytes) {
        // Bytes written to the master arrive as input on the slave, which is where the console
        // reads keys.
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master_ = -1, slave_ = -1;
    struct termios before_ {};
    TerminalConsole console_;
};

TEST_F(TerminalConsoleTest, RefusesWhatIsNotATerminal) {
    // A pipe has no terminal modes, so open must fail; the test closes both ends itself because
    // the console never took them.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TerminalConsole other;
    EXPECT_FALSE(other.open(fds[0], fds[1]));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(TerminalConsoleTest, RawModeWhileOpenAndTheOldModesAfterwards) {
    ASSERT_TRUE(console_.open(slave_, slave_));
    // Only one console may be open at a time, even on the same terminal.
    EXPECT_FALSE(TerminalConsole().open(slave_, slave_)) << "a second console at the same time";
    struct termios raw {};
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    // Raw mode: no echo, no line editing, and Ctrl+C or Ctrl+Z arrive as bytes instead of signals.
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    std::string opening = drainOutput();
    // On open: alternate screen (1049), button-event mouse tracking (1002), SGR mouse encoding
    // (1006) and bracketed paste (2004); mode + 1 skips the ESC so the failure message prints.
    for (const char* mode : {"\x1b[?1049h", "\x1b[?1002h", "\x1b[?1006h", "\x1b[?2004h"})
        EXPECT_NE(opening.find(mode), std::string::npos) << "missing " << mode + 1;

    console_.close();
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    std::string closing = drainOutput();
    // Closing turns off each mode that open set and shows the cursor again.
    for (const char* mode :
         {"\x1b[?1049l", "\x1b[?1002l", "\x1b[?1006l", "\x1b[?2004l", "\x1b[?25h"})
        EXPECT_NE(closing.find(mode), std::string::npos) << "missing " << mode + 1;
}

TEST_F(TerminalConsoleTest, ClearsOnLeavingOnlyWithoutAnAlternateScreen) {
    struct {
        const char* term;
        bool clears;
    } cases[] = {{"xterm-256color", false}, {"linux", true}};
    for (auto c : cases) {
        setenv("TERM", c.term, 1);
        // console_ is reopened on each pass, so this also checks that a closed console can open
        // again.
        ASSERT_TRUE(console_.open(slave_, slave_)) << c.term;
        drainOutput();
        console_.close();
        std::string closing = drainOutput();
        size_t leave = closing.find("\x1b[?1049l");
        ASSERT_NE(leave, std::string::npos);
        EXPECT_EQ(closing.find("\x1b[2J", leave) != std::string::npos, c.clears) << c.term;
    }
}

TEST_F(TerminalConsoleTest, SizeCellsAndFlush) {
    ASSERT_TRUE(console_.open(slave_, slave_));
    // While use lives, the free functions below draw and read through console_, which is why
    // getScreenSize reports the pty's 90x28.
    ScopedConsole use(console_);
    int cols = 0, rows = 0;
    getScreenSize(cols, rows);
    EXPECT_EQ(cols, 90);
    EXPECT_EQ(rows, 28);
    drainOutput();
    {
        RawWindow w(10, 5, 20, 4, 0x1F, 0x1E);
        w.writeText(1, 1, "hello");
        // Nothing reaches the pty until flush, which sends the window's cells.
        console_.flush();
        std::string out = drainOutput();
        EXPECT_NE(out.find("hello"), std::string::npos);
        EXPECT_NE(out.find("\xe2\x95\x94"), std::string::npos);  // the frame corner
        // A second flush with nothing changed sends no bytes at all.
        console_.flush();
        EXPECT_EQ(drainOutput(), "");  // nothing changed, nothing sent
    }
}

TEST_F(TerminalConsoleTest, CopiedTextGoesToTheDesktopAsOsc52) {
    ASSERT_TRUE(console_.open(slave_, slave_));
    ScopedConsole use(console_);
    drainOutput();
    putClipboardText("Boston");
    // OSC 52 with target c, the text base64-encoded, ended by BEL.
    EXPECT_EQ(drainOutput(), "\x1b]52;c;Qm9zdG9u\x07");
    Estring back;
    getClipboardText(back);
    EXPECT_STREQ(back.c_str(), "Boston");
    // Clearing stops the copied text from carrying into later tests.
    clearClipboardText();
}

TEST_F(TerminalConsoleTest, KeysAndTheLoneEscapePause) {
    ASSERT_TRUE(console_.open(slave_, slave_));
    ScopedConsole use(console_);
    InputEvent e;
    // All three inputs go in one write, so the parser must split them: a CSI key sequence, a plain
    // byte, then ESC followed by x.
    type(
        "\x1b[1;5D"
        "a\x1bx");
    getEvent(e, 500);
    EXPECT_EQ(e.key, 1115);
    getEvent(e, 500);
    EXPECT_EQ(e.key, 'a');
    getEvent(e, 500);
    // ESC x comes back as one key with its own code, not as Escape followed by x.
    EXPECT_EQ(e.key, 1045);

    type("\x1b");
    uint32_t start = console_.milliseconds();
    // A zero timeout returns nothing, because a lone ESC may still be the start of a sequence.
    getEvent(e, 0);
    EXPECT_EQ(e.kind, EV_NONE);  // could still be the start of a sequence
    // With time to wait, the lone ESC becomes the Escape key after a pause of at least 20 ms and
    // well under 500 ms.
    getEvent(e, 1000);
    EXPECT_EQ(e.kind, EV_KEY);
    EXPECT_EQ(e.key, 27);
    EXPECT_GE(console_.milliseconds() - start, 20u);
    EXPECT_LT(console_.milliseconds() - start, 500u);

    start = console_.milliseconds();
    // With nothing typed, getEvent waits out the whole 100 ms and returns no event.
    getEvent(e, 100);
    EXPECT_EQ(e.kind, EV_NONE);
    EXPECT_GE(console_.milliseconds() - start, 100u);

    // SGR mouse report: button 0 pressed at 1-based column 3, row 4, which comes back as 0-based
    // col 2, row 3.
    type("\x1b[<0;3;4M");
    EXPECT_TRUE(inputPending());
    getEvent(e);
    EXPECT_EQ(e.kind, EV_LEFT_DOWN);
    EXPECT_EQ(e.col, 2);
    EXPECT_EQ(e.row, 3);
}

TEST_F(TerminalConsoleTest, ResizeArrivesThroughTheWakeUpPipe) {
    ASSERT_TRUE(console_.open(slave_, slave_));
    ScopedConsole use(console_);
    RawWindow w(0, 0, 0, 0, 0x17);
    // Text at column 85 lies outside the 60 columns the resize leaves.
    w.writeText(85, 20, "edge");
    console_.flush();
    drainOutput();
    struct winsize size {};
    size.ws_col = 60;
    size.ws_row = 20;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    // The signal only wakes the console through its pipe; the new size itself is read from the
    // pty.
    raise(SIGWINCH);  // normally the kernel sends it to the foreground group
    InputEvent e;
    getEvent(e, 30);  // the wait sees the pipe and repaints
    EXPECT_EQ(console_.columns(), 60);
    EXPECT_EQ(console_.rows(), 20);
    std::string repaint = drainOutput();
    // The repaint sends more than 60*20 = 1200 bytes, at least one per cell of the new screen.
    EXPECT_GT(repaint.size(), 60u * 20u);  // the whole screen again
}

}  // namespace
}  // namespace kvx
