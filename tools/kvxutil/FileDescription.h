// FileDescription: what a data file is made of (record length, page size, file
// flags, keys with their segments, collating sequences), independent of where it
// came from: a text description, a legacy data file, or the engine's Stat. It also
// builds the engine's Create buffer and reads a Stat buffer back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Estring.h"

namespace kvx {

constexpr int kAcsBlockSize = 265;  // signature 0xAC, 8-byte name, 256-byte table
using AcsBlock = std::array<uint8_t, kAcsBlockSize>;

struct SegmentDescription {
    int position = 1;  // 1-based offset in the record
    int length = 0;
    int flags = 0;  // engine key flags exactly as given (0x10 = another segment follows)
    int type = 0;   // extended type code
    int nullValue = 0;
    int acsNumber = 0;  // index into FileDescription::collatingSequences (flag 0x20 only)
};

struct KeyDescription {
    int keyNumber = 0;
    std::vector<SegmentDescription> segments;
};

struct FileDescription {
    int recordLength = 0;
    int pageSize = 4096;
    int fileFlags = 0;
    std::vector<KeyDescription> keys;          // ascending key number
    std::vector<AcsBlock> collatingSequences;  // numbered 0, 1, ... as segments name them

    bool variableLength() const { return (fileFlags & 0x01) != 0; }
    int segmentCount() const;
};

// What Stat reports beyond the description.
struct StatFigures {
    uint32_t recordCount = 0;
    int versionByte = 0;
    int unusedPages = 0;
    std::vector<uint32_t> distinctValues;  // one per key, in key order
};

// The Create buffer: 16-byte header, 16 bytes per segment (key number at offset
// 14 of every segment), then the collating sequences. Key numbers other than 0, 1,
// 2 ... in order make the header carry flag 0x400 so the engine honours them.
std::vector<uint8_t> buildCreateBuffer(const FileDescription& description);

// Reads a Stat buffer of `length` bytes into description and figures. False (and
// a reason) when the buffer is shorter than its own header and key count say.
bool parseStatBuffer(const uint8_t* buffer, size_t length, FileDescription& description,
                     StatFigures& figures, Estring& reason);

// Name of an extended key type ("integer", "zstring", ...), or "type N".
Estring keyTypeName(int type);
// Type code for a name as keyTypeName gives it (case-insensitive); -1 if unknown.
int keyTypeFromName(const char* name);

// Little-endian helpers shared by the buffer code.
inline int readU16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
inline uint32_t readU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeU16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace kvx
