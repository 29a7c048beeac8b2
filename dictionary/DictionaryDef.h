// DictionaryDef: the in-memory definition of one data file (its name,
// location, fields and indexes), built from the data dictionary when a file is
// opened for viewing, for a join, or before a missing file is created.
//
// Where the indexes come from: from the open file itself when there is one
// (its key specifications from Stat, matched to the fields by record offset),
// from index.ddf only for a file about to be created with createFile.
//
// Collating sequences: the sequences Stat reports after the key
// specifications (every whole 265-byte block that carries the 0xAC signature,
// in order) are kept in the definition. A segment's collating number is the
// index into them; an index's segment list takes the table of its first
// segment with key flag 0x20. A number without a sequence leaves the list's
// table null, and such segments then compare byte by byte.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Estring.h"
#include "dictionary/DictionaryFiles.h"
#include "dictionary/FieldList.h"

namespace kvx {

class BtrieveFile;

class DictionaryDef {
  public:
    static constexpr int kMaxIndexes = 119;
    static constexpr int kMaxSegments = 119;

    // Builds the definition from a file.ddf record (at least 97 bytes), the
    // path of the data file and the open data file (or null for a file that
    // does not exist yet, whose indexes then come from index.ddf). Reads the
    // dictionary files of dictionaryFiles(). Failures are reported through
    // reportDictionaryMessage where the user is to see them; loaded says
    // whether everything was read. Callers test loaded before use.
    DictionaryDef(const unsigned char* fileRecord, const Estring& path, BtrieveFile* file);
    virtual ~DictionaryDef();
    DictionaryDef(const DictionaryDef&) = delete;
    DictionaryDef& operator=(const DictionaryDef&) = delete;

    // Creates the data file at location from the fields and indexes (fixed
    // record length = record extent), replacing an existing file only when
    // replaceExisting. Returns the engine status. Key numbers are kept (file
    // flag 0x400 when the numbers have gaps); segments are chained with flag
    // 0x10 by their lists; segments read from index.ddf that do not choose a
    // type (flags 0x100 or 0x04) get 0x100, so a key takes its field's type.
    uint16_t createFile(bool replaceExisting);

    // Rebuilds the segment lists from the open file's key specifications
    // (after indexes were created or dropped). False after a reported failure.
    bool loadIndexesFromFile(BtrieveFile& file);
    // Rebuilds the segment lists from index.ddf. False on a read error or an
    // index number above the limit (reported).
    bool loadIndexesFromDictionary();

    // The 256-byte table of collating sequence number, or null.
    const unsigned char* collatingTable(int number) const;

    FieldList fields;  // stored fields in offset order, then calculated and joined ones
    FieldList indexes[kMaxIndexes];  // segment lists of index 0..118, empty when absent
    int32_t highestIndex = -1;
    int32_t segmentCount = 0;
    std::unique_ptr<unsigned char[]> collatingSequences;  // 265 bytes each
    int collatingSequenceCount = 0;
    int16_t fileId = 0;
    Estring name;
    Estring location;
    int32_t recordExtent = 0;
    bool loaded = false;

  private:
    // True while the segment lists come from index.ddf, whose flags say
    // nothing about key types (createFile then asks for the fields' types).
    bool indexesFromDictionary_ = false;

    bool loadFields();
    void clearIndexes();
    void readCollatingSequences(const unsigned char* stat, int statSize, int specCount);
    // Appends a copy of field to index list number, positioned after the
    // list's previous segment; the copy is a hidden segment.
    FieldDef* addSegment(int number, const FieldDef& field, uint16_t segmentFlags);
};

}  // namespace kvx
