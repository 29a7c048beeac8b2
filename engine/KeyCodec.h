// KeyCodec: the definitions of keys and segments, and the pure functions that turn
// a record's key bytes into the order-preserving encoded key stored in an index.
// SQLite compares the encoded keys with memcmp, so byte order here IS key order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvx::engine {

// One 256-byte alternate collating table, by the file's ACS number.
using AcsTable = std::array<uint8_t, 256>;
using AcsMap = std::map<int, AcsTable>;

struct SegmentDef {
    int position = 1;  // 1-based offset in the record
    int length = 0;
    int flags = 0;    // exactly as given
    int keyType = 0;  // resolved type code (extended type, or from flag 0x04)
    int nullValue = 0;
    int acsNumber = 0;     // meaningful with flag 0x20 only
    int extendedType = 0;  // offset 10 as given, reported back by Stat
};

struct KeyDef {
    int keyNumber = 0;
    int64_t indexId = 0;
    std::vector<SegmentDef> segments;
    // Counters kept in btr_key; refreshed at the start of every write.
    int64_t entryCount = 0;
    int64_t distinctCount = 0;
    int64_t nextDup = 1;
    bool hasAutoincHigh = false;
    int64_t autoincHigh = 0;

    int keyFlags() const { return segments.empty() ? 0 : segments[0].flags; }
    bool allowsDuplicates() const { return (keyFlags() & 0x01) != 0; }
    bool isModifiable() const { return (keyFlags() & 0x02) != 0; }
    bool isAutoIncrement() const { return segments.size() == 1 && segments[0].keyType == 15; }
    // Length of the raw key value: the sum of the segment lengths.
    int valueLength() const;
};

// The type a segment really has: the extended type with flag 0x100, else
// Unsigned binary (flag 0x04) or String.
int resolveKeyType(int flags, int extendedType);

// Whether a type accepts a segment length (status 29 otherwise).
bool keyTypeAcceptsLength(int keyType, int length);

// Whether a type can be indexed at all (status 49 otherwise).
bool keyTypeIndexable(int keyType);

// Copies the key value (the segments' raw bytes, concatenated) out of a record.
// The record must cover every segment (guaranteed by the record length checks).
void extractKeyValue(const KeyDef& key, const uint8_t* record, std::string& keyValue);

// True when the record has no entry in this index (flags 0x08 / 0x200 with null
// segments). keyValue is a value of key.valueLength() bytes.
bool isNullKey(const KeyDef& key, const uint8_t* keyValue);

// Encodes a full key value into its order-preserving form. Missing ACS tables
// (never the case for a validated file) collate as the identity.
void encodeKey(const KeyDef& key, const AcsMap& acs, const uint8_t* keyValue, std::string& encoded);

// Encodes one segment's raw bytes (exposed for tests of the worked examples).
void encodeSegment(const SegmentDef& seg, const AcsTable* acs, const uint8_t* raw,
                   std::string& out);

}  // namespace kvx::engine
