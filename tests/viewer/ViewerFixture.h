// Test files for the record grid: a real dictionary (through the record
// manager) describing data files with every field type the grid formats, the
// data files created from their definitions, and records written field by
// field through the program's own text conversions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Estring.h"
#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryDef.h"
#include "tests/dictionary/DictionaryFixture.h"

namespace kvx::viewertest {

// One field of a test file: name, type code, size, decimals.
struct TestField {
    const char* name;
    int type;
    int size;
    int decimals = 0;
};

// One record: the edit-mode texts of its fields, in field order ("" leaves
// the field zero).
using RecordTexts = std::vector<std::string>;

// The dictionary lives as long as the object; each added file is created,
// opened and described (definition()) until the object goes.
class ViewerFiles {
  public:
    ViewerFiles();
    ~ViewerFiles();
    ViewerFiles(const ViewerFiles&) = delete;
    ViewerFiles& operator=(const ViewerFiles&) = delete;

    bool ok() const { return dictionary_.ok(); }
    const Estring& directory() const { return dictionary_.directory(); }

    // Adds file name (location name + ".dat" in the dictionary directory)
    // with fields laid out one after another from offset 0; indexed: the
    // first field is index 0 (unique). Creates the data file from its
    // definition, opens it, writes records, and loads the definition over
    // the open file. Answers the first failing engine status, or 0.
    int addFile(const char* name, const std::vector<TestField>& fields, bool indexed,
                const std::vector<RecordTexts>& records);

    BtrieveFile& file() { return file_; }
    DictionaryDef& definition() { return *definition_; }
    std::string dataPath() const { return dataPath_; }
    // Record count as the engine reads it in physical order.
    int countRecords();
    // Drops the definition and closes the file (to reopen elsewhere).
    void closeFile();

  private:
    fixtures::DictionaryFixture dictionary_;
    BtrieveFile file_;
    std::unique_ptr<DictionaryDef> definition_;
    std::string dataPath_;
    int16_t nextFileId_ = 10;
    int16_t nextFieldId_ = 1000;
};

// The fields of the "Types" file: one of each kind the grid shows.
std::vector<TestField> typesFields();

}  // namespace kvx::viewertest
