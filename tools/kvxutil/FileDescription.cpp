// Create and Stat buffers for a FileDescription, and the names of the key types.
#include "tools/kvxutil/FileDescription.h"

#include <strings.h>
#include <cstring>

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

// The Create and Stat buffers share this layout: a 16-byte header, then one 16-byte specification
// per segment, then the collating blocks.
constexpr int kHeaderSize = 16;
constexpr int kSpecSize = 16;
// File flag added to the Create header when the key numbers are not exactly 0, 1, 2, … in list
// order, for example keys numbered 0 and 2.
constexpr int kHonourKeyNumbers = 0x400;

// The index in this table is the type number, and keyTypeName and keyTypeFromName both use it, so
// "zstring" is 11 and 11 prints as "zstring".
const char* const kTypeNames[] = {
    "string",   "integer", "float",  "date",       "time",      "decimal",  "money",
    "logical",  "numeric", "bfloat", "lstring",    "zstring",   "note",     "lvar",
    "unsigned", "autoinc", "bit",    "numericsts", "numericsa", "currency", "timestamp",
};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

}  // namespace

int FileDescription::segmentCount() const {
    int n = 0;
    for (const KeyDescription& key : keys) n += static_cast<int>(key.segments.size());
    return n;
}

std::vector<uint8_t> buildCreateBuffer(const FileDescription& d) {
    bool numbersInOrder = true;
    for (size_t i = 0; i < d.keys.size(); ++i) {
        // An empty key list leaves numbersInOrder true.
        if (d.keys[i].keyNumber != static_cast<int>(i)) numbersInOrder = false;
    }
    // One key with two segments and no collating sequence gives 16 + 2*16 = 48 bytes. Each
    // collating sequence adds one kAcsBlockSize.
    size_t size = kHeaderSize + kSpecSize * static_cast<size_t>(d.segmentCount()) +
                  kAcsBlockSize * d.collatingSequences.size();
    std::vector<uint8_t> buffer(size, 0);
    uint8_t* header = buffer.data();
    // Bytes 6..9 and 12..15 of the header stay zero from the vector's initialisation.
    writeU16(header + 0, d.recordLength);
    writeU16(header + 2, d.pageSize);
    writeU16(header + 4, static_cast<int>(d.keys.size()));
    writeU16(header + 10, d.fileFlags | (numbersInOrder ? 0 : kHonourKeyNumbers));

    uint8_t* spec = buffer.data() + kHeaderSize;
    // Segments are written key by key in list order, each carrying its key's number at byte 14.
    // Bytes 6..9 and 12..13 stay zero.
    for (const KeyDescription& key : d.keys) {
        for (const SegmentDescription& s : key.segments) {
            writeU16(spec + 0, s.position);
            writeU16(spec + 2, s.length);
            writeU16(spec + 4, s.flags);
            spec[10] = static_cast<uint8_t>(s.type);
            spec[11] = static_cast<uint8_t>(s.nullValue);
            spec[14] = static_cast<uint8_t>(key.keyNumber);
            spec[15] = static_cast<uint8_t>(s.acsNumber);
            spec += kSpecSize;
        }
    }
    // The blocks follow the last specification in collatingSequences order, which matches the ACS
    // numbers acs= assigned.
    for (const AcsBlock& acs : d.collatingSequences) {
        std::memcpy(spec, acs.data(), acs.size());
        spec += kAcsBlockSize;
    }
    return buffer;
}

bool parseStatBuffer(const uint8_t* buffer, size_t length, FileDescription& d, StatFigures& figures,
                     Estring& reason) {
    // Too short for the header: d and figures are left untouched.
    if (length < kHeaderSize) {
        reason = textf("Stat returned %zu bytes, fewer than its 16-byte header", length);
        return false;
    }
    // The outputs are reset only after the length check passes. A later failure leaves them partly
    // filled.
    d = FileDescription();
    figures = StatFigures();
    d.recordLength = readU16(buffer + 0);
    d.pageSize = readU16(buffer + 2);
    // The key count is read from a single byte.
    int keyCount = buffer[4];
    figures.versionByte = buffer[5];
    figures.recordCount = readU32(buffer + 6);
    d.fileFlags = readU16(buffer + 10);
    figures.unusedPages = readU16(buffer + 14);

    size_t offset = kHeaderSize;
    // A key's segments are read until one lacks bit 0x10. A key that claims to continue past
    // length fails with a reason instead of reading beyond the buffer.
    for (int k = 0; k < keyCount; ++k) {
        KeyDescription key;
        bool more = true;
        while (more) {
            if (offset + kSpecSize > length) {
                reason = textf("Stat buffer ends inside the specification of key %d", k);
                return false;
            }
            const uint8_t* spec = buffer + offset;
            SegmentDescription s;
            s.position = readU16(spec + 0);
            s.length = readU16(spec + 2);
            s.flags = readU16(spec + 4);
            s.type = spec[10];
            s.nullValue = spec[11];
            s.acsNumber = spec[15];
            // The key number and the distinct-value count are taken from the first segment of each
            // key only.
            if (key.segments.empty()) {
                key.keyNumber = spec[14];
                figures.distinctValues.push_back(readU32(spec + 6));
            }
            more = (s.flags & 0x10) != 0;
            key.segments.push_back(s);
            offset += kSpecSize;
        }
        d.keys.push_back(key);
    }
    // The collating sequences follow in ACS-number order: as many whole ones as
    // Stat wrote (it leaves out those that do not fit).
    while (offset + kAcsBlockSize <= length) {
        AcsBlock block;
        std::memcpy(block.data(), buffer + offset, kAcsBlockSize);
        d.collatingSequences.push_back(block);
        offset += kAcsBlockSize;
    }
    return true;
}

Estring keyTypeName(int type) {
    // Numbers outside the table print as "type N", for example "type 30".
    if (type >= 0 && type < kTypeCount) return Estring(kTypeNames[type]);
    return textf("type %d", type);
}

int keyTypeFromName(const char* name) {
    for (int t = 0; t < kTypeCount; ++t) {
        if (strcasecmp(name, kTypeNames[t]) == 0) return t;
    }
    // -1 for an unknown name, after which segmentLine tries the word as a type number.
    return -1;
}

}  // namespace kvx
