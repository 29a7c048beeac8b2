// The demo generator's sequence: dictionary first, then each data file made
// from its own dictionary definition (so file and dictionary always agree),
// filled in batches, and the payroll protected last.
#include "tools/demo/DemoBuilder.h"

#include <sys/random.h>
#include <unistd.h>

#include <cinttypes>
#include <ctime>

#include "btrieve/BtrieveFile.h"
#include "btrieve/StatusText.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryFiles.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "dictionary/DictionaryWriter.h"
#include "tools/demo/DemoData.h"
#include "tools/demo/DemoSchema.h"
#include "tools/demo/DemoWriting.h"

namespace kvx::demo {

namespace {

// Owner names are used exactly (case matters); these characters are easy to
// read back and to type.
constexpr char kOwnerAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";

// Points the dictionary loader at the writer's files for as long as it lives.
class DictionaryRegistration {
  public:
    // Saves the current registration so the destructor can put it back, then points the loader at
    // the writer's three files.
    explicit DictionaryRegistration(DictionaryWriter& writer) : saved_(dictionaryFiles()) {
        dictionaryFiles() =
            DictionaryFiles{&writer.fileDdf(), &writer.fieldDdf(), &writer.indexDdf()};
    }
    ~DictionaryRegistration() { dictionaryFiles() = saved_; }
    DictionaryRegistration(const DictionaryRegistration&) = delete;
    DictionaryRegistration& operator=(const DictionaryRegistration&) = delete;

  private:
    DictionaryFiles saved_;
};

Estring pathOf(const DemoOptions& options, const FileSpec& file) {
    return addTrailingBackslash(options.directory) + file.location;
}

// A data file and the side files the record manager keeps beside it.
void removeDataFile(const Estring& path) {
    // Each file is unlinked if present; a missing file or a failed unlink is not reported.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-btrlock"})
        unlink((path + suffix).c_str());
}

// Always answers false, so callers can report and return in one statement.
bool failed(std::FILE* err, const char* what, const Estring& name, uint16_t status) {
    std::fprintf(err, "kvxdemo: %s %s: %s\n", what, name.c_str(), statusText(status).c_str());
    return false;
}

uint16_t fillFile(const FileSpec& spec, BtrieveFile& file, const DictionaryDef& definition,
                  const DemoOptions& options, const DemoCounts& counts) {
    // A file id without a case gets no records, and 0 is answered.
    switch (spec.id) {
        case fileid::kCustomers:
            return fillCustomers(file, definition, counts.customers, options.batchSize);
        case fileid::kOrders:
            return fillOrders(file, definition, counts.orders, counts.customers, options.batchSize);
        case fileid::kProducts:
            return fillProducts(file, definition, options.batchSize);
        case fileid::kAllTypes:
            return fillAllTypes(file, definition, options.batchSize);
        case fileid::kPayroll:
            return fillPayroll(file, definition, options.batchSize);
        default:
            return 0;
    }
}

// Creates one data file from its dictionary definition and fills it.
bool makeDataFile(const FileSpec& spec, const DemoOptions& options, const DemoCounts& counts,
                  std::FILE* out, std::FILE* err) {
    const Estring path = pathOf(options, spec);
    unsigned char fileRecord[ddf::kFileRecordSize];
    encodeFileRecord(fileRecord, spec.id, spec.name, spec.location);
    // The definition is built over no open file and serves only to create the data file; the open
    // file is a separate object.
    DictionaryDef definition(fileRecord, path, nullptr);
    if (!definition.loaded) {
        std::fprintf(err, "kvxdemo: the definition of %s did not load: %s %s\n", spec.name,
                     lastDictionaryMessageHeading().c_str(), lastDictionaryMessageDetail().c_str());
        return false;
    }
    uint16_t status = definition.createFile(true);
    if (status != 0) return failed(err, "cannot create", path, status);

    BtrieveFile file;
    status = file.open(path);
    if (status != 0) return failed(err, "cannot open", path, status);
    const std::time_t start = std::time(nullptr);
    status = fillFile(spec, file, definition, options, counts);
    if (status != 0) return failed(err, "cannot write the records of", path, status);
    // The owner name is set only after the records are written.
    if (spec.id == fileid::kPayroll) {
        status = file.setOwner(options.ownerName, 0);
        if (status != 0) return failed(err, "cannot set the owner name of", path, status);
    }
    unsigned char stat[BtrieveFile::kStatBufferSize] = {};
    // The record count is the little-endian 32-bit value in bytes 6 to 9 of the stat buffer, and 0
    // is shown when stat fails.
    const uint32_t records =
        file.stat(stat) == 0
            ? static_cast<uint32_t>(stat[6] | stat[7] << 8 | stat[8] << 16 | stat[9] << 24)
            : 0;
    std::fprintf(out, "  %-10s %-14s %10" PRIu32 " records  (%ld s)\n", spec.name, spec.location,
                 records, static_cast<long>(std::time(nullptr) - start));
    std::fflush(out);
    return true;
}

}  // namespace

Estring randomOwnerName() {
    unsigned char bytes[8] = {};
    // A short read counts as failure just like an error, and the fallback mixes the time and the
    // process id into the eight bytes.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // The system's random source failing is not expected; fall back on
        // time and process id rather than on a name known in advance.
        uint64_t mix = static_cast<uint64_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15ULL ^
                       static_cast<uint64_t>(getpid());
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b ^= static_cast<unsigned char>(mix >> 56);
        }
    }
    Estring name;
    // The alphabet holds 32 characters, since sizeof also counts the terminating NUL. Each byte
    // therefore picks by its low five bits, evenly: 200 % 32 = 8 gives 'i'.
    const unsigned alphabet = sizeof kOwnerAlphabet - 1;
    for (unsigned char b : bytes) name += kOwnerAlphabet[b % alphabet];
    return name;
}

bool buildDemo(const DemoOptions& options, std::FILE* out, std::FILE* err) {
    const DemoCounts counts = countsForSize(options.size);
    DictionaryWriter writer;
    uint16_t status = writer.create(options.directory);
    if (status != 0)
        return failed(err, "cannot create the dictionary in", options.directory, status);
    // The registration lives to the end of buildDemo, so every definition loaded while the data
    // files are made reads this writer's dictionary.
    DictionaryRegistration registration(writer);

    // The dictionary is written in one transaction. A write failure aborts it and is the status
    // reported; when the write succeeds, the status from ending the transaction is the one
    // checked.
    status = beginTransaction();
    if (status == 0) {
        status = writeDemoDictionary(writer);
        const uint16_t ended = status == 0 ? endTransaction() : abortTransaction();
        if (status == 0) status = ended;
    }
    if (status != 0)
        return failed(err, "cannot write the dictionary in", options.directory, status);
    std::fprintf(out, "kvxdemo: dictionary written to %s (file.ddf, field.ddf, index.ddf)\n",
                 options.directory.c_str());

    for (const FileSpec& spec : demoFiles()) {
        // The suppliers data file is deleted so that, as the closing message says, it does not
        // exist. Files with createData are made in order, and the first failure stops the build.
        if (spec.id == fileid::kSuppliers) removeDataFile(pathOf(options, spec));
        if (spec.createData && !makeDataFile(spec, options, counts, out, err)) return false;
    }

    const FileSpec* payroll = demoFile(fileid::kPayroll);
    const FileSpec* suppliers = demoFile(fileid::kSuppliers);
    std::fprintf(out,
                 "kvxdemo: %s (%s) is protected by the owner name \"%s\".\n"
                 "kvxdemo: %s (%s) is described in the dictionary but does not exist yet.\n",
                 payroll->name, payroll->location, options.ownerName.c_str(), suppliers->name,
                 suppliers->location);
    return true;
}

}  // namespace kvx::demo
