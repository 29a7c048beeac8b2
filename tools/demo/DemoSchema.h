// The demo dictionary as data: every file the demo describes (the three
// dictionary files themselves among them), its fields and its index segments,
// and the writing of those descriptions into file.ddf, field.ddf and index.ddf.
#pragma once

#include <cstdint>
#include <span>

#include "dictionary/DictionaryWriter.h"

namespace kvx::demo {

struct FieldSpec {
    int16_t id;  // unique over the whole dictionary (field.ddf key 0)
    const char* name;
    int type;  // field type code
    int offset;
    int size;
    int decimals;
};

// One segment of an index; the segments of an index follow each other in
// order. flags are index.ddf flags (0x20 there means case-insensitive).
struct SegmentSpec {
    int index;
    int16_t fieldId;
    uint16_t flags;
};

struct FileSpec {
    int16_t id;
    const char* name;
    const char* location;  // relative: beside the dictionary
    std::span<const FieldSpec> fields;
    std::span<const SegmentSpec> segments;
    bool createData;  // false: only described, so the program can offer to create it
};

// File ids of the demo.
namespace fileid {
constexpr int16_t kFiles = 1;
constexpr int16_t kFields = 2;
constexpr int16_t kIndexes = 3;
constexpr int16_t kCustomers = 10;
constexpr int16_t kOrders = 11;
constexpr int16_t kProducts = 12;
constexpr int16_t kAllTypes = 13;
constexpr int16_t kPayroll = 14;
constexpr int16_t kSuppliers = 15;
}  // namespace fileid

// Every file of the demo dictionary, in file id order.
std::span<const FileSpec> demoFiles();
// The entry of fileId; null when the demo has none.
const FileSpec* demoFile(int16_t fileId);

// Writes every file, field and index segment into the open dictionary of
// writer. Returns the first non-zero engine status, or 0.
uint16_t writeDemoDictionary(DictionaryWriter& writer);

}  // namespace kvx::demo
