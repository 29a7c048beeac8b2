// The engine benchmark's workload and measurement helpers: the records (100 bytes,
// a unique 4-byte integer key and a 20-byte string key with duplicates), the random
// samples both sides use, a clock, and the figures each side reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kvx::bench {

constexpr int kRecordLength = 100;
constexpr int kIdOffset = 0;    // key 0: integer, 4 bytes, unique
constexpr int kNameOffset = 4;  // key 1: string, 20 bytes, duplicates
constexpr int kNameLength = 20;
constexpr int kDuplicatesPerName = 10;

struct Workload {
    size_t records = 0;
    std::vector<int32_t> ids;            // insertion order: 0 .. records-1 (ascending, as loads go)
    size_t bulkRecords = 0;              // the first ones, inserted in transactions of kBatch
    std::vector<int32_t> equalSample;    // ids to look up by key
    std::vector<uint32_t> directSample;  // positions (1-based insertion numbers)
    std::vector<uint32_t> updateSample;
    std::vector<uint32_t> deleteSample;  // distinct positions
    std::vector<int32_t> percentSample;  // ids for Find Percentage
    size_t statCalls = 0;
};

inline Workload makeWorkload(size_t records) {
    Workload w;
    w.records = records;
    std::mt19937_64 random(1152);
    w.ids.resize(records);
    for (size_t i = 0; i < records; ++i) w.ids[i] = static_cast<int32_t>(i);
    // Reads are cheap enough for large samples; writes each wait for their own
    // commit, so fewer of them keep the run within minutes.
    size_t sample = std::min<size_t>(records, 100000);
    size_t writes = std::min<size_t>(records / 2, 20000);
    w.bulkRecords = records - writes;
    std::uniform_int_distribution<size_t> any(0, records - 1);
    for (size_t i = 0; i < sample; ++i) {
        w.equalSample.push_back(static_cast<int32_t>(any(random)));
        w.directSample.push_back(static_cast<uint32_t>(any(random) + 1));
    }
    for (size_t i = 0; i < writes; ++i)
        w.updateSample.push_back(static_cast<uint32_t>(any(random) + 1));
    std::vector<uint32_t> positions(records);
    for (size_t i = 0; i < records; ++i) positions[i] = static_cast<uint32_t>(i + 1);
    std::shuffle(positions.begin(), positions.end(), random);
    w.deleteSample.assign(positions.begin(), positions.begin() + static_cast<long>(writes));
    for (size_t i = 0; i < std::min<size_t>(sample, 10000); ++i)
        w.percentSample.push_back(static_cast<int32_t>(any(random)));
    w.statCalls = std::min<size_t>(sample, 20000);
    return w;
}

// The record with the given id: id, a name shared by kDuplicatesPerName records,
// then filler.
inline void makeRecord(int32_t id, size_t records, uint8_t* out) {
    std::memset(out, 'x', kRecordLength);
    std::memcpy(out + kIdOffset, &id, 4);
    size_t names = std::max<size_t>(1, records / kDuplicatesPerName);
    char name[48];
    int length =
        std::snprintf(name, sizeof(name), "customer-%010zu", static_cast<size_t>(id) % names);
    std::memset(out + kNameOffset, ' ', kNameLength);
    std::memcpy(out + kNameOffset, name, static_cast<size_t>(std::min(length, kNameLength)));
}

// Order-preserving index keys, as the record manager stores them: the integer
// big-endian with its sign bit flipped; the string as it is.
inline std::string idKey(int32_t id) {
    uint32_t u = static_cast<uint32_t>(id) ^ 0x80000000u;
    char k[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                 static_cast<char>(u)};
    return std::string(k, 4);
}

class Stopwatch {
  public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop() { total_ += std::chrono::steady_clock::now() - begin_; }
    double micros() const { return std::chrono::duration<double, std::micro>(total_).count(); }

  private:
    std::chrono::steady_clock::time_point begin_;
    std::chrono::steady_clock::duration total_{};
};

constexpr size_t kBatch = 1000;  // records per transaction in the bulk load

enum Operation {
    kBulkInsert,
    kInsert,
    kWalkKey0,
    kWalkKey1,
    kStep,
    kGetEqual,
    kGetDirect,
    kUpdate,
    kDelete,
    kStat,
    kFindPercentage,
    kOperationCount
};

inline const char* operationName(int op) {
    static const char* const names[] = {"Insert (1000 per txn)",
                                        "Insert",
                                        "GetFirst+Next key 0",
                                        "GetFirst+Next key 1",
                                        "StepFirst+Next",
                                        "GetEqual random",
                                        "GetDirect random",
                                        "Update",
                                        "Delete",
                                        "Stat",
                                        "FindPercentage"};
    return names[op];
}

struct Figures {
    double microsPerOp[kOperationCount] = {};
    bool ok = true;
    std::string failure;
    std::vector<std::pair<size_t, long>> peakRssKb;  // (records inserted, peak RSS) checkpoints
};

Figures runRecordManager(const Workload& w, const std::string& path);
Figures runSqliteAnchor(const Workload& w, const std::string& path);

}  // namespace kvx::bench
