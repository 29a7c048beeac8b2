// LegacyReader: turns the bytes of a native Btrieve data file (pre-6.0, 6.0 or
// 6.1 format) into a FileDescription and its records in their physical order.
// A pure function of the bytes: no file access, every offset checked, so a
// truncated or garbled file gives a refusal with a reason, never an overrun.
//
// Layout knowledge (page 0 is the file control record; 6.x files keep two of
// them and two page allocation tables and use shadow paging):
//   pre-6.0  key specs: 30 bytes each from FCR offset 0x110; data pages are the
//            physical pages whose usage word has bit 15 set; deleted slots are
//            chained from FCR 0x10; the collating sequence is physical page 1.
//   6.0/6.1  the current FCR and PAT are the copies with the higher usage count;
//            only pages the PAT names are read; slots start with a 2-byte usage
//            count (0 = free); segment positions include that 2-byte prefix.
// Variable-length parts are chained fragments on variable pages, found through
// the 4-byte pointer after the fixed part of each slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Estring.h"
#include "tools/kvxutil/FileDescription.h"

namespace kvx {

struct LegacyFile {
    FileDescription description;                // collating sequences renumbered 0, 1, ...
    Estring version;                            // "pre-6.0", "6.0" or "6.1"
    uint32_t declaredRecords = 0;               // the record count of the file control record
    std::vector<uint32_t> distinctValues;       // per key, as the file's own index counted them
    std::vector<std::vector<uint8_t>> records;  // physical order, variable parts included
};

// Reads a whole file image. True on success. False when the file cannot be read
// safely; reason then says why in one sentence (compressed, encrypted or damaged
// pages, a later format, a count that does not match, ...). out is then unspecified.
bool readLegacyFile(const uint8_t* data, size_t size, LegacyFile& out, Estring& reason);

// True when the bytes start like a native data file of any version this reader
// knows of (used to tell legacy files from ours and from other files).
bool looksLikeLegacyFile(const uint8_t* data, size_t size);

}  // namespace kvx
