// KeySpecParser: key specification blocks in and out, and their validation.
#include "engine/KeySpecParser.h"

#include <cstring>

namespace kvx::engine {

namespace {

// Reads a little-endian 16-bit value; put16 writes one.
int u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// These flags must be identical on every segment of a key; validateKey answers 45 otherwise.
constexpr int kKeyLevelFlags = 0x01 | 0x02 | 0x08 | 0x80 | 0x200;

bool isStringType(int type) {
    return type == 0 || type == 10 || type == 11;
}

}  // namespace

// Bytes 0, 2 and 4 hold position, length and flags as little-endian 16-bit values. Byte 10 is the
// extended type, 11 the null value and 14 the key number. Byte 15 is the ACS number and is read
// only with flag 0x20.
SegmentDef readSegmentSpec(const uint8_t* block, int& keyNumberOut) {
    SegmentDef s;
    s.position = u16(block);
    s.length = u16(block + 2);
    s.flags = u16(block + 4);
    s.keyType = resolveKeyType(s.flags, block[10]);
    s.extendedType = s.keyType;  // reported back as the resolved type
    s.nullValue = block[11];
    s.acsNumber = (s.flags & 0x20) ? block[15] : 0;
    keyNumberOut = block[14];
    return s;
}

// Segments chain while flag 0x10 is set, and the key number comes from the first block. Reading
// also stops after 120 segments, so an overlong chain cannot run on.
bool readKeySegments(const uint8_t* buffer, size_t length, size_t& offset, KeyDef& key,
                     int& firstKeyNumber) {
    key.segments.clear();
    for (;;) {
        if (offset + 16 > length) return false;
        int number = 0;
        SegmentDef s = readSegmentSpec(buffer + offset, number);
        if (key.segments.empty()) firstKeyNumber = number;
        key.segments.push_back(s);
        offset += 16;
        if (!(s.flags & 0x10)) return true;
        if (key.segments.size() > 119) return true;  // the caller's count check answers 26
    }
}

// The checks run in a fixed order, so the first failing category decides the status. For example,
// a segment outside the record that also has an unindexable type returns 27, not 49. The code
// reads segments[0], so the key must have at least one segment.
int validateKey(const KeyDef& key, int recordLength, const AcsMap& acs) {
    int total = 0;
    for (const SegmentDef& s : key.segments) {
        if (s.position < 1 || s.position + s.length - 1 > recordLength || s.length < 1) return 27;
    }
    for (const SegmentDef& s : key.segments) {
        if (!keyTypeIndexable(s.keyType)) return 49;
    }
    for (const SegmentDef& s : key.segments) {
        if (!keyTypeAcceptsLength(s.keyType, s.length)) return 29;
        total += s.length;
    }
    if (total > 255) return 29;
    int level = key.segments[0].flags & kKeyLevelFlags;
    for (const SegmentDef& s : key.segments) {
        if ((s.flags & kKeyLevelFlags) != level) return 45;
    }
    // Flags 0x08 and 0x200 exclude each other, and 0x80 needs 0x01.
    if ((level & 0x08) && (level & 0x200)) return 45;
    if ((level & 0x80) && !(level & 0x01)) return 45;
    for (const SegmentDef& s : key.segments) {
        if ((s.flags & 0x20) && isStringType(s.keyType) && acs.find(s.acsNumber) == acs.end())
            return 48;
    }
    for (const SegmentDef& s : key.segments) {
        // Type 15 is allowed only as a key's sole segment and without flag 0x01.
        if (s.keyType == 15 && (key.segments.size() != 1 || (level & 0x01))) return 55;
    }
    return 0;
}

bool acsBlockValid(const uint8_t* block) {
    return block[0] == 0xAC;
}

AcsTable acsTableOf(const uint8_t* block) {
    AcsTable t;
    // The table is bytes 9..264 of the 265-byte block.
    std::memcpy(t.data(), block + 9, 256);
    return t;
}

void writeSegmentSpec(const SegmentDef& seg, int keyNumber, int64_t distinctCount, uint8_t* block) {
    std::memset(block, 0, 16);
    put16(block, seg.position);
    put16(block + 2, seg.length);
    put16(block + 4, seg.flags);
    // The distinct count is clamped to 0..0xFFFFFFFF and written little-endian at bytes 6..9.
    // Bytes 12 and 13 stay zero.
    uint32_t d = distinctCount < 0              ? 0
                 : distinctCount > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                : static_cast<uint32_t>(distinctCount);
    block[6] = static_cast<uint8_t>(d);
    block[7] = static_cast<uint8_t>(d >> 8);
    block[8] = static_cast<uint8_t>(d >> 16);
    block[9] = static_cast<uint8_t>(d >> 24);
    block[10] = static_cast<uint8_t>(seg.extendedType);
    block[11] = static_cast<uint8_t>(seg.nullValue);
    block[14] = static_cast<uint8_t>(keyNumber);
    block[15] = static_cast<uint8_t>((seg.flags & 0x20) ? seg.acsNumber : 0);
}

}  // namespace kvx::engine
