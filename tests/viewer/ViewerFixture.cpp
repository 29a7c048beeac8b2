// The grid's test files (see ViewerFixture.h).
#include "tests/viewer/ViewerFixture.h"

#include <cstring>

#include "dictionary/DictionaryLayout.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"

namespace kvx::viewertest {

ViewerFiles::ViewerFiles() = default;

ViewerFiles::~ViewerFiles() {
    closeFile();
}

void ViewerFiles::closeFile() {
    // The definition was loaded over file_, so it is dropped before the file closes.
    definition_.reset();
    file_.close();
}

int ViewerFiles::addFile(const char* name, const std::vector<TestField>& fields, bool indexed,
                         const std::vector<RecordTexts>& records) {
    // Only one test file is open at a time: adding another one closes the last.
    closeFile();
    int16_t fileId = nextFileId_++;
    dataPath_ = std::string(dictionary_.directory().c_str()) + "/" + name + ".dat";
    std::vector<unsigned char> fileRecord = dictionary_.addFile(fileId, name, dataPath_.c_str());
    if (!dictionary_.ok()) return dictionary_.status();
    // Fields lie back to back, so Id (4 bytes) followed by Name puts Name at offset 4.
    int offset = 0;
    int16_t firstFieldId = nextFieldId_;
    for (const TestField& f : fields) {
        int status = dictionary_.writer().addField(nextFieldId_++, fileId, f.name, f.type, offset,
                                                   f.size, f.decimals);
        if (status != 0) return status;
        offset += f.size;
    }
    if (indexed) {
        int status = dictionary_.writer().addIndexSegment(fileId, firstFieldId, 0, 0, 0);
        if (status != 0) return status;
    }
    {
        // This definition, over no open file, only creates the data file, and it goes out of scope
        // before the file is opened.
        DictionaryDef toCreate(fileRecord.data(), dataPath_.c_str(), nullptr);
        if (!toCreate.loaded) return 1000;
        int status = toCreate.createFile(true);
        if (status != 0) return status;
    }
    int status = file_.open(dataPath_.c_str());
    if (status != 0) return status;
    definition_ = std::make_unique<DictionaryDef>(fileRecord.data(), dataPath_.c_str(), &file_);
    if (!definition_->loaded) return 1001;
    // The buffer is one byte longer than the record and is zeroed before each record, so fields
    // with empty text stay zero.
    std::vector<unsigned char> record(static_cast<std::size_t>(file_.dataLength()) + 1);
    for (const RecordTexts& texts : records) {
        std::fill(record.begin(), record.end(), 0);
        // Texts beyond the field list are ignored.
        for (std::size_t i = 0; i < texts.size() && i < fields.size(); ++i) {
            if (texts[i].empty()) continue;
            FieldDef* field = definition_->fields.findByName(fields[i].name);
            if (!field || !textToField(*field, record.data(), texts[i].c_str())) return 1002;
        }
        file_.setDataLength(file_.dataLength());
        // Inserts through key 0 when the file is indexed, and otherwise passes -1.
        status = file_.insert(record.data(), indexed ? 0 : -1);
        if (status != 0) return status;
    }
    return 0;
}

int ViewerFiles::countRecords() {
    std::vector<unsigned char> record(32768);
    char key[256] = {};
    int count = 0;
    std::uint16_t length = file_.dataLength();
    // The read buffer is 32768 bytes, so the data length is set to that before every step, and the
    // record length is put back afterwards.
    file_.setDataLength(32768);
    int status = file_.stepFirst(key, record.data());
    while (status == 0) {
        ++count;
        file_.setDataLength(32768);
        status = file_.stepNext(key, record.data());
    }
    file_.setDataLength(length);
    return count;
}

std::vector<TestField> typesFields() {
    return {
        {"Id", kTypeInteger, 4},     {"Name", kTypeString, 10},    {"Amount", kTypeDecimal, 5, 2},
        {"Price", kTypeCurrency, 8}, {"Ratio", kTypeBFloat, 8, 3}, {"Born", kTypeDate, 4},
        {"At", kTypeTime, 4},        {"Label", kTypeLString, 8},   {"Code", kTypeZString, 6},
        {"Ok", kTypeLogical, 1},     {"Count", kTypeUnsigned, 2},
    };
}

}  // namespace kvx::viewertest
