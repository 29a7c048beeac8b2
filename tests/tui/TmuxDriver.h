// Drives a program inside a private tmux server for the end-to-end terminal
// tests: tmux makes its own pseudo-terminal, so the tests need no terminal of
// their own. Keys go in with `tmux send-keys`, the screen comes back with
// `tmux capture-pane`, paste buffers with `tmux show-buffer`.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace kvx::tmuxtest {

// Runs a shell command; returns its standard output, exit status in *status.
inline std::string runCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// s in single quotes for the shell.
inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Bytes as the hexadecimal arguments of `send-keys -H`.
inline std::string hexBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x ", c);
        out += two;
    }
    return out;
}

inline bool tmuxAvailable() {
    int status = -1;
    runCommand("tmux -V >/dev/null 2>&1", &status);
    return status == 0;
}

// A detached session of cols x rows whose one pane runs program, then prints
// "EXIT=<status>" and stays open. The server is private (its own socket) and
// is killed, with its configuration file, when the object goes.
class TmuxSession {
  public:
    TmuxSession(const std::string& program, int cols, int rows,
                const std::string& extraConfig = "") {
        static int serial = 0;
        socket_ = "kvx-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        config_ = "/tmp/" + socket_ + ".conf";
        std::ofstream(config_) << "set -g default-terminal \"tmux-256color\"\n"
                               << "set -g escape-time 0\n"
                               << extraConfig;
        std::string pane = "ulimit -c 0; " + program + "; echo EXIT=$?; exec sleep 120";
        int status = -1;
        runCommand(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " +
                       std::to_string(rows) + " " + shellQuote("sh -c " + shellQuote(pane)) +
                       " 2>&1",
                   &status);
        started_ = status == 0;
    }
    ~TmuxSession() {
        runCommand(tmux() + " kill-server >/dev/null 2>&1");
        std::remove(config_.c_str());
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // args as given to `tmux send-keys` (key names, or -l for literal text).
    void sendKeys(const std::string& args) { runCommand(tmux() + " send-keys -t 0 " + args); }
    // Raw bytes, as a terminal would send them (mouse reports).
    void sendBytes(const std::string& bytes) { sendKeys("-H " + hexBytes(bytes)); }
    std::string capture() { return runCommand(tmux() + " capture-pane -p -t 0"); }
    // The most recent paste buffer (empty when there is none).
    std::string pasteBuffer() { return runCommand(tmux() + " show-buffer 2>/dev/null"); }
    // Waits up to 5 s for text on the screen.
    bool waitFor(const std::string& text) {
        for (int i = 0; i < 250; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    std::string tmux() const { return "tmux -L " + socket_ + " -f " + config_; }
    std::string socket_;
    std::string config_;
    bool started_ = false;
};

}  // namespace kvx::tmuxtest
