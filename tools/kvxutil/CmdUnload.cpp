// kvxutil save FILE OUT [--key N] and kvxutil load FILE IN: records to and from
// the unload format, in key order, physical order, or the order of the file.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/kvxutil/CommandSupport.h"
#include "tools/kvxutil/TextFormat.h"
#include "tools/kvxutil/UnloadFormat.h"

namespace kvx {

namespace {

// The number of inserted records that load commits per transaction.
constexpr int kRecordsPerTransaction = 1000;

bool parseKeyNumber(const char* text, int& key) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Rejects empty text, trailing characters and values outside 0..118. For example, "5x" fails
    // because end stops at 'x', and an out-of-range number fails the 118 bound.
    if (*text == 0 || *end != 0 || v < 0 || v > 118) return false;
    key = static_cast<int>(v);
    return true;
}

}  // namespace

int runSave(const Arguments& args) {
    Arguments words;
    // -1 means no --key was given, and records are stepped through in physical order.
    int key = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        // --key and its number may appear anywhere among the words.
        if (args[i] == "--key") {
            if (i + 1 >= args.size() || !parseKeyNumber(args[i + 1], key))
                return reportUsage("--key needs a key number 0..118");
            ++i;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() != 2) return reportUsage("save needs FILE OUT [--key N]");
    const char* path = words[0];
    const char* outPath = words[1];

    EngineLibrary engine;
    if (!loadEngine(engine)) return kExitFailed;
    EngineFile file(engine);
    int status = openDataFile(file, path, BTR_MODE_READ_ONLY);
    if (status != BTR_STATUS_OK) return reportFailure(openFailure(path, status));

    // Written beside OUT under a temporary name, renamed when complete.
    Estring temporary = textf("%s.kvxsave-%d", outPath, static_cast<int>(::getpid()));
    // "wbx" fails if the temporary name already exists. OUT stays untouched until the final
    // rename.
    std::FILE* out = std::fopen(temporary, "wbx");
    if (!out) return reportFailure(textf("cannot write %s: %s", outPath, std::strerror(errno)));
    UnloadWriter writer(out);
    std::vector<uint8_t> record;
    long count = 0;
    // With a key, records come through the get operations on that key; without one, through the
    // step operations.
    int first = key >= 0 ? BTR_GET_FIRST : BTR_STEP_FIRST;
    int next = key >= 0 ? BTR_GET_NEXT : BTR_STEP_NEXT;
    bool written = true;
    // The loop stops at the first status that is not OK; END_OF_FILE is the normal end and is
    // checked after the loop.
    for (status = file.read(first, key, record); status == BTR_STATUS_OK;
         status = file.read(next, key, record)) {
        if (!writer.write(record.data(), record.size())) {
            written = false;
            break;
        }
        ++count;
    }
    // fclose is checked because buffered writes can fail only when the file is closed.
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(temporary);
        return reportFailure(textf("cannot write %s: %s", outPath, std::strerror(errno)));
    }
    // Any other status means the read failed partway, so the partial temporary is removed and OUT
    // never appears.
    if (status != BTR_STATUS_END_OF_FILE) {
        std::remove(temporary);
        return reportFailure(textf("reading %s failed after %ld records: %s", path, count,
                                   describeStatus(status).c_str()));
    }
    // The complete file replaces OUT in one step.
    if (std::rename(temporary, outPath) != 0) {
        std::remove(temporary);
        return reportFailure(textf("cannot write %s: %s", outPath, std::strerror(errno)));
    }
    std::printf("saved %ld records from %s to %s\n", count, path, outPath);
    return kExitOk;
}

int runLoad(const Arguments& args) {
    if (args.size() != 2) return reportUsage("load needs FILE IN");
    const char* path = args[0];
    const char* inPath = args[1];
    std::FILE* in = std::fopen(inPath, "rb");
    if (!in) return reportFailure(textf("cannot read %s: %s", inPath, std::strerror(errno)));

    EngineLibrary engine;
    if (!loadEngine(engine)) {
        std::fclose(in);
        return kExitFailed;
    }
    EngineFile file(engine);
    int status = openDataFile(file, path, BTR_MODE_NORMAL);
    if (status != BTR_STATUS_OK) {
        std::fclose(in);
        return reportFailure(openFailure(path, status));
    }
    // Inserts go in batches, each one transaction; records inserted before a
    // failure stay, as the count reported says.
    UnloadReader reader(in);
    std::vector<uint8_t> record;
    Estring error;
    long count = 0;
    int inBatch = 0;
    int exitCode = kExitOk;
    for (;;) {
        UnloadReader::Result result = reader.next(record, error);
        if (result == UnloadReader::Result::end) break;
        if (result == UnloadReader::Result::malformed) {
            exitCode = reportFailure(textf("%s: %s; loading stopped", inPath, error.c_str()));
            break;
        }
        // inBatch 0 means no transaction is open. If the begin fails, the record is inserted
        // without one and the begin is tried again for the next record.
        if (inBatch == 0 && engine.transaction(BTR_BEGIN_TRANSACTION) == BTR_STATUS_OK) inBatch = 1;
        status = file.insert(record);
        if (status != BTR_STATUS_OK) {
            exitCode =
                reportFailure(textf("%s: item %ld: insert failed: %s; loading stopped", inPath,
                                    reader.itemNumber(), describeStatus(status).c_str()));
            break;
        }
        ++count;
        // inBatch is one more than the records inserted in the current batch: it is 1 after the
        // begin and 1001 after the 1000th insert, which triggers the commit.
        if (inBatch > 0 && ++inBatch > kRecordsPerTransaction) {
            status = engine.transaction(BTR_END_TRANSACTION);
            inBatch = 0;
            if (status != BTR_STATUS_OK) {
                // The 1000 records of the failed batch are taken off the reported count.
                count -= kRecordsPerTransaction;
                exitCode = reportFailure(
                    textf("committing to %s failed: %s", path, describeStatus(status).c_str()));
                break;
            }
        }
    }
    // This also runs after a malformed item or a failed insert, committing the earlier inserts of
    // the batch. For example, 2500 records leave inBatch at 501, so the last commit covers 500.
    if (inBatch > 0) {
        status = engine.transaction(BTR_END_TRANSACTION);
        if (status != BTR_STATUS_OK) {
            count -= inBatch - 1;
            exitCode = reportFailure(
                textf("committing to %s failed: %s", path, describeStatus(status).c_str()));
        }
    }
    std::fclose(in);
    std::printf("loaded %ld records into %s\n", count, path);
    return exitCode;
}

}  // namespace kvx
