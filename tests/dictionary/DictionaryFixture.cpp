// The test dictionary (see DictionaryFixture.h).
#include "tests/dictionary/DictionaryFixture.h"

#include <cstdlib>
#include <filesystem>

#include "dictionary/DictionaryFiles.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/FieldTypes.h"

namespace kvx::fixtures {

// Creates a fresh directory with mkdtemp, which fills in the XXXXXX of the writable pattern array
// in place. If that fails, status_ gets a nonzero value and directory_ stays empty, so ok() is
// false and the destructor has nothing to remove.
DictionaryFixture::DictionaryFixture() {
    char pattern[] = "/tmp/kvx-dictionary-XXXXXX";
    if (!mkdtemp(pattern)) {
        status_ = 35;
        return;
    }
    directory_ = pattern;
    // The writer makes the three .ddf files in that directory. A nonzero status returns before the
    // run's dictionary files are touched.
    status_ = writer_.create(directory_);
    if (status_ != 0) return;
    // Points the run's dictionary files at the writer's open files, so loader code reading
    // dictionaryFiles() sees this dictionary. These pointers lead into writer_ and are valid only
    // while this fixture lives.
    DictionaryFiles& files = dictionaryFiles();
    files.fileDdf = &writer_.fileDdf();
    files.fieldDdf = &writer_.fieldDdf();
    files.indexDdf = &writer_.indexDdf();
}

DictionaryFixture::~DictionaryFixture() {
    // Unregisters before closing, so the global entry never points at files that are closed or
    // about to be destroyed.
    dictionaryFiles() = DictionaryFiles();
    writer_.fileDdf().close();
    writer_.fieldDdf().close();
    writer_.indexDdf().close();
    // The directory is empty when mkdtemp failed. The error_code overload of remove_all does not
    // throw, so a failed removal is ignored.
    if (!directory_.isEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_.c_str(), ignored);
    }
}

Estring DictionaryFixture::pathOf(const char* name) const {
    return directory_ + "/" + name;
}

std::vector<unsigned char> DictionaryFixture::addFile(int16_t fileId, const char* name,
                                                      const char* location) {
    // The record bytes are built here with encodeFileRecord and returned even if the writer fails.
    // Only a nonzero writer status is copied into status_, so a later success never clears an
    // earlier failure, and ok() reports any one of them.
    std::vector<unsigned char> record(ddf::kFileRecordSize);
    encodeFileRecord(record.data(), fileId, name, location);
    uint16_t status = writer_.addFile(fileId, name, location);
    if (status != 0) status_ = status;
    return record;
}

std::vector<unsigned char> DictionaryFixture::addCustomerFile(const char* location) {
    using L = CustomerLayout;
    std::vector<unsigned char> record = addFile(L::kFileId, "Customer", location);
    // Out of offset order on purpose: key 4 of field.ddf must sort them.
    const struct {
        int16_t id;
        const char* name;
        int type;
        int offset;
        int size;
        int decimals;
    } fields[] = {
        {103, "City", kTypeString, L::kCityOffset, 20, 0},
        {107, "Remarks", kTypeNote, L::kRemarksOffset, 40, 0},
        {101, "Cust No", kTypeInteger, L::kCustNoOffset, 4, 0},
        {104, "Balance", kTypeDecimal, L::kBalanceOffset, 5, 2},
        {106, "Unused", kTypeString, L::kRemarksOffset, 0, 0},
        {102, "Name", kTypeString, L::kNameOffset, 30, 0},
        {105, "Since", kTypeDate, L::kSinceOffset, 4, 0},
    };
    // Each field goes into field.ddf for file 1. Field 106 has size 0 and shares the Remarks
    // offset. Remarks, a Note, starts at 63, which is exactly the record extent.
    for (const auto& f : fields) {
        uint16_t status =
            writer_.addField(f.id, L::kFileId, f.name, f.type, f.offset, f.size, f.decimals);
        if (status != 0) status_ = status;
    }
    // Index 0 is Cust No alone. Index 2 has City as segment 0 and Name as segment 1. No segment
    // names index 1.
    const struct {
        int16_t fieldId;
        int index;
        int segment;
        uint16_t flags;
    } segments[] = {
        {103, 2, 0, 0x01 | 0x02 | 0x10 | ddf::kIndexDdfCaseInsensitive},
        {101, 0, 0, 0x00},
        {102, 2, 1, 0x01 | 0x02 | ddf::kIndexDdfCaseInsensitive},
    };
    for (const auto& s : segments) {
        uint16_t status =
            writer_.addIndexSegment(L::kFileId, s.fieldId, s.index, s.segment, s.flags);
        if (status != 0) status_ = status;
    }
    // The caller gets the same file record bytes addFile produced, ready to hand to a
    // DictionaryDef.
    return record;
}

}  // namespace kvx::fixtures
