// Page Down and End of the browse window over a large file in index order,
// with a filter that passes one record in a thousand, on the in-memory
// console (so only the reading and filtering are measured).
#include <chrono>
#include <cstdio>
#include <string>

#include "app/BrowseWindow.h"
#include "bench/startup/BenchData.h"
#include "btrieve/BtrieveFile.h"
#include "tui/InputEvent.h"
#include "tui/MemoryConsole.h"

namespace kvx::bench {

namespace {

using Clock = std::chrono::steady_clock;

class SparseBrowse : public BrowseWindow {
  public:
    explicit SparseBrowse(BtrieveFile& f) : BrowseWindow(f, 0, 2, 0, -2, nullptr, "Big", 0) {}
    void formatRecord(Estring& text) override { text = fromInt(record()->id); }
    bool passesFilter() override { return record()->id % 1000 == 0; }
    const BigRecord* record() const { return reinterpret_cast<const BigRecord*>(recordBuffer); }
};

// One run of the browse window's loop with key, then Escape; milliseconds.
double runKey(SparseBrowse& browse, MemoryConsole& console, int key) {
    console.pushDelay(1);
    console.pushKey(key);
    console.pushDelay(1);
    console.pushKey(key::Escape);
    Clock::time_point start = Clock::now();
    browse.run(nullptr);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds per key, each time from the first page (Home, not timed).
double perKey(SparseBrowse& browse, MemoryConsole& console, int key, int times) {
    double total = 0;
    for (int i = 0; i < times; ++i) {
        runKey(browse, console, key::Home);
        total += runKey(browse, console, key);
    }
    return total / times;
}

}  // namespace

int runBrowseBench(long records) {
    std::string path = makeBigFile(records);
    if (path.empty()) {
        std::printf("browse: could not make the %ld-record file\n", records);
        return 1;
    }
    BtrieveFile file;
    if (file.open(path.c_str()) != 0) return 1;
    MemoryConsole console(100, 30);
    ScopedConsole use(console);
    SparseBrowse browse(file);
    console.pushDelay(1);
    console.pushKey(key::Escape);
    Clock::time_point start = Clock::now();
    browse.run(nullptr);
    double first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    int rows = browse.getRowCount();
    double pageDown = perKey(browse, console, key::PgDn, 10);
    double end = perKey(browse, console, key::End, 3);
    runKey(browse, console, key::End);
    double home = runKey(browse, console, key::Home);
    std::printf(
        "browse %ld records, 1 in 1000 visible, %d rows: first page %.1f ms, "
        "Page Down %.1f ms/key, End %.1f ms/key, Home from the end %.1f ms\n",
        records, rows, first, pageDown, end, home);
    return 0;
}

}  // namespace kvx::bench
