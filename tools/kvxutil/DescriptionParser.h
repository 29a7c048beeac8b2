// DescriptionParser: reads the small text description `kvxutil create` takes and
// turns it into a FileDescription. One statement per line, '#' starts a comment:
//
//   record LENGTH                  fixed record length (required)
//   page SIZE                      page size (default 4096)
//   variable                       variable-length records (file flag 0x01)
//   flags N                        further file flags, OR'ed in (decimal or 0x..)
//   acs NAME upper|identity        a collating sequence folding a-z, or keeping bytes
//   acs NAME file PATH             one read from PATH: 265 bytes (0xAC, name, table)
//                                  or a bare 256-byte table
//   key [N] [dup] [repeat] [modifiable] [nullall] [nullany]
//                                  starts a key (N defaults to the next number)
//   segment POS LEN TYPE [desc] [nocase] [acs=NAME|N] [null=V]
//                                  a segment of the current key; POS is 1-based
//
// Collating sequences are numbered 0, 1, ... in the order of their acs lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Estring.h"
#include "tools/kvxutil/FileDescription.h"

namespace kvx {

// Reads a whole file named in the description (for `acs NAME file PATH`).
using DescriptionFileReader = std::function<bool(const char* path, std::vector<uint8_t>& bytes)>;

// Parses text[0 .. length-1]. True on success with out filled; false with error
// naming the line ("line 3: ..."). Only the syntax and the tool's own limits are
// checked here; the engine's Create judges the rest and answers with a status.
bool parseDescription(const char* text, size_t length, const DescriptionFileReader& readFile,
                      FileDescription& out, Estring& error);

// The text `kvxutil --help` shows for the format.
const char* descriptionFormatHelp();

}  // namespace kvx
