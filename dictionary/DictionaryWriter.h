// DictionaryWriter: makes a data dictionary (file.ddf, field.ddf, index.ddf)
// with the record manager and writes its records. Used by the demo generator
// and by the tests that need a real dictionary; the program itself only reads
// dictionaries.
#pragma once

#include <cstdint>

#include "base/Estring.h"
#include "btrieve/BtrieveFile.h"

namespace kvx {

// Record encoders: out receives a whole record of the file's record size
// (97, 32 and 10 bytes); texts are blank-padded and cut to their width.
void encodeFileRecord(unsigned char* out, int16_t fileId, const char* name, const char* location);
void encodeFieldRecord(unsigned char* out, int16_t fieldId, int16_t fileId, const char* name,
                       int type, int offset, int size, int decimals, uint16_t flags);
void encodeIndexRecord(unsigned char* out, int16_t fileId, int16_t fieldId, int indexNumber,
                       int segment, uint16_t flags);

// Owns the three open dictionary files while it lives. Every operation returns
// the engine status (0 success); nothing is shown.
class DictionaryWriter {
  public:
    DictionaryWriter() = default;
    virtual ~DictionaryWriter() = default;
    DictionaryWriter(const DictionaryWriter&) = delete;
    DictionaryWriter& operator=(const DictionaryWriter&) = delete;

    // Creates the three files in directory (replacing existing ones) and
    // opens them. Keys: file.ddf 0 file id, 1 name; field.ddf 0 field id,
    // 1 file id, 2 name, 3 file id + name, 4 file id + offset + decimals;
    // index.ddf 0 file id, 1 field id, 2 file id + index number + segment.
    uint16_t create(const Estring& directory);
    // Opens the three existing files of directory.
    uint16_t open(const Estring& directory);

    uint16_t addFile(int16_t fileId, const char* name, const char* location);
    uint16_t addField(int16_t fieldId, int16_t fileId, const char* name, int type, int offset,
                      int size, int decimals = 0, uint16_t flags = 0);
    // flags: the segment's key flags, with 0x20 meaning case-insensitive.
    uint16_t addIndexSegment(int16_t fileId, int16_t fieldId, int indexNumber, int segment,
                             uint16_t flags = 0);

    BtrieveFile& fileDdf() { return fileDdf_; }
    BtrieveFile& fieldDdf() { return fieldDdf_; }
    BtrieveFile& indexDdf() { return indexDdf_; }

  private:
    BtrieveFile fileDdf_;
    BtrieveFile fieldDdf_;
    BtrieveFile indexDdf_;
};

}  // namespace kvx
