// KeyEncoding: the order-preserving byte string the record manager stores for a
// key (its documented encoding, written here a second time on purpose), so that
// `kvxutil check` can recompute every index entry from the records without
// trusting the engine's own encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx {

struct EncodedSegment {
    int position = 1;  // 1-based offset in the record
    int length = 0;
    int flags = 0;  // 0x20 collating sequence, 0x40 descending, 0x400 case-insensitive
    int type = 0;   // extended type code, already resolved from the flags
    const uint8_t* collatingTable = nullptr;  // 256 bytes, for flag 0x20 on string types
};

// Appends the encoding of one segment of `record` to out. False when the segment
// lies outside the record.
bool encodeSegment(const EncodedSegment& segment, const uint8_t* record, size_t recordLength,
                   std::vector<uint8_t>& out);

}  // namespace kvx
