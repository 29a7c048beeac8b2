// Writing the viewer benchmark's dictionary, data file and SQLite anchor table.
#include "bench/viewer/BenchData.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "btrieve/BtrieveFile.h"
#include "btrieve/EngineLibrary.h"
#include "btrieve/StatusText.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryFiles.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"

namespace kvx::viewerbench {

namespace {

constexpr int kBatch = 10000;
// A prime above any record count used here: i * kStride mod count walks
// every id once when count is not a multiple of it.
constexpr long kStride = 1000003;

struct Values {
    long id;
    char name[24];
    double amount;
    int day, month, year;
};

Values valuesOf(long i, long count) {
    Values v{};
    // Example with count 10: 1000003 mod 10 is 3, so i = 0, 1, 2, 3 give ids 1, 4, 7, 10, and all
    // ten ids come out in a scattered order.
    v.id = (i * kStride) % count + 1;
    // The name repeats every 50000 ids because it uses id % 50000.
    std::snprintf(v.name, sizeof v.name, "Customer %07ld", v.id % 50000);
    // Amounts range from 0.00 to 999.99; for example, id 1 gives 37 / 100 = 0.37.
    v.amount = static_cast<double>((v.id * 37) % 100000) / 100.0;
    // The day is kept to 1 through 28, so every month/day/year built from it is a valid date;
    // years run from 1960 to 2019.
    v.day = static_cast<int>(v.id % 28) + 1;
    v.month = static_cast<int>(v.id % 12) + 1;
    v.year = 1960 + static_cast<int>(v.id % 60);
    return v;
}

std::string failed(const char* what, int status) {
    return std::string(what) + ": " + statusText(status).c_str();
}

// The same zeroed-block engine call used to begin and end transactions; a nonzero result is
// reported as a failure by the caller.
std::uint16_t transaction(std::uint16_t operation) {
    unsigned char block[128] = {};
    unsigned int length = 0;
    return callEngine(operation, block, nullptr, &length, nullptr, 0, 0);
}

}  // namespace

std::vector<unsigned char> benchFileRecord(const BenchPaths& paths) {
    std::vector<unsigned char> record(ddf::kFileRecordSize);
    encodeFileRecord(record.data(), kFileId, kFileName, paths.dataFile().c_str());
    return record;
}

std::string createBenchFiles(const BenchPaths& paths, long count) {
    std::filesystem::create_directories(paths.directory);
    DictionaryWriter writer;
    int status = writer.create(paths.directory.c_str());
    if (status != 0) return failed("creating the dictionary", status);
    DictionaryFiles& registered = dictionaryFiles();
    // The writer's DDF objects are placed in the shared dictionaryFiles() registry while the
    // definitions below are built; both exits after this point reset it, so no pointer into the
    // writer, which is destroyed on return, remains.
    registered.fileDdf = &writer.fileDdf();
    registered.fieldDdf = &writer.fieldDdf();
    registered.indexDdf = &writer.indexDdf();
    status = writer.addFile(kFileId, kFileName, paths.dataFile().c_str());
    // The offsets are contiguous: Id 0 to 3, Name 4 to 23, Amount 24 to 29, Born 30 to 33, and
    // Filler 34 to 93.
    const struct {
        const char* name;
        int type, offset, size, decimals;
    } fields[] = {
        {"Id", kTypeInteger, 0, 4, 0},      {"Name", kTypeString, 4, 20, 0},
        {"Amount", kTypeDecimal, 24, 6, 2}, {"Born", kTypeDate, 30, 4, 0},
        {"Filler", kTypeString, 34, 60, 0},
    };
    short fieldId = 100;
    // Each step runs only while status is 0, so the first failing status is the one reported.
    for (const auto& f : fields)
        if (status == 0)
            status =
                writer.addField(fieldId++, kFileId, f.name, f.type, f.offset, f.size, f.decimals);
    // Field ids start at 100, so field 100 is Id, and the index is built on it.
    if (status == 0) status = writer.addIndexSegment(kFileId, 100, 0, 0, 0);
    if (status != 0) {
        registered = DictionaryFiles();
        return failed("writing the dictionary", status);
    }
    std::vector<unsigned char> fileRecord = benchFileRecord(paths);
    std::string error;
    {
        DictionaryDef definition(fileRecord.data(), paths.dataFile().c_str(), nullptr);
        // A definition that failed to load is turned into a nonzero status, so it is reported as a
        // failure.
        status = definition.loaded ? definition.createFile(true) : 1000;
        if (status != 0) error = failed("creating the data file", status);
    }
    BtrieveFile file;
    if (error.empty() && (status = file.open(paths.dataFile().c_str())) != 0)
        error = failed("opening", status);
    if (error.empty()) {
        DictionaryDef definition(fileRecord.data(), paths.dataFile().c_str(), &file);
        FieldDef* id = definition.fields.findByName("Id");
        FieldDef* name = definition.fields.findByName("Name");
        FieldDef* amount = definition.fields.findByName("Amount");
        FieldDef* born = definition.fields.findByName("Born");
        FieldDef* filler = definition.fields.findByName("Filler");
        std::vector<unsigned char> record(static_cast<std::size_t>(file.dataLength()));
        // Each batch of 10000 inserts is one transaction; any error ends both loops, and after a
        // failed insert the end transaction is not sent.
        for (long i = 0; i < count && error.empty(); i += kBatch) {
            if ((status = transaction(btrop::kBeginTransaction)) != 0)
                error = failed("begin", status);
            for (long j = i; j < count && j < i + kBatch && error.empty(); ++j) {
                Values v = valuesOf(j, count);
                // The buffer is cleared before each record so no bytes from the previous record
                // remain.
                std::fill(record.begin(), record.end(), 0);
                char text[32];
                std::snprintf(text, sizeof text, "%ld", v.id);
                textToField(*id, record.data(), text);
                textToField(*name, record.data(), v.name);
                std::snprintf(text, sizeof text, "%.2f", v.amount);
                textToField(*amount, record.data(), text);
                // The date is written as month/day/year, while the SQLite anchor stores the same
                // date as year-month-day.
                std::snprintf(text, sizeof text, "%d/%d/%d", v.month, v.day, v.year);
                textToField(*born, record.data(), text);
                textToField(*filler, record.data(),
                            "filler text that makes the line wider than the screen");
                file.setDataLength(static_cast<std::uint16_t>(record.size()));
                if ((status = file.insert(record.data(), 0)) != 0) error = failed("insert", status);
            }
            if (error.empty() && (status = transaction(btrop::kEndTransaction)) != 0)
                error = failed("end", status);
        }
    }
    file.close();
    registered = DictionaryFiles();
    return error;
}

std::string createAnchorTable(const BenchPaths& paths, long count) {
    sqlite3* db = nullptr;
    if (sqlite3_open(paths.anchorFile().c_str(), &db) != SQLITE_OK) return "sqlite open failed";
    std::string error;
    const char* schema =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE t(id INTEGER, name TEXT, amount REAL, born TEXT, filler TEXT);"
        "CREATE UNIQUE INDEX t_id ON t(id);";
    // WAL and synchronous=NORMAL apply to the anchor only, and every insert below runs inside one
    // BEGIN/COMMIT.
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        error = sqlite3_errmsg(db);
    sqlite3_stmt* insert = nullptr;
    if (error.empty() && sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert,
                                            nullptr) != SQLITE_OK)
        error = sqlite3_errmsg(db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Uses the same valuesOf sequence as the data file, so both stores receive identical rows in
    // the same order; the loop stops at the first failing step.
    for (long i = 0; i < count && error.empty(); ++i) {
        Values v = valuesOf(i, count);
        char born[16];
        std::snprintf(born, sizeof born, "%04d-%02d-%02d", v.year, v.month, v.day);
        sqlite3_bind_int64(insert, 1, v.id);
        // SQLITE_TRANSIENT makes SQLite copy the name and date buffers, which change on every row,
        // while the constant filler string can be bound with SQLITE_STATIC.
        sqlite3_bind_text(insert, 2, v.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, v.amount);
        sqlite3_bind_text(insert, 4, born, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, "filler text that makes the line wider than the screen", -1,
                          SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) error = sqlite3_errmsg(db);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // sqlite3_finalize accepts a null statement, so this is a no-op when prepare was never reached
    // or failed.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return error;
}

void removeBenchFiles(const BenchPaths& paths) {
    std::error_code ignored;
    // The error_code overload does not throw, so a missing or partly removed directory is not
    // treated as an error.
    std::filesystem::remove_all(paths.directory, ignored);
}

}  // namespace kvx::viewerbench
