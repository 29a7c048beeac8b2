// TerminalConsole: the console on a real terminal. Takes the terminal over
// (raw mode, alternate screen, mouse reporting, bracketed paste), decodes its
// input with KeyDecoder, keeps the screen copy in a TerminalScreen, and puts
// the terminal back on every way out: close(), normal exit, SIGTERM, SIGHUP,
// SIGINT, SIGQUIT and fatal signals. Resizes arrive through a wake-up pipe;
// signal handlers only restore the terminal or write to that pipe.
#pragma once

#include <deque>
#include <string>

#include "tui/Clipboard.h"
#include "tui/Console.h"
#include "tui/KeyDecoder.h"
#include "tui/TerminalScreen.h"

namespace kvx {

// True when both descriptors are terminals.
bool haveTerminal(int inFd = 0, int outFd = 1);

// The start-up check: when standard input or output is not a terminal,
// writes one line ("<program>: needs a terminal ...") to standard error and
// ends the process with status 2, before anything touches the screen.
void requireTerminal(const char* programName);

// At most one TerminalConsole is open at a time (the signal handlers are
// process-wide). Not copyable.
//
// Typical use in main:
//   requireTerminal(argv[0]);           // exits with status 2 without a terminal
//   TerminalConsole console;
//   if (!console.open()) return 2;
//   setActiveConsole(&console);
//   ... windows and getEvent ...
//   setActiveConsole(nullptr);
//   console.close();                    // also done by the destructor and at exit
//
// Output goes out when the program waits for input (getEvent), and at most
// every ~30 ms while it only polls; code that draws a message and then blocks
// without polling (a long call into the record manager) calls
// activeConsole().flush() first so the message is seen.
class TerminalConsole : public Console, public DesktopClipboard {
  public:
    TerminalConsole();
    ~TerminalConsole() override;  // closes
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Takes over the terminal on inFd/outFd. False, with nothing changed, when
    // either is not a terminal or another TerminalConsole is open. The caller
    // installs the console (setActiveConsole) itself.
    bool open(int inFd = 0, int outFd = 1);
    // Puts the terminal back as it was (main screen, modes, cursor); idempotent.
    void close();
    bool isOpen() const { return open_; }

    // ---- Console
    int columns() override;
    int rows() override;
    void readCells(int x, int y, unsigned char* cells, int count) override;
    void writeCells(int x, int y, const unsigned char* cells, int count) override;
    void setCursorPosition(int x, int y) override;
    void setCursorShape(int percent) override;
    void flush() override;
    bool waitForInput(int timeoutMs) override;
    bool readInput(RawInput& input) override;
    bool peekInput(RawInput& input) override;
    uint32_t milliseconds() override;

    // ---- DesktopClipboard: the text goes to the terminal as an OSC 52 sequence.
    void setDesktopClipboard(const char* text, int length) override;

    // Bytes written to the terminal since open (for measurements).
    long long bytesWritten() const { return bytesWritten_; }

  private:
    void handleSignalsSeen();  // resize, continue after a stop
    bool pump(int timeoutMs);  // reads input until some is decoded or the time is up
    void readAvailable();
    void enterTerminalModes();
    void writeOut(const std::string& bytes);

    bool open_ = false;
    int inFd_ = -1;
    int outFd_ = -1;
    TerminalScreen screen_;
    KeyDecoder decoder_;
    std::deque<RawInput> queue_;
    std::string outBuffer_;
    bool outputBroken_ = false;
    long long bytesWritten_ = 0;
};

}  // namespace kvx
