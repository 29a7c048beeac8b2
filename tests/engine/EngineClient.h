// EngineClient: test helpers that drive the record manager through its C entry:
// building Create buffers, position blocks, and short calls for each operation.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/btrcalls.h"

namespace kvx::enginetest {

// Describes one key segment for fileSpec and segmentBlocks. position is 1-based: the tests put a
// 4-byte id at record offset 0 and declare it at position 1. type, nullValue and acs default to 0,
// so a brace list of {position, length, flags} is enough for an untyped segment.
struct Segment {
    uint16_t position;
    uint16_t length;
    uint16_t flags;
    uint8_t type = 0;
    uint8_t nullValue = 0;
    uint8_t acs = 0;
};

// One key: its segments (flag 0x10 is added between them automatically).
using Key = std::vector<Segment>;

// Turns one key into 16-byte BtrKeySpec blocks, one per segment, each stamped with keyNumber.
// Every segment but the last gets BTR_KEY_SEGMENTED, which marks where a key's blocks end. For a
// two-segment key, the first block carries flags|SEGMENTED and the second carries its own flags
// only.
inline std::vector<uint8_t> segmentBlocks(const Key& key, int keyNumber) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < key.size(); ++i) {
        BtrKeySpec ks = {};
        ks.position = key[i].position;
        ks.length = key[i].length;
        ks.flags =
            static_cast<uint16_t>(key[i].flags | (i + 1 < key.size() ? BTR_KEY_SEGMENTED : 0));
        ks.extendedType = key[i].type;
        ks.nullValue = key[i].nullValue;
        ks.keyNumber = static_cast<uint8_t>(keyNumber);
        ks.acsNumber = key[i].acs;
        const auto* p = reinterpret_cast<const uint8_t*>(&ks);
        // Each segment takes exactly 16 bytes in the buffer, the per-segment size the tests later
        // expect back from Stat.
        out.insert(out.end(), p, p + 16);
    }
    return out;
}

// Builds a Create buffer: a 16-byte header followed by the blocks of each key in order. Each key's
// number is its index in keys. indexCount counts keys, not segments: two keys of one and two
// segments give 16 + 3*16 = 64 bytes with indexCount 2.
inline std::vector<uint8_t> fileSpec(int recordLength, const std::vector<Key>& keys,
                                     int fileFlags = 0, int pageSize = 4096) {
    BtrFileSpec fs = {};
    fs.recordLength = static_cast<uint16_t>(recordLength);
    fs.pageSize = static_cast<uint16_t>(pageSize);
    fs.indexCount = static_cast<uint16_t>(keys.size());
    fs.fileFlags = static_cast<uint16_t>(fileFlags);
    std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(&fs), reinterpret_cast<uint8_t*>(&fs) + 16);
    for (size_t i = 0; i < keys.size(); ++i) {
        auto b = segmentBlocks(keys[i], static_cast<int>(i));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A 265-byte collating sequence with the given table.
inline std::vector<uint8_t> acsBlock(const uint8_t table[256], const char* name = "TESTACS ") {
    // Layout is one signature byte, an 8-byte name at 1..8 and the 256-byte table at 9..264, so 1
    // + 8 + 256 = 265. The default name is exactly eight characters, so the memcpy of 8 never
    // reads past it.
    std::vector<uint8_t> out(265, 0);
    out[0] = 0xAC;
    std::memcpy(out.data() + 1, name, 8);
    std::memcpy(out.data() + 9, table, 256);
    return out;
}

// Opaque per-handle state that the engine fills on Open and reads on every later call. It must
// stay alive and in place while the handle is open. It starts zeroed, so a fresh block names no
// open handle; opening again through a block still in use gives 41.
struct PositionBlock {
    uint8_t bytes[128] = {};
    void* get() { return bytes; }
};

// Key length is narrowed to unsigned char and key number to signed char, so the negative key
// numbers the tests use (-1, -2, -3) reach the engine intact.
inline int call(int op, PositionBlock& pb, void* data, unsigned int& len, void* key, int keyLength,
                int keyNumber) {
    return BTRCALL32(static_cast<unsigned short>(op), pb.get(), data, &len, key,
                     static_cast<unsigned char>(keyLength), static_cast<signed char>(keyNumber));
}

// For Create, the key number slot carries the mode; the tests pass -1 to refuse an existing file.
// The spec is copied because the engine takes a non-const data pointer. strncpy copies at most 255
// bytes, so byte 255 of name stays NUL for any path.
inline int create(const std::string& path, const std::vector<uint8_t>& spec, int mode = 0) {
    PositionBlock pb;
    std::vector<uint8_t> data = spec;
    unsigned int len = static_cast<unsigned int>(data.size());
    char name[256] = {};
    std::strncpy(name, path.c_str(), 255);
    return call(BTR_CREATE, pb, data.data(), len, name, 255, mode);
}

// The owner name travels in the data buffer, with a length that counts its terminating NUL. An
// empty owner sends length 0.
inline int open(PositionBlock& pb, const std::string& path, int mode = 0,
                const std::string& owner = "") {
    char name[256] = {};
    std::strncpy(name, path.c_str(), 255);
    char ownerBuf[64] = {};
    std::strncpy(ownerBuf, owner.c_str(), 63);
    unsigned int len = owner.empty() ? 0 : static_cast<unsigned int>(owner.size() + 1);
    return call(BTR_OPEN, pb, ownerBuf, len, name, 255, mode);
}

inline int close(PositionBlock& pb) {
    unsigned int len = 0;
    return call(BTR_CLOSE, pb, nullptr, len, nullptr, 0, 0);
}

// The key buffer is left uninitialised because it only receives the key value. record is taken by
// non-const reference because the engine may write back into it, as the auto-increment test shows
// when an assigned id appears in the caller's string.
inline int insert(PositionBlock& pb, std::string& record, int keyNumber = 0) {
    unsigned int len = static_cast<unsigned int>(record.size());
    uint8_t key[255];
    return call(BTR_INSERT, pb, record.data(), len, key, 255, keyNumber);
}

inline int update(PositionBlock& pb, std::string& record, int keyNumber = 0) {
    unsigned int len = static_cast<unsigned int>(record.size());
    uint8_t key[255];
    return call(BTR_UPDATE, pb, record.data(), len, key, 255, keyNumber);
}

inline int remove(PositionBlock& pb) {
    unsigned int len = 0;
    return call(BTR_DELETE, pb, nullptr, len, nullptr, 0, 0);
}

// A Get with a key value in; the record (and key value) out.
struct ReadResult {
    int status = -1;
    std::string record;
    std::string keyValue;
};

// Fills the data buffer with 0xEE and one byte more than it reports, so tests can see any write
// past len. The key buffer is keyIn followed by 0xEE, which shows where the returned key value
// ends. The record is kept only on 0 or 22 (a partial read), cut to the length the engine
// returned. keyValue is always the full 255 bytes.
inline ReadResult get(int op, PositionBlock& pb, int keyNumber,
                      const std::string& keyIn = std::string(), unsigned int bufferSize = 4096) {
    ReadResult r;
    std::vector<uint8_t> data(bufferSize + 1, 0xEE);
    uint8_t key[256];
    std::memset(key, 0xEE, sizeof key);
    std::memcpy(key, keyIn.data(), keyIn.size() < 255 ? keyIn.size() : 255);
    unsigned int len = bufferSize;
    r.status = call(op, pb, data.data(), len, key, 255, keyNumber);
    if (r.status == 0 || r.status == 22) r.record.assign(reinterpret_cast<char*>(data.data()), len);
    r.keyValue.assign(reinterpret_cast<char*>(key), 255);
    return r;
}

// Reads the 4-byte position of the current record. buf starts zeroed, so a failed call returns 0;
// pass status to tell that apart from a real result.
inline uint32_t position(PositionBlock& pb, int* status = nullptr) {
    uint8_t buf[4] = {};
    unsigned int len = 4;
    int s = call(BTR_GET_POSITION, pb, buf, len, nullptr, 0, 0);
    if (status) *status = s;
    uint32_t v;
    std::memcpy(&v, buf, 4);
    return v;
}

// The position goes in the first 4 bytes of the data buffer, which the record then overwrites. The
// buffer is at least 4 bytes even when bufferSize is smaller, but the engine is told bufferSize;
// the tests pass 8 against a 32-byte record to get 22.
inline ReadResult getDirect(PositionBlock& pb, uint32_t pos, int keyNumber,
                            unsigned int bufferSize = 4096) {
    ReadResult r;
    std::vector<uint8_t> data(bufferSize > 4 ? bufferSize : 4, 0);
    std::memcpy(data.data(), &pos, 4);
    uint8_t key[255] = {};
    unsigned int len = bufferSize;
    r.status = call(BTR_GET_DIRECT, pb, data.data(), len, key, 255, keyNumber);
    if (r.status == 0 || r.status == 22) r.record.assign(reinterpret_cast<char*>(data.data()), len);
    r.keyValue.assign(reinterpret_cast<char*>(key), 255);
    return r;
}

// Low byte first: 0x1234 gives bytes 0x34, 0x12.
inline std::string le16(int v) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(v & 0xFF);
    s[1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
}

// Keeps only the low 32 bits, low byte first: -1 gives four 0xFF bytes.
inline std::string le32(int64_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Makes a fresh, empty scratch directory under the build directory.
std::string scratchDir(const std::string& name);

}  // namespace kvx::enginetest
