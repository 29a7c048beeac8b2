// KeySpecParser: reads the 16-byte key specification blocks of Create and Create
// Index into key definitions, and validates a key against a file (the checks and
// statuses of key specification validation: 26, 27, 29, 45, 48, 49, 55).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/KeyCodec.h"

namespace kvx::engine {

// Reads one segment block (16 bytes). keyNumberOut receives offset 14.
SegmentDef readSegmentSpec(const uint8_t* block, int& keyNumberOut);

// Reads the segments of one key starting at buffer[offset], following flag 0x10.
// Returns false when the buffer ends inside the key (status 22). offset advances.
bool readKeySegments(const uint8_t* buffer, size_t length, size_t& offset, KeyDef& key,
                     int& firstKeyNumber);

// Validates one key for a file of the given record length with the given ACS
// tables available. Returns 0 or the status.
int validateKey(const KeyDef& key, int recordLength, const AcsMap& acs);

// Validates an ACS block of 265 bytes (48 when the signature is wrong).
bool acsBlockValid(const uint8_t* block);
AcsTable acsTableOf(const uint8_t* block);

// Writes one segment's 16-byte block as Stat reports it.
void writeSegmentSpec(const SegmentDef& seg, int keyNumber, int64_t distinctCount, uint8_t* block);

}  // namespace kvx::engine
