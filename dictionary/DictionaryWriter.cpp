// Creating dictionary files and writing their records (see DictionaryWriter.h).
#include "dictionary/DictionaryWriter.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "dictionary/DictionaryLayout.h"

namespace kvx {

namespace {

// Key flag bits for SegmentSpec::flags. Keys that may repeat get both bits (dup in create). The id
// keys of file.ddf and field.ddf get only kModifiable, so without kDuplicates each id may occur
// once.
constexpr uint16_t kDuplicates = 0x01;
constexpr uint16_t kModifiable = 0x02;
constexpr unsigned char kTypeStringKey = 0;
constexpr unsigned char kTypeIntegerKey = 1;

// One key segment: offset is zero-based in the record, length is in bytes, and type is one of the
// key type codes above.
struct SegmentSpec {
    int offset;
    int length;
    unsigned char type;
    uint16_t flags;  // key-level flags; segmenting and the type flag are added
};

// File specification for Create: record length, then each key's segments.
class FileSpecBuilder {
  public:
    // The header starts with the record length and a 4096 page size. spec_ is zero-filled, so the
    // key count stays 0 until the first addKey writes it.
    explicit FileSpecBuilder(int recordLength) {
        writeUint16(spec_.data() + filespec::kRecordLengthOffset,
                    static_cast<uint16_t>(recordLength));
        writeUint16(spec_.data() + filespec::kPageSizeOffset, 4096);
    }

    // Appends one kKeySpecSize block per segment after the header. Every segment but the last gets
    // kKeySegmented, which chains them into one key, and each also gets kKeyExtendedType. Example:
    // field.ddf key 4 has three segments; the first two are flagged segmented, the third is not,
    // and all three carry key number 4.
    void addKey(std::initializer_list<SegmentSpec> segments) {
        int n = 0;
        for (const SegmentSpec& segment : segments) {
            bool last = ++n == static_cast<int>(segments.size());
            uint16_t flags = static_cast<uint16_t>(segment.flags | filespec::kKeyExtendedType |
                                                   (last ? 0 : filespec::kKeySegmented));
            // spec_ has room for the header plus 12 segment blocks; create uses 8 at most
            // (field.ddf: 1+1+1+2+3), so this check only stops larger specs.
            if (length_ + filespec::kKeySpecSize > static_cast<int>(spec_.size())) return;
            unsigned char* bytes = spec_.data() + length_;
            length_ += filespec::kKeySpecSize;
            // Key positions in the spec are one-based, so record offset 0 is stored as 1.
            writeUint16(bytes + filespec::kKeyPositionOffset,
                        static_cast<uint16_t>(segment.offset + 1));
            writeUint16(bytes + filespec::kKeyLengthOffset, static_cast<uint16_t>(segment.length));
            writeUint16(bytes + filespec::kKeyFlagsOffset, flags);
            bytes[filespec::kKeyTypeOffset] = segment.type;
            // keyCount_ is raised only after the loop, so the first key's segments carry number 0.
            bytes[filespec::kKeyNumberOffset] = static_cast<unsigned char>(keyCount_);
        }
        ++keyCount_;
        writeUint16(spec_.data() + filespec::kKeyCountOffset, static_cast<uint16_t>(keyCount_));
    }

    // Passes only the used length_ bytes of spec_ and returns the engine status unchanged.
    uint16_t create(const Estring& fileName) const {
        return BtrieveFile::create(spec_.data(), length_, fileName, true);
    }

  private:
    // Room for the largest dictionary file's keys (field.ddf: 8 segments).
    std::array<unsigned char, filespec::kHeaderSize + 12 * filespec::kKeySpecSize> spec_{};
    // Bytes of spec_ in use; segment blocks are appended from here.
    int length_ = filespec::kHeaderSize;
    // Keys completed so far; this is also the number the next key's segments get.
    int keyCount_ = 0;
};

// Builds create's and open's paths the same way, through addTrailingBackslash, so both address the
// same three files.
Estring pathIn(const Estring& directory, const char* name) {
    return addTrailingBackslash(directory) + name;
}

// Sets the data length to this record's size before each insert, so a length left by an earlier
// operation on the same file does not apply.
uint16_t insertRecord(BtrieveFile& file, unsigned char* record, int size) {
    file.setDataLength(static_cast<uint16_t>(size));
    return file.insert(record, 0);
}

}  // namespace

// Zeroes the whole record first, so bytes that no field covers are always 0.
void encodeFileRecord(unsigned char* out, int16_t fileId, const char* name, const char* location) {
    std::memset(out, 0, ddf::kFileRecordSize);
    writeUint16(out + ddf::kFileIdOffset, static_cast<uint16_t>(fileId));
    writeFixedText(out + ddf::kFileNameOffset, ddf::kFileNameWidth, name);
    writeFixedText(out + ddf::kFileLocationOffset, ddf::kFileLocationWidth, location);
}

void encodeFieldRecord(unsigned char* out, int16_t fieldId, int16_t fileId, const char* name,
                       int type, int offset, int size, int decimals, uint16_t flags) {
    std::memset(out, 0, ddf::kFieldRecordSize);
    writeUint16(out + ddf::kFieldIdOffset, static_cast<uint16_t>(fieldId));
    writeUint16(out + ddf::kFieldFileIdOffset, static_cast<uint16_t>(fileId));
    writeFixedText(out + ddf::kFieldNameOffset, ddf::kFieldNameWidth, name);
    out[ddf::kFieldTypeOffset] = static_cast<unsigned char>(type);
    writeUint16(out + ddf::kFieldRecordOffsetOffset, static_cast<uint16_t>(offset));
    writeUint16(out + ddf::kFieldSizeOffset, static_cast<uint16_t>(size));
    out[ddf::kFieldDecimalsOffset] = static_cast<unsigned char>(decimals);
    writeUint16(out + ddf::kFieldFlagsOffset, flags);
}

// One index.ddf record per segment: fileId, indexNumber and segment together form that file's key
// 2.
void encodeIndexRecord(unsigned char* out, int16_t fileId, int16_t fieldId, int indexNumber,
                       int segment, uint16_t flags) {
    std::memset(out, 0, ddf::kIndexRecordSize);
    writeUint16(out + ddf::kIndexFileIdOffset, static_cast<uint16_t>(fileId));
    writeUint16(out + ddf::kIndexFieldIdOffset, static_cast<uint16_t>(fieldId));
    writeUint16(out + ddf::kIndexNumberOffset, static_cast<uint16_t>(indexNumber));
    writeUint16(out + ddf::kIndexSegmentOffset, static_cast<uint16_t>(segment));
    writeUint16(out + ddf::kIndexFlagsOffset, flags);
}

// Builds the three specs, then creates file.ddf, field.ddf and index.ddf in that order. The first
// non-zero status is returned at once, and files already created stay in place. When all three
// succeed, open gives the final status.
uint16_t DictionaryWriter::create(const Estring& directory) {
    // Keys that may repeat and change; the name keys also add kKeyCaseInsensitive.
    const uint16_t dup = kDuplicates | kModifiable;
    FileSpecBuilder files(ddf::kFileRecordSize);
    files.addKey({{ddf::kFileIdOffset, 2, kTypeIntegerKey, kModifiable}});
    files.addKey({{ddf::kFileNameOffset, ddf::kFileNameWidth, kTypeStringKey,
                   static_cast<uint16_t>(dup | filespec::kKeyCaseInsensitive)}});

    FileSpecBuilder fields(ddf::kFieldRecordSize);
    fields.addKey({{ddf::kFieldIdOffset, 2, kTypeIntegerKey, kModifiable}});
    fields.addKey({{ddf::kFieldFileIdOffset, 2, kTypeIntegerKey, dup}});
    fields.addKey({{ddf::kFieldNameOffset, ddf::kFieldNameWidth, kTypeStringKey,
                    static_cast<uint16_t>(dup | filespec::kKeyCaseInsensitive)}});
    // Key 3: file id, then name, which orders one file's fields by name.
    fields.addKey({{ddf::kFieldFileIdOffset, 2, kTypeIntegerKey, dup},
                   {ddf::kFieldNameOffset, ddf::kFieldNameWidth, kTypeStringKey,
                    static_cast<uint16_t>(dup | filespec::kKeyCaseInsensitive)}});
    // Key 4: file id, offset, decimals, which orders one file's fields by their place in the
    // record.
    fields.addKey({{ddf::kFieldFileIdOffset, 2, kTypeIntegerKey, dup},
                   {ddf::kFieldRecordOffsetOffset, 2, kTypeIntegerKey, dup},
                   {ddf::kFieldDecimalsOffset, 1, kTypeIntegerKey, dup}});

    FileSpecBuilder indexes(ddf::kIndexRecordSize);
    indexes.addKey({{ddf::kIndexFileIdOffset, 2, kTypeIntegerKey, dup}});
    indexes.addKey({{ddf::kIndexFieldIdOffset, 2, kTypeIntegerKey, dup}});
    indexes.addKey({{ddf::kIndexFileIdOffset, 2, kTypeIntegerKey, dup},
                    {ddf::kIndexNumberOffset, 2, kTypeIntegerKey, dup},
                    {ddf::kIndexSegmentOffset, 2, kTypeIntegerKey, dup}});

    // Each pair holds a builder and the file name it creates.
    for (const auto& [builder, name] :
         {std::pair{&files, "file.ddf"}, std::pair{&fields, "field.ddf"},
          std::pair{&indexes, "index.ddf"}}) {
        uint16_t status = builder->create(pathIn(directory, name));
        if (status != 0) return status;
    }
    return open(directory);
}

// Stops at the first failing open; files opened before it stay open in their members.
uint16_t DictionaryWriter::open(const Estring& directory) {
    uint16_t status = fileDdf_.open(pathIn(directory, "file.ddf"));
    if (status == 0) status = fieldDdf_.open(pathIn(directory, "field.ddf"));
    if (status == 0) status = indexDdf_.open(pathIn(directory, "index.ddf"));
    return status;
}

// Encodes into a stack record of the exact file record size, then inserts it.
uint16_t DictionaryWriter::addFile(int16_t fileId, const char* name, const char* location) {
    unsigned char record[ddf::kFileRecordSize];
    encodeFileRecord(record, fileId, name, location);
    return insertRecord(fileDdf_, record, ddf::kFileRecordSize);
}

uint16_t DictionaryWriter::addField(int16_t fieldId, int16_t fileId, const char* name, int type,
                                    int offset, int size, int decimals, uint16_t flags) {
    unsigned char record[ddf::kFieldRecordSize];
    encodeFieldRecord(record, fieldId, fileId, name, type, offset, size, decimals, flags);
    return insertRecord(fieldDdf_, record, ddf::kFieldRecordSize);
}

uint16_t DictionaryWriter::addIndexSegment(int16_t fileId, int16_t fieldId, int indexNumber,
                                           int segment, uint16_t flags) {
    unsigned char record[ddf::kIndexRecordSize];
    encodeIndexRecord(record, fileId, fieldId, indexNumber, segment, flags);
    return insertRecord(indexDdf_, record, ddf::kIndexRecordSize);
}

}  // namespace kvx
