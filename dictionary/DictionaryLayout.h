// Byte layouts of the three dictionary files (file.ddf, field.ddf, index.ddf)
// and of the engine's file statistics and key specifications, as the loader
// reads them and the dictionary writer builds them. Integers are
// little-endian; texts are blank-padded.
#pragma once

#include <cstdint>
#include <cstring>

namespace kvx {

namespace ddf {

// file.ddf: one record per data file. Key 0 is the file id, key 1 the name.
constexpr int kFileRecordSize = 97;
constexpr int kFileIdOffset = 0;
constexpr int kFileNameOffset = 2;
constexpr int kFileNameWidth = 20;
constexpr int kFileLocationOffset = 22;
constexpr int kFileLocationWidth = 64;

// field.ddf: 32-byte records. Key 4 is file id + offset + decimal places, so
// a file's fields come in ascending offset order.
constexpr int kFieldRecordSize = 32;
constexpr int kFieldIdOffset = 0;
constexpr int kFieldFileIdOffset = 2;
constexpr int kFieldNameOffset = 4;
constexpr int kFieldNameWidth = 20;
constexpr int kFieldTypeOffset = 24;
constexpr int kFieldRecordOffsetOffset = 25;
constexpr int kFieldSizeOffset = 27;
constexpr int kFieldDecimalsOffset = 29;
constexpr int kFieldFlagsOffset = 30;
constexpr int kFieldByOffsetKey = 4;

// index.ddf: 10-byte records, one per index segment. Key 2 is file id +
// index number + segment number.
constexpr int kIndexRecordSize = 10;
constexpr int kIndexFileIdOffset = 0;
constexpr int kIndexFieldIdOffset = 2;
constexpr int kIndexNumberOffset = 4;
constexpr int kIndexSegmentOffset = 6;
constexpr int kIndexFlagsOffset = 8;
constexpr int kIndexByNumberKey = 2;
// In index.ddf this flag marks a case-insensitive segment (the engine's 0x400).
constexpr uint16_t kIndexDdfCaseInsensitive = 0x20;

}  // namespace ddf

// The engine's file statistics (Stat) and file specification (Create).
namespace filespec {

constexpr int kHeaderSize = 16;
constexpr int kKeySpecSize = 16;
constexpr int kCollatingSequenceSize = 265;
constexpr int kCollatingTableOffset = 9;  // after the 0xAC signature and 8-byte name
constexpr unsigned char kCollatingSignature = 0xAC;

// Header.
constexpr int kRecordLengthOffset = 0;
constexpr int kPageSizeOffset = 2;
constexpr int kKeyCountOffset = 4;
constexpr int kFileFlagsOffset = 10;
constexpr uint16_t kVariableLengthFlag = 0x01;
constexpr uint16_t kKeyNumbersGivenFlag = 0x400;

// One key specification.
constexpr int kKeyPositionOffset = 0;
constexpr int kKeyLengthOffset = 2;
constexpr int kKeyFlagsOffset = 4;
constexpr int kKeyTypeOffset = 10;
constexpr int kKeyNullValueOffset = 11;
constexpr int kKeyNumberOffset = 14;
constexpr int kKeyCollatingOffset = 15;

// Key flags the dictionary code looks at.
constexpr uint16_t kKeySegmented = 0x10;
constexpr uint16_t kKeyBinary = 0x04;
constexpr uint16_t kKeyAlternateCollating = 0x20;
constexpr uint16_t kKeyExtendedType = 0x100;
constexpr uint16_t kKeyCaseInsensitive = 0x400;

}  // namespace filespec

inline int16_t readInt16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline uint16_t readUint16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void writeUint16(unsigned char* p, uint16_t value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// Copies text into a blank-padded field of width bytes (cut when longer).
inline void writeFixedText(unsigned char* p, int width, const char* text) {
    int n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n > width) n = width;
    std::memset(p, ' ', static_cast<size_t>(width));
    if (n > 0) std::memcpy(p, text, static_cast<size_t>(n));
}

}  // namespace kvx
