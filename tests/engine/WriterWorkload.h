// WriterWorkload: the seeded writer used by the crash tests. A child process runs it
// against a file and acknowledges each unit after it returns; the checking parent
// regenerates the same sequence to know which states the file may be in afterwards,
// and then checks the file both with SQLite directly and through the engine's calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kvx::enginetest {

constexpr int kWriterRecordLength = 24;

// A record: bytes 0-3 the id (key 0, integer), bytes 4-7 the payload (key 1, a string
// key with duplicates), the rest filler.
std::string writerRecord(int32_t id, uint32_t payload);
std::string writerIdKey(int32_t id);

// The layout the writer expects: keys 0 and 1, no key 5.
std::vector<uint8_t> writerFileSpec();

// Unit n is a single insert, update or delete, a small transaction of them, a
// Create Index or Drop Index of key 5 (on the payload), or a replace of the whole file.
struct Workload {
    explicit Workload(uint32_t seed) : rng(seed) {}

    enum Kind { insertRecord, updateRecord, deleteRecord, toggleIndex, replaceFile };
    struct Op {
        Kind kind;
        int32_t id;
        std::string record;
    };

    std::vector<Op> nextUnit();
    void apply(const std::vector<Op>& ops);
    // True for units the engine commits with a full sync (index changes, replace).
    static bool syncsFully(const std::vector<Op>& ops);

    std::mt19937 rng;
    std::map<int32_t, std::string> model;
    int32_t nextId = 100;
    bool extraIndex = false;  // key 5 exists
};

// Runs the workload forever on an open file; returns a non-zero code on the first
// unexpected status. acknowledge(n) is called after unit n returned; it returns
// false to stop.
int runWriter(const std::string& path, uint32_t seed,
              const std::function<bool(uint32_t)>& acknowledge);

// Finds a unit count k in [lowest, highest] such that the file holds exactly the
// records and keys of the workload after k units: the returned workload is that
// model. Returns -1 (and leaves `state` describing the file) when none matches.
int64_t matchingUnit(const std::string& path, uint32_t seed, uint32_t lowest, uint32_t highest,
                     Workload& matched, std::string& state);

// Checks the file through the engine's calls against the model: Stat's counts, a
// Step walk, and a Get First / Get Next walk on every key (key order, and the same
// records as the model); then that a new record can be inserted. Returns an empty
// string or the first problem.
std::string crossCheckThroughCalls(const std::string& path, const Workload& w);

// The writer child's standard error goes to a file beside the data file, so that a
// report cut short by the end of the process (a sanitizer's, say) still shows up.
void sendWriterErrorsToFile(const std::string& path);
std::string writerErrors(const std::string& path);

}  // namespace kvx::enginetest
