// Building a file's definition from the dictionary: its fields from field.ddf,
// its indexes from the open file's Stat or from index.ddf (see DictionaryDef.h).
#include "dictionary/DictionaryDef.h"

#include <cstring>

#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FileRecord.h"

namespace kvx {

namespace {

// These are engine statuses: 0 is success, 9 ends a scan normally, and 3 only supplies the message
// text when a dictionary file is not registered.
constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusEndOfFile = 9;
constexpr uint16_t kStatusFileNotOpen = 3;

// Room for any dictionary record the engine may hand back.
constexpr int kRecordBufferSize = 512;

// The limit shown is the highest index number allowed, 118.
void reportIndexNumberTooLarge() {
    reportDictionaryMessage("Index number too large",
                            Estring("Limit is ") + fromInt(DictionaryDef::kMaxIndexes - 1));
}

// The first two key bytes hold the file id; scans stop at the first key of another file.
bool keyStartsWithFileId(const unsigned char* key, int16_t fileId) {
    return readInt16(key) == fileId;
}

// Reads the next record into record (zeroed first, so short records read as
// zero-filled) through read, which calls the engine.
template <typename Read>
uint16_t readRecord(BtrieveFile& file, unsigned char* record, Read read) {
    // The length is reset before every call, so each read offers the full 512-byte buffer.
    std::memset(record, 0, kRecordBufferSize);
    file.setDataLength(kRecordBufferSize);
    return read();
}

}  // namespace

DictionaryFiles& dictionaryFiles() {
    // A function-local static, created on first use and shared by every definition in the run.
    static DictionaryFiles files;
    return files;
}

DictionaryDef::DictionaryDef(const unsigned char* fileRecord, const Estring& path,
                             BtrieveFile* file) {
    // Every list points back to this definition before any field is added to it.
    for (FieldList& list : indexes) list.definition = this;
    fields.definition = this;
    fileId = fileRecordId(fileRecord);
    name = fileRecordName(fileRecord);
    location = path;
    // Indexes are not loaded after a field failure, since segments are built from the fields.
    if (!loadFields()) {
        loaded = false;
        return;
    }
    // An open file's key specifications take precedence; index.ddf is read only when there is no
    // file.
    loaded = file ? loadIndexesFromFile(*file) : loadIndexesFromDictionary();
}

DictionaryDef::~DictionaryDef() = default;

const unsigned char* DictionaryDef::collatingTable(int number) const {
    if (number < 0 || number >= collatingSequenceCount) return nullptr;
    // A sequence's table starts 9 bytes into its 265-byte block, so number 1 begins at byte 274.
    return collatingSequences.get() + number * filespec::kCollatingSequenceSize +
           filespec::kCollatingTableOffset;
}

bool DictionaryDef::loadFields() {
    recordExtent = 0;
    BtrieveFile* fieldDdf = dictionaryFiles().fieldDdf;
    if (!fieldDdf) {
        reportDictionaryMessage(statusText(kStatusFileNotOpen),
                                "reading field list from field.ddf");
        return false;
    }
    // The key is zeroed beyond the file id, so the greater-or-equal read on key 4 lands on this
    // file's lowest field offset.
    unsigned char key[BtrieveFile::kKeyLength + 1] = {};
    unsigned char record[kRecordBufferSize];
    writeUint16(key, static_cast<uint16_t>(fileId));

    uint16_t status = readRecord(*fieldDdf, record, [&] {
        return fieldDdf->getGreaterOrEqual(key, record, ddf::kFieldByOffsetKey);
    });
    while (status == kStatusOk && keyStartsWithFileId(key, fileId)) {
        // Records with a size of zero or less give no field.
        if (readInt16(record + ddf::kFieldSizeOffset) > 0) {
            FieldDef* field = new FieldDef(record);
            fields.add(field);
            // Note and lvar fields do not set the extent. Fields at offset 0 (size 10) and offset
            // 10 (size 4) give an extent of 14.
            if (field->type != kTypeNote && field->type != kTypeLvar) {
                int end = field->recordOffset + field->size;
                if (end > recordExtent) recordExtent = end;
            }
        }
        status = readRecord(*fieldDdf, record,
                            [&] { return fieldDdf->getNext(key, record, ddf::kFieldByOffsetKey); });
    }
    // Running off the end of field.ddf counts as success; any other status is reported.
    if (status == kStatusOk || status == kStatusEndOfFile) return true;
    reportDictionaryMessage(statusText(status), "reading field list from field.ddf");
    return false;
}

void DictionaryDef::clearIndexes() {
    for (FieldList& list : indexes) {
        // The collating tables are dropped with the segments. highestIndex is left to the caller
        // to set.
        list.clear();
        list.collatingTable = nullptr;
    }
    segmentCount = 0;
}

FieldDef* DictionaryDef::addSegment(int number, const FieldDef& field, uint16_t segmentFlags) {
    FieldList& list = indexes[number];
    FieldDef* previous = list.peek(list.count() - 1);
    FieldDef* segment = new FieldDef(field);
    // The key position is the previous segment's position plus its size, so sizes 4 then 6 give
    // positions 0 and 4; it is 0 when peek gives no previous segment.
    segment->position = previous ? static_cast<int16_t>(previous->position + previous->size) : 0;
    segment->flags = segmentFlags;
    // The copy loses the field's collating number, bounds and shown state; loadIndexesFromFile
    // sets the number again afterwards.
    segment->collatingNumber = 0;
    segment->hasLowerBound = false;
    segment->hasUpperBound = false;
    segment->shown = false;
    list.add(segment);
    // segmentCount counts across all lists; callers compare it with kMaxSegments.
    ++segmentCount;
    return segment;
}

bool DictionaryDef::loadIndexesFromDictionary() {
    clearIndexes();
    highestIndex = -1;
    // Setting this makes createFile add the extended-type flag to segments that do not choose a
    // type.
    indexesFromDictionary_ = true;
    BtrieveFile* indexDdf = dictionaryFiles().indexDdf;
    if (!indexDdf) return false;

    unsigned char key[BtrieveFile::kKeyLength + 1] = {};
    unsigned char record[kRecordBufferSize];
    writeUint16(key, static_cast<uint16_t>(fileId));

    uint16_t status = readRecord(*indexDdf, record, [&] {
        return indexDdf->getGreaterOrEqual(key, record, ddf::kIndexByNumberKey);
    });
    while (status == kStatusOk && keyStartsWithFileId(key, fileId)) {
        // Read unsigned, so a damaged negative number counts as too large.
        int number = readUint16(key + 2);
        // highestIndex is raised before the limit test, so it also records a number that was too
        // large.
        if (number > highestIndex) highestIndex = number;
        if (number >= kMaxIndexes) {
            reportIndexNumberTooLarge();
            return false;
        }
        // A segment whose field id is not among the loaded fields is skipped without a message.
        const FieldDef* field = fields.findById(readInt16(record + ddf::kIndexFieldIdOffset));
        if (field) {
            uint16_t flags = readUint16(record + ddf::kIndexFlagsOffset);
            // The index.ddf flag 0x20 becomes the engine's 0x400, so stored flags 0x21 become
            // 0x401.
            if (flags & ddf::kIndexDdfCaseInsensitive)
                flags = static_cast<uint16_t>((flags & ~ddf::kIndexDdfCaseInsensitive) |
                                              filespec::kKeyCaseInsensitive);
            // Segments past kMaxSegments are dropped while the scan goes on.
            if (segmentCount < kMaxSegments) addSegment(number, *field, flags);
        }
        status = readRecord(*indexDdf, record,
                            [&] { return indexDdf->getNext(key, record, ddf::kIndexByNumberKey); });
    }
    return status == kStatusOk || status == kStatusEndOfFile;
}

bool DictionaryDef::loadIndexesFromFile(BtrieveFile& file) {
    clearIndexes();
    indexesFromDictionary_ = false;
    collatingSequences.reset();
    collatingSequenceCount = 0;
    int currentIndex = -1;
    int keysDone = 0;

    unsigned char stat[BtrieveFile::kStatBufferSize] = {};
    // A failed Stat leaves no indexes but still counts as loaded.
    if (file.stat(stat) != kStatusOk) {
        highestIndex = -1;
        return true;
    }
    // Only the low byte of the key count is read.
    int keyCount = stat[filespec::kKeyCountOffset];
    while (keysDone < keyCount && segmentCount < kMaxSegments) {
        // Each spec adds exactly one segment, so segmentCount also indexes the next spec.
        const unsigned char* spec =
            stat + filespec::kHeaderSize + segmentCount * filespec::kKeySpecSize;
        int specIndex = spec[filespec::kKeyNumberOffset];
        // currentIndex only rises, either to the spec's number or by the increment after a key, so
        // keys numbered 0 and 3 keep the number 3.
        if (specIndex > currentIndex) currentIndex = specIndex;
        // Key positions are 1-based. The first field in field order at that record offset is
        // matched.
        int offset = readUint16(spec + filespec::kKeyPositionOffset) - 1;
        const FieldDef* field = nullptr;
        for (int i = 0; i < fields.count() && !field; ++i)
            if (fields.peek(i)->recordOffset == offset) field = fields.peek(i);
        if (!field) {
            reportDictionaryMessage(Estring("Error loading index ") + fromInt(currentIndex),
                                    "Field not defined in dictionary");
            // highestIndex is left at the last index before the one that failed.
            highestIndex = currentIndex - 1;
            return false;
        }
        if (currentIndex >= kMaxIndexes) {
            reportIndexNumberTooLarge();
            highestIndex = currentIndex - 1;
            return false;
        }
        uint16_t flags = readUint16(spec + filespec::kKeyFlagsOffset);
        FieldDef* segment = addSegment(currentIndex, *field, flags);
        segment->collatingNumber = spec[filespec::kKeyCollatingOffset];
        // A segment without flag 0x10 ends its key, which counts the key and moves to the next
        // number.
        if (!(flags & filespec::kKeySegmented)) {
            ++keysDone;
            ++currentIndex;
        }
    }
    highestIndex = currentIndex - 1;
    // The collating blocks follow the segmentCount key specifications inside the Stat buffer.
    readCollatingSequences(stat, BtrieveFile::kStatBufferSize, segmentCount);
    return true;
}

void DictionaryDef::readCollatingSequences(const unsigned char* stat, int statSize, int specCount) {
    const int size = filespec::kCollatingSequenceSize;
    int start = filespec::kHeaderSize + specCount * filespec::kKeySpecSize;
    int count = 0;
    // Only whole blocks inside the buffer that start with the signature are counted, and counting
    // stops at the first block without it.
    while (start + (count + 1) * size <= statSize &&
           stat[start + count * size] == filespec::kCollatingSignature)
        ++count;
    if (count > 0) {
        collatingSequences = std::make_unique<unsigned char[]>(static_cast<size_t>(count * size));
        std::memcpy(collatingSequences.get(), stat + start, static_cast<size_t>(count * size));
    }
    collatingSequenceCount = count;

    for (FieldList& list : indexes) {
        for (int i = 0; i < list.count(); ++i) {
            const FieldDef* segment = list.peek(i);
            // A list takes the table of its first segment flagged 0x20. An out-of-range number
            // gives null, and the list's table stays null.
            if (segment->flags & filespec::kKeyAlternateCollating) {
                list.collatingTable = collatingTable(segment->collatingNumber);
                break;
            }
        }
    }
}

}  // namespace kvx
