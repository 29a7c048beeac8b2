// Engine benchmark: each record manager operation beside the same work done
// directly with SQLite, on N records (argument or KVX_BENCH_RECORDS; default
// 1,000,000) of 100 bytes with two keys, in the current directory or in
// KVX_BENCH_DIR. One line per operation:
//   name  kvx µs/op  sqlite µs/op  ratio  goal
// then the peak memory as the file grew. Exit status 1 when a run failed (a goal
// missed is reported, not a failure).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/engine/BenchWorkload.h"

using namespace kvx::bench;

namespace {

size_t recordCount(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : std::getenv("KVX_BENCH_RECORDS");
    if (!text || !*text) return 1000000;
    long long n = std::atoll(text);
    return n >= 100 ? static_cast<size_t>(n) : 100;
}

void removeFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-btrlock"})
        ::unlink((path + suffix).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = recordCount(argc, argv);
    std::printf(
        "engine benchmark: %zu records of %d bytes, keys: unique integer, string with duplicates\n",
        n, kRecordLength);
    std::fflush(stdout);
    Workload w = makeWorkload(n);
    const char* dir = std::getenv("KVX_BENCH_DIR");
    std::string prefix = dir && *dir ? std::string(dir) + "/" : std::string();
    const std::string kvxPath = prefix + "bench_engine_kvx.dat";
    const std::string anchorPath = prefix + "bench_engine_anchor.db";
    removeFiles(kvxPath);
    removeFiles(anchorPath);
    Figures kvx = runRecordManager(w, kvxPath);
    Figures anchor = runSqliteAnchor(w, anchorPath);
    removeFiles(kvxPath);
    removeFiles(anchorPath);
    if (!kvx.ok || !anchor.ok) {
        std::printf("FAILED: %s%s\n", kvx.failure.c_str(), anchor.failure.c_str());
        return 1;
    }
    std::printf("%-22s %10s %12s %7s  %s\n", "name", "kvx µs/op", "sqlite µs/op", "ratio", "goal");
    for (int op = 0; op < kOperationCount; ++op) {
        double ratio = kvx.microsPerOp[op] / anchor.microsPerOp[op];
        bool met = ratio <= 1.5;
        const char* goal = "<= 1.5x";
        if (op == kStat) {
            met = met && kvx.microsPerOp[op] < 50.0;
            goal = "<= 1.5x, < 50 µs";
        }
        std::printf("%-22s %10.2f %12.2f %7.2f  %s %s\n", operationName(op), kvx.microsPerOp[op],
                    anchor.microsPerOp[op], ratio, goal, met ? "met" : "MISSED");
    }
    std::printf(
        "(Insert: one call, one commit each, into a file of %zu records; the bulk load before it\n"
        " runs in transactions of %zu. Update and Delete: %zu random records each.)\n",
        w.bulkRecords, kBatch, w.updateSample.size());
    std::printf("peak RSS while inserting:");
    for (const auto& [records, kb] : kvx.peakRssKb)
        std::printf("  %zu records %.1f MB", records, kb / 1024.0);
    long first = kvx.peakRssKb.empty() ? 0 : kvx.peakRssKb.front().second;
    long last = kvx.peakRssKb.empty() ? 0 : kvx.peakRssKb.back().second;
    bool flat = last <= first + first / 4 + 4096;  // within 25% + 4 MB of the first quarter
    std::printf("  (goal: flat, %s)\n", flat ? "met" : "MISSED");
    return 0;
}
