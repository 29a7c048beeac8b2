// Creating a data file from its definition: the engine's file specification
// built from the record extent, the segment lists and the collating sequences.
#include <algorithm>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/FieldTypes.h"

namespace kvx {

namespace {

constexpr uint16_t kPageSize = 4096;

// The key flags sent for one segment. Every segment but the last of its index
// says that another follows (so the engine counts the same indexes as the
// header). A segment from index.ddf that does not choose its type through the
// extended-type or binary flag asks for the type code it carries (its
// field's), so numeric keys sort by value rather than as text; segments read
// from a file keep the flags that file reported.
uint16_t segmentFlags(const FieldDef& segment, bool lastOfIndex, bool fromDictionary) {
    uint16_t flags = segment.flags;
    if (lastOfIndex)
        flags = static_cast<uint16_t>(flags & ~filespec::kKeySegmented);
    else
        flags = static_cast<uint16_t>(flags | filespec::kKeySegmented);
    if (fromDictionary && !(flags & (filespec::kKeyExtendedType | filespec::kKeyBinary)))
        flags = static_cast<uint16_t>(flags | filespec::kKeyExtendedType);
    return flags;
}

}  // namespace

uint16_t DictionaryDef::createFile(bool replaceExisting) {
    int last = highestIndex < kMaxIndexes ? highestIndex : kMaxIndexes - 1;
    int indexCount = 0;
    int segments = 0;
    bool gaps = false;
    for (int i = 0; i <= last; ++i) {
        if (indexes[i].count() == 0) {
            gaps = true;
            continue;
        }
        ++indexCount;
        segments += indexes[i].count();
    }

    const int specLength = filespec::kHeaderSize + segments * filespec::kKeySpecSize +
                           collatingSequenceCount * filespec::kCollatingSequenceSize;
    std::vector<unsigned char> spec(static_cast<size_t>(specLength), 0);
    unsigned char* header = spec.data();
    writeUint16(header + filespec::kRecordLengthOffset, static_cast<uint16_t>(recordExtent));
    writeUint16(header + filespec::kPageSizeOffset, kPageSize);
    writeUint16(header + filespec::kKeyCountOffset, static_cast<uint16_t>(indexCount));
    uint16_t fileFlags = 0;
    // The last stored field decides: calculated and joined fields appended by
    // the viewer have no bytes in this file's records.
    const FieldDef* lastField = nullptr;
    for (int i = fields.count() - 1; i >= 0 && !lastField; --i) {
        const FieldDef* field = fields.peek(i);
        if (field->type != kTypeCalculated && !field->joinLink) lastField = field;
    }
    if (lastField && (lastField->type == kTypeNote || lastField->type == kTypeLvar))
        fileFlags |= filespec::kVariableLengthFlag;
    if (gaps) fileFlags |= filespec::kKeyNumbersGivenFlag;
    writeUint16(header + filespec::kFileFlagsOffset, fileFlags);

    unsigned char* out = spec.data() + filespec::kHeaderSize;
    for (int i = 0; i <= last; ++i) {
        const FieldList& list = indexes[i];
        for (int s = 0; s < list.count(); ++s) {
            const FieldDef* segment = list.peek(s);
            writeUint16(out + filespec::kKeyPositionOffset,
                        static_cast<uint16_t>(segment->recordOffset + 1));
            writeUint16(out + filespec::kKeyLengthOffset, static_cast<uint16_t>(segment->size));
            uint16_t flags = segmentFlags(*segment, s == list.count() - 1, indexesFromDictionary_);
            writeUint16(out + filespec::kKeyFlagsOffset, flags);
            out[filespec::kKeyTypeOffset] = segment->type;
            out[filespec::kKeyNumberOffset] = static_cast<unsigned char>(i);
            out[filespec::kKeyCollatingOffset] = segment->collatingNumber;
            out += filespec::kKeySpecSize;
        }
    }
    if (collatingSequenceCount > 0)
        std::copy(
            collatingSequences.get(),
            collatingSequences.get() + collatingSequenceCount * filespec::kCollatingSequenceSize,
            out);

    return BtrieveFile::create(spec.data(), specLength, location, replaceExisting);
}

}  // namespace kvx
