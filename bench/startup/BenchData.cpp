// Making (once) and finding the benchmark data.
#include "bench/startup/BenchData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "btrieve/EngineLibrary.h"
#include "dictionary/DictionaryWriter.h"

namespace kvx::bench {

namespace {

// Example: with 12000 items, transactions cover items 0 to 4999, 5000 to 9999, and 10000 to 11999,
// the last one closed by the check for the final item.
constexpr int kBatch = 5000;  // records per transaction

// Sends a transaction operation to the engine with a zeroed position block, no data buffer and
// zero length, and returns the engine's status code.
std::uint16_t transaction(std::uint16_t operation) {
    unsigned char block[BtrieveFile::kPositionBlockSize] = {};
    unsigned int length = 0;
    return callEngine(operation, block, nullptr, &length, nullptr, 0, 0);
}

// Appends one 16-byte key segment: position and flags as two little-endian bytes each, length as
// one byte at offset 2, and type at byte 10; all other bytes stay zero.
void putSegment(std::vector<unsigned char>& spec, int position, int length, int flags, int type) {
    unsigned char s[16] = {};
    s[0] = static_cast<unsigned char>(position);
    s[1] = static_cast<unsigned char>(position >> 8);
    s[2] = static_cast<unsigned char>(length);
    s[4] = static_cast<unsigned char>(flags);
    s[5] = static_cast<unsigned char>(flags >> 8);
    s[10] = static_cast<unsigned char>(type);
    spec.insert(spec.end(), s, s + 16);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

// Anything that strtol reads as zero or negative, including non-numeric text such as "abc", gives
// the fallback, as does an unset or empty variable.
long countFromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    long value = std::strtol(text, nullptr, 10);
    return value > 0 ? value : fallback;
}

std::string dataDirectory() {
    // The path is relative to the current working directory; mkdir's failure when the directory
    // already exists is ignored.
    std::string dir = std::filesystem::absolute("startup-bench-data").string();
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string makeDictionary(long fileCount, int fieldsPerFile) {
    if (fileCount > 32000) fileCount = 32000;  // file ids are 16-bit
    std::string dir = dataDirectory() + "/ddf-" + std::to_string(fileCount);
    std::string done = dir + "/complete";
    // The "complete" marker is written only after every file has been added, so an interrupted
    // build leaves no marker and is made again on the next run.
    if (exists(done)) return dir;
    mkdir(dir.c_str(), 0755);
    DictionaryWriter writer;
    if (writer.create(dir.c_str()) != 0) return "";
    std::int16_t fieldId = 1;
    for (long f = 0; f < fileCount; ++f) {
        if (f % kBatch == 0) transaction(btrop::kBeginTransaction);
        char name[32];
        char location[64];
        std::snprintf(name, sizeof name, "FILE%06ld", f);
        std::snprintf(location, sizeof location, "data/file%06ld.dat", f);
        auto fileId = static_cast<std::int16_t>(f + 1);
        if (writer.addFile(fileId, name, location) != 0) return "";
        for (int k = 0; k < fieldsPerFile; ++k) {
            char field[32];
            std::snprintf(field, sizeof field, "Field %d", k);
            // Field ids stop at 31999: with 20000 files and 1 field each, ids 1 to 20000 are used,
            // while fields past the limit are skipped without error.
            if (fieldId < 32000) writer.addField(fieldId++, fileId, field, 0, k * 10, 10);
        }
        if (f % kBatch == kBatch - 1 || f == fileCount - 1) transaction(btrop::kEndTransaction);
    }
    std::fclose(std::fopen(done.c_str(), "w"));
    return dir;
}

std::string makeBigFile(long records) {
    std::string path = dataDirectory() + "/big-" + std::to_string(records) + ".btr";
    std::string done = path + ".complete";
    if (exists(done)) return path;
    std::vector<unsigned char> spec(16, 0);
    // The first header byte holds sizeof(BigRecord), 4 + 60 = 64, which fits in the byte.
    spec[0] = sizeof(BigRecord);
    spec[3] = 0x10;  // page size 4096
    spec[4] = 1;
    // This key segment spans the 4-byte id at the start of the record.
    putSegment(spec, 1, 4, 0x100, 1);
    if (BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), path.c_str(), true) != 0)
        return "";
    BtrieveFile file;
    if (file.open(path.c_str()) != 0) return "";
    for (long id = 1; id <= records; ++id) {
        // Transactions begin at ids 1, 5001, 10001 and so on, and end at multiples of 5000 or at
        // the last record.
        if (id % kBatch == 1) transaction(btrop::kBeginTransaction);
        BigRecord record{};
        record.id = static_cast<int>(id);
        std::snprintf(record.text, sizeof record.text, "record %ld", id);
        file.setDataLength(sizeof record);
        if (file.insert(&record, 0) != 0) return "";
        if (id % kBatch == 0 || id == records) transaction(btrop::kEndTransaction);
    }
    file.close();
    // The marker is created only after the file is closed, so an interrupted run is rebuilt from
    // scratch.
    std::fclose(std::fopen(done.c_str(), "w"));
    return path;
}

}  // namespace kvx::bench
