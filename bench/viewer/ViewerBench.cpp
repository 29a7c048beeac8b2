// Viewer benchmark: the record grid driven through the in-memory console over
// the real record manager. Time per key for Down, Page Down and End in index
// and physical order; the time a filter that matches nothing takes to reach
// the end of the file ("Searching...") in both orders, beside SQLite doing
// the same filter as a WHERE scan over the same records; peak memory at two
// file sizes (each measured in a fresh process).
//
// N records: argument or KVX_BENCH_RECORDS (default 1,000,000); files in
// KVX_BENCH_DIR or /tmp. Goals: Page Down < 5 ms; the scan of 1,000,000
// records < 1 s in index order and < 0.4 s in physical order (scaled to N);
// memory flat with file size. A goal missed is reported, not a failure.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/viewer/BenchData.h"
#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryFiles.h"
#include "dictionary/DictionaryWriter.h"
#include "expr/Expression.h"
#include "expr/Variant.h"
#include "tui/Console.h"
#include "tui/MemoryConsole.h"
#include "tui/MessageBox.h"
#include "viewer/FileViewer.h"

using namespace kvx;
using namespace kvx::viewerbench;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCtrlR = 18;
constexpr int kEscape = 27;
constexpr const char* kNoMatchFilter = "Amount < 0";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long recordCount(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : std::getenv("KVX_BENCH_RECORDS");
    if (!text || !*text) return 1000000;
    long n = std::atol(text);
    return n >= 1000 ? n : 1000;
}

// The grid with the one switch the benchmark needs before Alt-S exists.
class BenchViewer : public FileViewer {
  public:
    using FileViewer::FileViewer;
    void usePhysicalOrder() {
        indexNumber = -1;
        rangeActive = false;
        moveToFirstSelected();
    }
};

class Driver {
  public:
    Driver(MemoryConsole& console, BenchViewer& viewer)
        : console_(console), viewer_(viewer), out_(32768) {}

    // keys, then Escape, in one run of the key loop; seconds taken.
    double run(const std::vector<int>& keys, bool escape = true) {
        for (int k : keys) {
            console_.pushDelay(1);
            console_.pushKey(k);
        }
        if (escape) {
            console_.pushDelay(1);
            console_.pushKey(kEscape);
        }
        auto start = Clock::now();
        viewer_.run(out_.data());
        return secondsSince(start);
    }
    // Milliseconds per key for times presses of key (one loop run).
    double perKey(int key, int times) {
        return run(std::vector<int>(static_cast<std::size_t>(times), key)) * 1000.0 / times;
    }
    // Milliseconds for End, from the first page each time.
    double endKey(int times) {
        double total = 0;
        for (int i = 0; i < times; ++i) {
            run({1071});
            total += run({1079});
        }
        return total * 1000.0 / times;
    }
    // Seconds for a refill under a filter no record passes (one pass over
    // the whole file), then the page back without the filter.
    double scanNoMatch() {
        viewer_.setFilterText(kNoMatchFilter);
        // The loop sees the empty page at the next key ('a' does nothing).
        double seconds = run({kCtrlR, 'a'}, false);
        bool empty = viewer_.getFilled() == 0;
        viewer_.setFilterText("");
        // The page is empty: the loop ends after the one key.
        run({kCtrlR}, false);
        return empty ? seconds : -1.0;
    }

  private:
    MemoryConsole& console_;
    BenchViewer& viewer_;
    std::vector<unsigned char> out_;
};

// The parts of a scan on their own: the engine reading every record through
// BtrieveFile (key 0 or physical order), and the filter evaluated as often
// on one record held in memory.
void measureParts(BtrieveFile& file, const DictionaryDef& definition,
                  std::map<std::string, double>& figures) {
    std::vector<unsigned char> record(32768);
    char key[256] = {};
    long count = 0;
    for (int index : {0, -1}) {
        auto start = Clock::now();
        file.setDataLength(32768);
        int status =
            index < 0 ? file.stepFirst(key, record.data()) : file.getFirst(key, record.data(), 0);
        count = 0;
        while (status == 0) {
            ++count;
            file.setDataLength(32768);
            status =
                index < 0 ? file.stepNext(key, record.data()) : file.getNext(key, record.data(), 0);
        }
        figures[index < 0 ? "engine_physical_s" : "engine_index_s"] = secondsSince(start);
    }
    Expression filter(kNoMatchFilter, &definition);
    Variant result;
    auto start = Clock::now();
    for (long i = 0; i < count; ++i) filter.evaluate(record.data(), result);
    figures["filter_eval_s"] = secondsSince(start);
    // The browse window's work per skipped record: a look at the keyboard,
    // and in index order the progress (Find Percentage) every 101st record.
    start = Clock::now();
    for (long i = 0; i < count; ++i) escapePressed();
    figures["keyboard_poll_s"] = secondsSince(start);
    file.setDataLength(32768);
    file.getFirst(key, record.data(), 0);
    start = Clock::now();
    float percent = 0;
    for (long i = 0; i < count; i += 101) file.findPercentage(percent, key, 0);
    figures["find_percentage_s"] = secondsSince(start);
}

// Child mode: measures one file and prints "key value" lines.
int measure(const BenchPaths& paths) {
    DictionaryWriter dictionary;
    if (dictionary.open(paths.directory.c_str()) != 0) return 1;
    dictionaryFiles() = {&dictionary.fileDdf(), &dictionary.fieldDdf(), &dictionary.indexDdf()};
    BtrieveFile file;
    if (file.open(paths.dataFile().c_str()) != 0) return 1;
    std::vector<unsigned char> fileRecord = benchFileRecord(paths);
    DictionaryDef definition(fileRecord.data(), paths.dataFile().c_str(), &file);
    if (!definition.loaded) return 1;
    MemoryConsole console(80, 25);
    ScopedConsole use(console);
    std::map<std::string, double> figures;
    {
        BenchViewer viewer(file, definition, 80, 23);
        Driver driver(console, viewer);
        driver.run({});
        for (const char* order : {"index", "physical"}) {
            std::string o = order;
            if (o == "physical") viewer.usePhysicalOrder();
            figures[o + "_down_ms"] = driver.perKey(1080, 3000);

            driver.run({1071});
            figures[o + "_pgdn_ms"] = driver.perKey(1081, 500);
            figures[o + "_end_ms"] = driver.endKey(10);

            driver.run({1071});
            figures[o + "_scan_s"] = driver.scanNoMatch();
        }
    }
    measureParts(file, definition, figures);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures["peak_kb"] = static_cast<double>(usage.ru_maxrss);
    for (auto& [name, value] : figures) std::printf("%s %.6f\n", name.c_str(), value);
    dictionaryFiles() = DictionaryFiles();
    return 0;
}

// Runs this program in measure mode on paths; the figures it printed.
std::map<std::string, double> measureInChild(const std::string& self, const BenchPaths& paths) {
    std::map<std::string, double> figures;
    std::string command = "'" + self + "' --measure '" + paths.directory + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return figures;
    char name[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", name, &value) == 2) figures[name] = value;
    if (pclose(pipe) != 0) figures.clear();
    return figures;
}

// Seconds SQLite takes to run the same filter over every row, in index
// order (ORDER BY the indexed id) or in table order.
double anchorScan(const BenchPaths& paths, bool indexOrder) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(paths.anchorFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return -1;
    const char* sql =
        indexOrder ? "SELECT id, name, amount, born, filler FROM t WHERE amount < 0 ORDER BY id"
                   : "SELECT id, name, amount, born, filler FROM t WHERE amount < 0";
    sqlite3_stmt* statement = nullptr;
    double seconds = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        auto start = Clock::now();
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        seconds = secondsSince(start);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return seconds;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef KVX_ENGINE_PATH
    setenv("KVX_ENGINE", KVX_ENGINE_PATH, 0);
#endif
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return measure(BenchPaths{argv[2]});

    long big = recordCount(argc, argv);
    long small = big / 10 >= 1000 ? big / 10 : 1000;
    const char* dir = std::getenv("KVX_BENCH_DIR");
    std::string base =
        std::string(dir && *dir ? dir : "/tmp") + "/kvx-viewer-bench-" + std::to_string(getpid());
    BenchPaths bigPaths{base + "-big"};
    BenchPaths smallPaths{base + "-small"};
    std::printf(
        "viewer benchmark: %ld records (and %ld for memory), 94-byte records, grid 80 x 25\n", big,
        small);
    std::fflush(stdout);

    auto start = Clock::now();
    std::string error = createBenchFiles(bigPaths, big);
    if (error.empty()) error = createBenchFiles(smallPaths, small);
    if (error.empty()) error = createAnchorTable(bigPaths, big);
    if (!error.empty()) {
        std::printf("FAILED: %s\n", error.c_str());
        removeBenchFiles(bigPaths);
        removeBenchFiles(smallPaths);
        return 1;
    }
    std::printf("files made in %.1f s\n", secondsSince(start));
    std::fflush(stdout);

    char self[4096] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    std::map<std::string, double> bigFigures = measureInChild(self, bigPaths);
    std::map<std::string, double> smallFigures = measureInChild(self, smallPaths);
    double anchorIndex = anchorScan(bigPaths, true);
    double anchorPhysical = anchorScan(bigPaths, false);
    removeBenchFiles(bigPaths);
    removeBenchFiles(smallPaths);
    if (bigFigures.empty() || smallFigures.empty()) {
        std::printf("FAILED: a measuring run did not finish\n");
        return 1;
    }

    std::printf("%-10s %12s %12s %12s\n", "order", "Down ms/key", "PgDn ms/key", "End ms/key");
    for (const char* order : {"index", "physical"}) {
        std::string o = order;
        double pgdn = bigFigures[o + "_pgdn_ms"];
        std::printf("%-10s %12.3f %12.3f %12.3f   Page Down goal < 5 ms: %s\n", order,
                    bigFigures[o + "_down_ms"], pgdn, bigFigures[o + "_end_ms"],
                    verdict(pgdn < 5.0));
    }
    const double scale = static_cast<double>(big) / 1000000.0;
    const struct {
        const char* order;
        double goal;
        double anchor;
    } scans[] = {{"index", 1.0, anchorIndex}, {"physical", 0.4, anchorPhysical}};
    for (const auto& s : scans) {
        double seconds = bigFigures[std::string(s.order) + "_scan_s"];
        double goal = s.goal * scale;
        std::printf(
            "filter scan, no match, %-8s order: %.3f s  sqlite WHERE scan %.3f s  ratio %.1fx  "
            "goal < %.2f s: %s\n",
            s.order, seconds, s.anchor, s.anchor > 0 ? seconds / s.anchor : 0.0, goal,
            verdict(seconds >= 0 && seconds < goal));
    }
    std::printf(
        "parts of a scan: engine reads alone %.3f s in index order, %.3f s in physical order; "
        "the filter alone %.3f s; keyboard looks %.3f s; Find Percentage every 101st record %.3f "
        "s\n",
        bigFigures["engine_index_s"], bigFigures["engine_physical_s"], bigFigures["filter_eval_s"],
        bigFigures["keyboard_poll_s"], bigFigures["find_percentage_s"]);
    double bigKb = bigFigures["peak_kb"];
    double smallKb = smallFigures["peak_kb"];
    std::printf(
        "peak memory: %ld records %.1f MB, %ld records %.1f MB (growth %.1f%%; goal flat: %s)\n",
        small, smallKb / 1024.0, big, bigKb / 1024.0,
        smallKb > 0 ? (bigKb / smallKb - 1.0) * 100.0 : 0.0, verdict(bigKb <= smallKb * 1.25));
    int status = -1;
    FILE* which = popen("command -v vd visidata 2>/dev/null", "r");
    char found[512] = {};
    if (which) {
        if (!std::fgets(found, sizeof found, which)) found[0] = 0;
        status = pclose(which);
    }
    if (status != 0 || !found[0])
        std::printf("VisiData: not installed, anchor skipped\n");
    else
        std::printf("VisiData: found at %s  (no comparable scripted run; anchor skipped)\n", found);
    return 0;
}
