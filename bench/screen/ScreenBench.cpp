// bench_screen: a 200 x 60 screen through the terminal back end's output
// path (screen copy, change detection, encoding, one write per frame) into
// /dev/null and into a pipe drained by another thread. Prints time per frame
// and bytes written per frame for typical and worst-case frames.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tui/TerminalScreen.h"

using kvx::TerminalScreen;

namespace {

constexpr int kCols = 200;
constexpr int kRows = 60;

void writeAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Fills the screen for frame number f in the given style.
using FrameFill = void (*)(TerminalScreen&, int f, std::mt19937&);

// A scrolled grid: every character changes, colours in a few row bands.
void gridScroll(TerminalScreen& screen, int f, std::mt19937&) {
    std::vector<unsigned char> row(2 * kCols);
    for (int y = 0; y < kRows; ++y) {
        unsigned char attr = y == 0 ? 0x70 : (y == 5 ? 0x0F : 0x2F);
        for (int x = 0; x < kCols; ++x) {
            row[2 * x] = static_cast<unsigned char>('A' + (x + y + f) % 26);
            row[2 * x + 1] = attr;
        }
        screen.writeCells(0, y, row.data(), kCols);
    }
}

// Worst case: every cell changes character and colour at random.
void randomCells(TerminalScreen& screen, int, std::mt19937& random) {
    std::vector<unsigned char> row(2 * kCols);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x) {
            row[2 * x] = static_cast<unsigned char>(random());
            row[2 * x + 1] = static_cast<unsigned char>(random());
        }
        screen.writeCells(0, y, row.data(), kCols);
    }
}

// The browse cursor moving: two rows change colour.
void cursorMove(TerminalScreen& screen, int f, std::mt19937&) {
    std::vector<unsigned char> row(2 * kCols);
    for (int which = 0; which < 2; ++which) {
        int y = 2 + (f + which) % (kRows - 4);
        for (int x = 0; x < kCols; ++x) {
            row[2 * x] = static_cast<unsigned char>('a' + x % 26);
            row[2 * x + 1] = which == 1 ? 0x0F : 0x2F;
        }
        screen.writeCells(0, y, row.data(), kCols);
    }
}

// The whole screen written again with what it already shows: the cost of
// finding out that nothing needs sending.
void sameContent(TerminalScreen& screen, int, std::mt19937& random) {
    gridScroll(screen, 0, random);
}

struct Scenario {
    const char* name;
    FrameFill fill;
    double goalMicroseconds;  // per frame
};

void runScenario(const Scenario& s, TerminalScreen::ColourMode mode, int fd, const char* sink) {
    TerminalScreen screen(kCols, kRows, mode);
    std::mt19937 random(7);
    std::string out;
    gridScroll(screen, 0, random);
    screen.render(out);
    writeAll(fd, out);

    const int frames = s.fill == sameContent ? 2000 : 300;
    long long bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= frames; ++f) {
        s.fill(screen, f, random);
        out.clear();
        if (screen.render(out)) writeAll(fd, out);
        bytes += static_cast<long long>(out.size());
    }
    auto stop = std::chrono::steady_clock::now();
    double micros = std::chrono::duration<double, std::micro>(stop - start).count() / frames;
    std::printf("%-13s %-10s %-9s %9.1f us/frame  goal %6.0f us  ratio %.2f  %9.0f bytes/frame\n",
                s.name, mode == TerminalScreen::ColourMode::TrueColour ? "truecolour" : "16-colour",
                sink, micros, s.goalMicroseconds, micros / s.goalMicroseconds,
                static_cast<double>(bytes) / frames);
}

}  // namespace

int main() {
    // Goals: a full repaint well inside one 60 Hz frame; small changes and
    // no-change checks far below the 30 ms flush interval.
    const Scenario scenarios[] = {
        {"grid-scroll", gridScroll, 2000},
        {"random-cells", randomCells, 8000},
        {"cursor-move", cursorMove, 200},
        {"same-content", sameContent, 100},
    };
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        std::printf("bench_screen: cannot open /dev/null\n");
        return 1;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::printf("bench_screen: cannot make a pipe\n");
        return 1;
    }
    std::thread drain([&] {
        char buffer[65536];
        while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
        }
    });
    std::printf("bench_screen: %d x %d cells per frame\n", kCols, kRows);
    for (auto mode : {TerminalScreen::ColourMode::Ansi16, TerminalScreen::ColourMode::TrueColour})
        for (const Scenario& s : scenarios) runScenario(s, mode, devNull, "/dev/null");
    for (const Scenario& s : scenarios)
        runScenario(s, TerminalScreen::ColourMode::Ansi16, pipeFds[1], "pipe");
    close(pipeFds[1]);
    drain.join();
    close(pipeFds[0]);
    close(devNull);
    return 0;
}
