// Builds small native pre-6.0 data file images for tests: a file control record
// on page 0 and fixed-length records on data pages from page 1, optionally with
// slots on the deleted-record chain. Only the fields the reader uses are filled.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace kvx::test {

struct BuiltKey {
    int position0;  // 0-based offset in the record
    int length;
    int flags;  // legacy key flags; 0x100 makes `type` count
    int type;
};

inline void putSwapped32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 16);
    b[at + 1] = static_cast<uint8_t>(v >> 24);
    b[at + 2] = static_cast<uint8_t>(v);
    b[at + 3] = static_cast<uint8_t>(v >> 8);
}

inline void putLe16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// records are stored in slot order; the slots whose numbers are in `deleted`
// get a record-sized gap chained as deleted instead (the records keep coming
// in the following slots).
inline std::vector<uint8_t> buildPre6File(int recordLength, const std::vector<BuiltKey>& keys,
                                          const std::vector<std::vector<uint8_t>>& records,
                                          const std::set<size_t>& deleted = {},
                                          size_t pageSize = 512) {
    size_t physical = static_cast<size_t>(recordLength);
    size_t slotsPerPage = (pageSize - 6) / physical;
    size_t slots = records.size() + deleted.size();
    size_t dataPages = slots == 0 ? 0 : (slots + slotsPerPage - 1) / slotsPerPage;
    std::vector<uint8_t> b((1 + dataPages) * pageSize, 0);
    putLe16(b, 0x04, 1);
    putLe16(b, 0x06, 0x0400);
    putLe16(b, 0x08, static_cast<int>(pageSize));
    putLe16(b, 0x14, static_cast<int>(keys.size()));
    putLe16(b, 0x16, recordLength);
    putLe16(b, 0x18, static_cast<int>(physical));
    putSwapped32(b, 0x1A, static_cast<uint32_t>(records.size()));
    putSwapped32(b, 0x26, static_cast<uint32_t>(1 + dataPages));
    for (size_t k = 0; k < keys.size(); ++k) {
        size_t spec = 0x110 + 30 * k;
        putLe16(b, spec + 0x08, keys[k].flags);
        putLe16(b, spec + 0x14, keys[k].position0);
        putLe16(b, spec + 0x16, keys[k].length);
        b[spec + 0x1C] = static_cast<uint8_t>(keys[k].type);
    }
    for (size_t p = 1; p <= dataPages; ++p) {
        putSwapped32(b, p * pageSize, static_cast<uint32_t>(p));
        putLe16(b, p * pageSize + 4, 0x8001);
    }
    uint32_t chainHead = 0xFFFFFFFF;
    size_t next = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        size_t at = (1 + slot / slotsPerPage) * pageSize + 6 + (slot % slotsPerPage) * physical;
        if (deleted.count(slot)) {
            putSwapped32(b, at, chainHead);  // freed slots chain to the previous head
            std::memset(b.data() + at + 4, 0x5A, physical - 4);
            chainHead = static_cast<uint32_t>(at);
        } else {
            std::memcpy(b.data() + at, records[next++].data(), physical);
        }
    }
    putSwapped32(b, 0x10, chainHead);
    return b;
}

}  // namespace kvx::test
