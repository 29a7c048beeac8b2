// The parts of a file.ddf record that the start-up scan, the file list, joins
// and a file's definition read: id, name and location (texts without their
// blank padding).
#pragma once

#include <cstdint>

#include "base/Estring.h"
#include "dictionary/DictionaryLayout.h"

namespace kvx {

inline int16_t fileRecordId(const unsigned char* record) {
    return readInt16(record + ddf::kFileIdOffset);
}

inline Estring fileRecordName(const unsigned char* record) {
    return fromFixed(record + ddf::kFileNameOffset, ddf::kFileNameWidth);
}

// The location as stored (DOS or OS/2 paths included); resolveDictionaryPath
// (DictionaryPath.h) gives the path to open.
inline Estring fileRecordLocation(const unsigned char* record) {
    return fromFixed(record + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
}

}  // namespace kvx
