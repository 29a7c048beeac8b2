// Reader and writer of the unload format (see UnloadFormat.h).
#include "tools/kvxutil/UnloadFormat.h"

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {
constexpr int kCtrlZ = 0x1A;
constexpr long kMaxRecord = 65535;  // the record manager's limit for a whole record
}  // namespace

bool UnloadWriter::write(const uint8_t* record, size_t length) {
    // A zero-length record is written as "0," and CR LF, with no fwrite call.
    if (std::fprintf(out_, "%zu,", length) < 0) return false;
    if (length > 0 && std::fwrite(record, 1, length, out_) != length) return false;
    return std::fputs("\r\n", out_) >= 0;
}

UnloadReader::Result UnloadReader::next(std::vector<uint8_t>& record, Estring& error) {
    int c = std::getc(in_);
    if (c == EOF) return Result::end;
    // item_ counts every item started, including an end mark or a malformed item, so error texts
    // and itemNumber name it 1-based.
    ++item_;
    if (c == kCtrlZ) {
        // Any run of Ctrl-Z bytes reaching the end of the stream counts as the end; any other byte
        // after the mark makes the item malformed.
        while ((c = std::getc(in_)) == kCtrlZ) {
        }
        if (c == EOF) return Result::end;
        error = textf("item %ld: data follows the end-of-file mark (Ctrl-Z)", item_);
        return Result::malformed;
    }
    long length = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        length = length * 10 + (c - '0');
        // Leading zeros count as digits, so "000001" fails on its sixth digit; stopping at once
        // also keeps length from overflowing, and "65536" fails on its fifth.
        if (++digits > 5 || length > kMaxRecord) {
            error = textf("item %ld: the record length is larger than 65535", item_);
            return Result::malformed;
        }
        c = std::getc(in_);
    }
    // A comma must follow the digits directly; no digits at all, as in ",abc", is malformed too.
    if (digits == 0 || c != ',') {
        error =
            textf("item %ld: the record length is not a decimal number followed by a comma", item_);
        return Result::malformed;
    }
    record.resize(static_cast<size_t>(length));
    // A zero-length record skips fread on the empty buffer and is complete with 0 bytes.
    size_t got = length > 0 ? std::fread(record.data(), 1, record.size(), in_) : 0;
    if (got != record.size()) {
        error = textf("item %ld: the file ends inside the record (%ld bytes announced, %zu there)",
                      item_, length, got);
        return Result::malformed;
    }
    int cr = std::getc(in_);
    // LF is read only after a CR, so a lone LF or any other byte fails the check below.
    int lf = cr == '\r' ? std::getc(in_) : EOF;
    if (cr != '\r' || lf != '\n') {
        error = textf("item %ld: the record of %ld bytes is not followed by CR LF", item_, length);
        return Result::malformed;
    }
    return Result::record;
}

}  // namespace kvx
