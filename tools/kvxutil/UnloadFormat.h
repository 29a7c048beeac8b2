// The unload format: per record its length in decimal ASCII, a comma, the record's
// bytes (variable part included), CR LF. Files written by the original engine's
// maintenance utility end with Ctrl-Z (0x1A), which the reader accepts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/Estring.h"

namespace kvx {

// Writes items to a stream the caller owns and keeps open.
class UnloadWriter {
  public:
    explicit UnloadWriter(std::FILE* out) : out_(out) {}
    // False when the stream reports a write error.
    bool write(const uint8_t* record, size_t length);

  private:
    std::FILE* out_;
};

// Reads items one by one from a stream the caller owns and keeps open.
class UnloadReader {
  public:
    enum class Result { record, end, malformed };

    explicit UnloadReader(std::FILE* in) : in_(in) {}

    // record: the next item is in `record`. end: no more items (end of the stream,
    // or the Ctrl-Z end mark followed by nothing but more Ctrl-Z). malformed: the
    // item is not well formed; error says which item and why, and reading stops.
    Result next(std::vector<uint8_t>& record, Estring& error);

    // 1-based number of the item last read.
    long itemNumber() const { return item_; }

  private:
    std::FILE* in_;
    long item_ = 0;
};

}  // namespace kvx
