// A real data dictionary for tests: file.ddf, field.ddf and index.ddf made
// through the record manager in a fresh temporary directory, registered as
// the run's dictionary files while the fixture lives. Also the sample
// "Customer" layout several tests (and later the viewer's) build on.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Estring.h"
#include "dictionary/DictionaryWriter.h"

namespace kvx::fixtures {

// Field ids, offsets and sizes of the sample Customer file.
struct CustomerLayout {
    static constexpr int16_t kFileId = 1;
    static constexpr int kCustNoOffset = 0;    // Integer(4), field id 101, "Cust No"
    static constexpr int kNameOffset = 4;      // String(30), field id 102
    static constexpr int kCityOffset = 34;     // String(20), field id 103
    static constexpr int kBalanceOffset = 54;  // Decimal(5), 2 decimals, field id 104
    static constexpr int kSinceOffset = 59;    // Date, field id 105
    static constexpr int kRemarksOffset = 63;  // Note(40), field id 107 (not in the extent)
    static constexpr int kRecordExtent = 63;
    static constexpr int kFieldCount = 6;  // field 106 has size 0 and is not loaded
};

class DictionaryFixture {
  public:
    // Makes the directory and the three files; ok() tells whether it worked.
    DictionaryFixture();
    // Unregisters and closes the files, then removes the directory.
    ~DictionaryFixture();
    DictionaryFixture(const DictionaryFixture&) = delete;
    DictionaryFixture& operator=(const DictionaryFixture&) = delete;

    bool ok() const { return status_ == 0; }
    uint16_t status() const { return status_; }
    const Estring& directory() const { return directory_; }
    // directory + "/" + name.
    Estring pathOf(const char* name) const;
    DictionaryWriter& writer() { return writer_; }

    // Adds a file.ddf record and returns its 97 bytes, as the file list hands
    // them to a definition.
    std::vector<unsigned char> addFile(int16_t fileId, const char* name, const char* location);

    // The Customer file (see CustomerLayout) with fields inserted out of
    // offset order, and its indexes in index.ddf: index 0 on Cust No, index 2
    // on City + Name (case-insensitive), no index 1. Returns its file record.
    std::vector<unsigned char> addCustomerFile(const char* location);

  private:
    Estring directory_;
    DictionaryWriter writer_;
    uint16_t status_ = 0;
};

}  // namespace kvx::fixtures
