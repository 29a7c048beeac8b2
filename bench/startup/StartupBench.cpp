// bench_startup: (1) the time from exec of kvx to the first drawn file list,
// in a pseudo-terminal, over a small and a large dictionary (goal: under
// 50 ms whatever the size); (2) Page Down and End over a large file in index
// order with a filter that passes one record in a thousand (ms per key).
// KVX_BENCH_DICT_FILES sets the large dictionary's file count (20000) and
// KVX_BENCH_RECORDS the large file's record count (1000000); the data is made
// once under startup-bench-data/ and reused.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/startup/BenchData.h"

#ifndef KVX_PROGRAM
#error "KVX_PROGRAM must name the kvx program"
#endif

namespace kvx::bench {
int runBrowseBench(long records);
}  // namespace kvx::bench

namespace {

using Clock = std::chrono::steady_clock;

// Starts kvx -d dictionary in a 100 x 30 pseudo-terminal and answers the
// milliseconds until the file list's bottom line has been written, or -1.
double timeToFileList(const std::string& dictionary) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int master = -1;
    Clock::time_point start = Clock::now();
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return -1;
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("KVX_ENGINE");
        execl(KVX_PROGRAM, "kvx", "-d", dictionary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string marker = " Alt-O=Open Options ";
    std::string seen;
    double elapsed = -1;
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0) break;
        char buffer[65536];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find(marker) != std::string::npos) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    // Escape leaves; drain the output until the program has ended.
    (void)!write(master, "\x1b", 1);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0) {
            char buffer[65536];
            if (read(master, buffer, sizeof buffer) <= 0) usleep(1000);
        }
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(master);
    return elapsed;
}

void reportStartup(const char* label, const std::string& dictionary) {
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        double t = timeToFileList(dictionary);
        if (t < 0) {
            std::printf("startup %-28s failed (no file list within 5 s)\n", label);
            return;
        }
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "startup %-28s exec to first file list: min %6.1f ms, median %6.1f ms (goal < 50 ms)\n",
        label, times.front(), times[times.size() / 2]);
}

}  // namespace

int main() {
    using namespace kvx::bench;
    // This program lives in bench/, away from the engine beside kvx.
    setenv("KVX_ENGINE", KVX_ENGINE_LIBRARY, 0);
    long files = countFromEnvironment("KVX_BENCH_DICT_FILES", 20000);
    long records = countFromEnvironment("KVX_BENCH_RECORDS", 1000000);
    std::string small = makeDictionary(10, 5);
    std::string large = makeDictionary(files, 1);
    if (small.empty() || large.empty()) {
        std::printf("startup: could not make the dictionaries\n");
        return 1;
    }
    reportStartup("(10 files)", small);
    reportStartup(("(" + std::to_string(std::min(files, 32000L)) + " files)").c_str(), large);
    return runBrowseBench(records);
}
