// TerminalConsole: terminal set-up and restore, signal handling through a
// wake-up pipe, input polling and decoding, output of the screen copy.
#include "tui/TerminalConsole.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kvx {

namespace {

// Alternate screen, Alt sends Escape (saved first), button-event mouse
// tracking with SGR coordinates, bracketed paste, cursor hidden, screen cleared.
const char kEnterModes[] =
    "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?25l\x1b[0m\x1b[H\x1b["
    "2J";
// The reverse, leaving a visible cursor of the terminal's default shape.
const char kLeaveModes[] =
    "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1036r\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
// Terminals without an alternate screen (the Linux console) get a cleared
// screen instead of the program's last picture.
const char kClearScreen[] = "\x1b[H\x1b[2J";

// Process-wide state shared with the signal handlers. g_terminalTaken says the
// terminal is in our modes, so restoring has work to do.
struct termios g_savedTermios;
int g_ttyFd = -1;
int g_outFd = -1;
volatile sig_atomic_t g_terminalTaken = 0;
bool g_clearOnLeave = false;
volatile sig_atomic_t g_resizeSeen = 0;
volatile sig_atomic_t g_continueSeen = 0;
int g_wakePipe[2] = {-1, -1};
TerminalConsole* g_openConsole = nullptr;
bool g_atexitInstalled = false;

const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

void writeAllRaw(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Async-signal-safe: write() and tcsetattr() only.
void restoreTerminal() {
    if (!g_terminalTaken) return;
    g_terminalTaken = 0;
    writeAllRaw(g_outFd, kLeaveModes, sizeof kLeaveModes - 1);
    if (g_clearOnLeave) writeAllRaw(g_outFd, kClearScreen, sizeof kClearScreen - 1);
    tcsetattr(g_ttyFd, TCSADRAIN, &g_savedTermios);
}

void wake(char why) {
    if (g_wakePipe[1] >= 0) {
        ssize_t ignored = write(g_wakePipe[1], &why, 1);
        (void)ignored;
    }
}

// Termination and fatal signals: put the terminal back, then let the
// previous action (the default, or a sanitizer's report) take the signal.
void onEndSignal(int sig) {
    int savedErrno = errno;
    restoreTerminal();
    sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
    raise(sig);  // blocked while this handler runs; delivered on return
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    g_resizeSeen = 1;
    wake('w');
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    g_continueSeen = 1;
    wake('c');
    errno = savedErrno;
}

// A stop request: the terminal goes back to the shell while we are stopped.
void onStop(int) {
    int savedErrno = errno;
    restoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = savedErrno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal ignored when we started (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN && handler != onResize && handler != onContinue) return;
    if (sigaction(sig, &action, &g_previous[sig]) == 0) g_installed[sig] = true;
}

void uninstallAll() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_installed[sig]) {
            sigaction(sig, &g_previous[sig], nullptr);
            g_installed[sig] = false;
        }
}

void restoreAtExit() {
    if (g_openConsole)
        g_openConsole->close();
    else
        restoreTerminal();
}

void terminalSize(int fd, int& cols, int& rows) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = 80;
        rows = 25;
    }
}

// The terminal has gone away (end of input, I/O error): end as on a hang-up.
[[noreturn]] void terminalLost() {
    restoreTerminal();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(129);
}

}  // namespace

bool haveTerminal(int inFd, int outFd) {
    return isatty(inFd) == 1 && isatty(outFd) == 1;
}

void requireTerminal(const char* programName) {
    if (haveTerminal(0, 1)) return;
    std::fprintf(stderr, "%s: needs a terminal (standard input and output must be a terminal)\n",
                 programName ? programName : "kvx");
    std::exit(2);
}

TerminalConsole::TerminalConsole() : screen_(80, 25, TerminalScreen::ColourMode::Ansi16) {}

TerminalConsole::~TerminalConsole() {
    close();
}

bool TerminalConsole::open(int inFd, int outFd) {
    if (open_ || g_openConsole || !haveTerminal(inFd, outFd)) return false;
    if (tcgetattr(inFd, &g_savedTermios) != 0) return false;
    if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    inFd_ = inFd;
    outFd_ = outFd;
    g_ttyFd = inFd;
    g_outFd = outFd;

    const char* term = std::getenv("TERM");
    TerminalKeys keys;
    loadTerminfoKeys(term, keys);
    g_clearOnLeave = !terminfoHasString(term, "smcup");
    decoder_ = KeyDecoder(keys);
    int cols = 80, rows = 25;
    terminalSize(outFd, cols, rows);
    screen_ = TerminalScreen(cols, rows, TerminalScreen::colourModeFromEnvironment());
    queue_.clear();
    outputBroken_ = false;
    bytesWritten_ = 0;

    for (int sig : kEndSignals) install(sig, onEndSignal);
    for (int sig : kFatalSignals) install(sig, onEndSignal);
    install(SIGWINCH, onResize);
    install(SIGCONT, onContinue);
    install(SIGTSTP, onStop);
    if (!g_atexitInstalled) {
        std::atexit(restoreAtExit);
        g_atexitInstalled = true;
    }
    g_openConsole = this;
    open_ = true;
    enterTerminalModes();
    return true;
}

void TerminalConsole::enterTerminalModes() {
    struct termios raw = g_savedTermios;
    // No echo, no line editing, no signals from Ctrl-C/Z/\, no XON/XOFF (the
    // program uses Ctrl-C, Ctrl-Q, Ctrl-S and Ctrl-Z as keys), 8-bit bytes.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inFd_, TCSADRAIN, &raw);
    g_terminalTaken = 1;
    writeOut(std::string(kEnterModes, sizeof kEnterModes - 1));
    screen_.invalidate();
    flush();
}

void TerminalConsole::close() {
    if (!open_) return;
    flush();
    restoreTerminal();
    uninstallAll();
    open_ = false;
    g_openConsole = nullptr;
}

void TerminalConsole::handleSignalsSeen() {
    if (!g_resizeSeen && !g_continueSeen) return;
    char drain[64];
    while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
    }
    if (g_continueSeen) {
        g_continueSeen = 0;
        if (open_) {
            install(SIGTSTP, onStop);
            enterTerminalModes();
        }
    }
    if (g_resizeSeen) {
        g_resizeSeen = 0;
        int cols = 80, rows = 25;
        terminalSize(outFd_, cols, rows);
        if (cols != screen_.columns() || rows != screen_.rows())
            screen_.resize(cols, rows);
        else
            screen_.invalidate();
    }
}

int TerminalConsole::columns() {
    handleSignalsSeen();
    return screen_.columns();
}

int TerminalConsole::rows() {
    handleSignalsSeen();
    return screen_.rows();
}

void TerminalConsole::readCells(int x, int y, unsigned char* cells, int count) {
    screen_.readCells(x, y, cells, count);
}

void TerminalConsole::writeCells(int x, int y, const unsigned char* cells, int count) {
    screen_.writeCells(x, y, cells, count);
}

void TerminalConsole::setCursorPosition(int x, int y) {
    screen_.setCursorPosition(x, y);
}

void TerminalConsole::setCursorShape(int percent) {
    screen_.setCursorShape(percent);
}

void TerminalConsole::setDesktopClipboard(const char* text, int length) {
    if (!open_) return;
    // Whatever is drawn goes out first, so the sequence does not split an update.
    flush();
    writeOut(osc52Sequence(text, length));
}

void TerminalConsole::writeOut(const std::string& bytes) {
    if (outputBroken_ || outFd_ < 0) return;
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = write(outFd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p {
                outFd_, POLLOUT, 0
            };
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            outputBroken_ = true;  // the copy stays right; nothing more is sent
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
        bytesWritten_ += n;
    }
}

void TerminalConsole::flush() {
    if (!open_) return;
    outBuffer_.clear();
    if (screen_.render(outBuffer_)) writeOut(outBuffer_);
}

uint32_t TerminalConsole::milliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void TerminalConsole::readAvailable() {
    unsigned char buffer[4096];
    for (;;) {
        struct pollfd p {
            inFd_, POLLIN, 0
        };
        int ready = poll(&p, 1, 0);
        if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        ssize_t n = read(inFd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) terminalLost();
        std::vector<RawInput> decoded;
        decoder_.feed(buffer, static_cast<size_t>(n), milliseconds(), decoded);
        queue_.insert(queue_.end(), decoded.begin(), decoded.end());
        if (n < static_cast<ssize_t>(sizeof buffer)) return;
    }
}

bool TerminalConsole::pump(int timeoutMs) {
    if (!open_) return false;
    uint32_t start = milliseconds();
    for (;;) {
        if (g_resizeSeen || g_continueSeen) {
            handleSignalsSeen();
            flush();  // repaint at once: the program may be waiting for a key
        }
        readAvailable();
        uint32_t now = milliseconds();
        if (queue_.empty() && decoder_.hasPending() &&
            now - decoder_.pendingSinceMs() >= KeyDecoder::kEscapeWaitMs) {
            std::vector<RawInput> decoded;
            decoder_.expire(decoded);
            queue_.insert(queue_.end(), decoded.begin(), decoded.end());
        }
        if (!queue_.empty()) return true;
        if (timeoutMs == 0) return false;
        int wait = -1;
        if (timeoutMs > 0) {
            uint32_t elapsed = now - start;
            if (elapsed >= static_cast<uint32_t>(timeoutMs)) return false;
            wait = timeoutMs - static_cast<int>(elapsed);
        }
        if (decoder_.hasPending()) {
            uint32_t held = now - decoder_.pendingSinceMs();
            int remaining = held >= KeyDecoder::kEscapeWaitMs
                                ? 0
                                : static_cast<int>(KeyDecoder::kEscapeWaitMs - held);
            wait = wait < 0 ? remaining : (remaining < wait ? remaining : wait);
        }
        struct pollfd fds[2] = {{inFd_, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        poll(fds, 2, wait);
    }
}

bool TerminalConsole::waitForInput(int timeoutMs) {
    return pump(timeoutMs);
}

bool TerminalConsole::readInput(RawInput& input) {
    if (!pump(0)) return false;
    input = queue_.front();
    queue_.pop_front();
    return true;
}

bool TerminalConsole::peekInput(RawInput& input) {
    if (!pump(0)) return false;
    input = queue_.front();
    return true;
}

}  // namespace kvx
