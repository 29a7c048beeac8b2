// Reader of native Btrieve data files (pre-6.0, 6.0, 6.1): file control record,
// key specifications, collating sequences and records, with every offset checked
// against the image before it is read.
#include "tools/kvxutil/LegacyReader.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

constexpr size_t kPageHeader = 6;       // page number/type and usage count
constexpr size_t kSpecBytes = 30;       // one legacy segment specification
constexpr uint32_t kNoPage = 0xFFFFFF;  // end of a variable-length chain
constexpr int kMaxSegments = 119;
constexpr size_t kMaxRecord = 65535;  // the engine's limit for a whole record

// File flags of the control record (offset 0x106).
constexpr int kFlagVariable = 0x01;
constexpr int kFlagBlankTruncation = 0x02;
constexpr int kFlagCompressed = 0x08;
constexpr int kFlagVariableTail = 0x0800;

// Key flags used here.
constexpr int kKeySegmented = 0x10;
constexpr int kKeyAcs = 0x20;

// Page types of 6.x files.
constexpr uint8_t kTypeData = 'D';
constexpr uint8_t kTypeVariable = 'V';
constexpr uint8_t kTypeAcs = 'A';

// Bounds-checked little-endian view of the file image.
class Image {
  public:
    Image(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    bool has(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }
    const uint8_t* at(size_t offset) const { return data_ + offset; }
    // Callers check has() first; these read without further checks.
    int u8(size_t o) const { return data_[o]; }
    int u16(size_t o) const { return readU16(data_ + o); }
    uint32_t u32(size_t o) const { return readU32(data_ + o); }
    // High 16-bit word first, then the low word.
    uint32_t swapped32(size_t o) const {
        return (static_cast<uint32_t>(u16(o)) << 16) | static_cast<uint32_t>(u16(o + 2));
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

// Page number a 4-byte variable-length pointer names (high, low, middle byte).
uint32_t pointerPage(const uint8_t* p) {
    return (p[0] << 16) | (p[2] << 8) | p[1];
}

// Page number of a 6.x page header or PAT entry: high byte, type, low 16 bits.
size_t pageNumber(const uint8_t* p) {
    return (static_cast<size_t>(p[0]) << 16) | readU16(p + 2);
}

class Reader {
  public:
    Reader(const Image& image, LegacyFile& out, Estring& reason)
        : image_(image), out_(out), reason_(reason) {}

    bool read() {
        if (image_.size() < 0x200) return fail("the file is shorter than one page");
        if (image_.u32(0) == 0) return readPre6();
        if (std::memcmp(image_.at(0), "FC\0\0", 4) == 0) return readV6();
        if (std::memcmp(image_.at(0), "SQLite format 3", 16) == 0)
            return fail(
                "it is an SQLite database, not a native Btrieve file (files of this record "
                "manager need no import)");
        return fail("it is not a Btrieve data file this reader knows (unrecognised first page)");
    }

  private:
    bool fail(const Estring& why) {
        reason_ = why;
        return false;
    }

    // ---- common: control record fields --------------------------------------

    bool readControlRecord(size_t fcr) {
        FileDescription& d = out_.description;
        pageSize_ = static_cast<size_t>(image_.u16(fcr + 0x08));
        if (pageSize_ < 512 || pageSize_ > 16384 || pageSize_ % 512 != 0)
            return fail(textf("its page size %zu is not a multiple of 512 up to 16384", pageSize_));
        if (image_.size() % pageSize_ != 0)
            return fail("its size is not a whole number of pages (the file is truncated)");
        pages_ = image_.size() / pageSize_;
        keyCount_ = image_.u16(fcr + 0x14);
        d.recordLength = image_.u16(fcr + 0x16);
        physicalLength_ = static_cast<size_t>(image_.u16(fcr + 0x18));
        out_.declaredRecords = image_.swapped32(fcr + 0x1A);
        pageCount_ = image_.swapped32(fcr + 0x26);
        d.pageSize = static_cast<int>(pageSize_);
        int flags = image_.u16(fcr + 0x106);
        int variableByte = image_.u8(fcr + 0x38);
        if (flags & kFlagCompressed) return fail("it uses data compression");
        if (flags & kFlagVariableTail) return fail("it uses variable-tail allocation tables");
        if ((flags & kFlagBlankTruncation) || variableByte == 0xFD)
            return fail("it uses blank truncation of variable-length records");
        if (variableByte == 0xFF) flags |= kFlagVariable;
        d.fileFlags = flags;
        if (d.recordLength == 0) return fail("its control record gives a record length of 0");
        if (keyCount_ > kMaxSegments) return fail(textf("it declares %d keys", keyCount_));
        size_t needed =
            static_cast<size_t>(d.recordLength) + prefix_ + (d.variableLength() ? 4 : 0);
        if (physicalLength_ < needed || physicalLength_ > pageSize_ - kPageHeader)
            return fail(textf("its slot size %zu does not fit record length %d and page size %zu",
                              physicalLength_, d.recordLength, pageSize_));
        return true;
    }

    // Reads the segments of one key from its first specification at `spec`;
    // positions in 6.x files count the 2-byte slot prefix.
    bool readKey(int keyNumber, size_t spec, size_t fcrEnd) {
        KeyDescription key;
        key.keyNumber = keyNumber;
        if (!image_.has(spec, kSpecBytes))
            return fail(textf("key %d lies outside the file", keyNumber));
        out_.distinctValues.push_back(image_.swapped32(spec + 0x04));
        bool more = true;
        while (more) {
            if (spec + kSpecBytes > fcrEnd || !image_.has(spec, kSpecBytes))
                return fail(
                    textf("the specification of key %d runs past the control record", keyNumber));
            if (segmentsRead_++ >= kMaxSegments)
                return fail("its keys have more than 119 segments in all");
            SegmentDescription s;
            s.flags = image_.u16(spec + 0x08);
            int rawPosition = image_.u16(spec + 0x14);
            s.length = image_.u16(spec + 0x16);
            s.type = image_.u8(spec + 0x1C);
            s.nullValue = image_.u8(spec + 0x1D);
            int position = rawPosition - static_cast<int>(prefix_);
            if (position < 0 || s.length == 0 ||
                position + s.length > out_.description.recordLength)
                return fail(textf("a segment of key %d lies outside the record", keyNumber));
            s.position = position + 1;
            if (s.flags & kKeyAcs) {
                if (!mapCollatingSequence(image_.u8(spec + 0x1A), s.acsNumber))
                    return fail(textf("key %d names a collating sequence the file does not hold",
                                      keyNumber));
            }
            more = (s.flags & kKeySegmented) != 0;
            key.segments.push_back(s);
            spec += kSpecBytes;
        }
        out_.description.keys.push_back(key);
        return true;
    }

    // Legacy ACS numbers: pre-6 files hold one sequence; 6.x numbers them from 1
    // in logical page order (0 is taken as the first when there is one).
    bool mapCollatingSequence(int legacyNumber, int& index) const {
        int count = static_cast<int>(out_.description.collatingSequences.size());
        if (count == 0) return false;
        if (!v6_ || legacyNumber == 0) {
            index = 0;
            return true;
        }
        if (legacyNumber > count) return false;
        index = legacyNumber - 1;
        return true;
    }

    bool addCollatingSequence(size_t page) {
        size_t body = page * pageSize_ + kPageHeader;
        if (!image_.has(body, kAcsBlockSize) || image_.u8(body) != 0xAC)
            return fail("a collating sequence page does not carry its signature");
        AcsBlock block;
        std::memcpy(block.data(), image_.at(body), kAcsBlockSize);
        out_.description.collatingSequences.push_back(block);
        return true;
    }

    // ---- variable-length parts ----------------------------------------------

    // Physical page of the page a variable-length pointer names, checked to be
    // a variable page where the format says how to tell.
    bool resolveVariablePage(uint32_t page, size_t& physical) {
        if (!v6_) {
            if (page == 0 || page >= pageCount_) return false;
            physical = page;
            return image_.swapped32(physical * pageSize_) == page;
        }
        if (page == 0 || page > patPages_.size()) return false;
        const PatEntry& e = patPages_[page - 1];
        if (e.type != kTypeVariable) return false;
        physical = e.physical;
        return true;
    }

    bool appendVariablePart(size_t pointerOffset, std::vector<uint8_t>& record) {
        uint8_t pointer[4];
        std::memcpy(pointer, image_.at(pointerOffset), 4);
        size_t fragments = 0;
        while (pointerPage(pointer) != kNoPage) {
            if (++fragments > kMaxRecord) return fail("a variable-length chain does not end");
            size_t physical = 0;
            if (!resolveVariablePage(pointerPage(pointer), physical))
                return fail(
                    "a variable-length record points at a page that is not a variable page");
            size_t base = physical * pageSize_;
            size_t start = 0, end = 0;
            bool chained = false;
            if (!locateFragment(base, pointer[3], start, end, chained))
                return fail("a variable-length fragment lies outside its page");
            if (chained) {
                if (end - start < 4) return fail("a variable-length fragment is too short");
                std::memcpy(pointer, image_.at(base + start), 4);
                start += 4;
            } else {
                pointer[0] = pointer[1] = pointer[2] = 0xFF;
            }
            if (record.size() + (end - start) > kMaxRecord)
                return fail("a record is longer than 65535 bytes");
            record.insert(record.end(), image_.at(base + start), image_.at(base + end));
        }
        return true;
    }

    // The fragment offset table grows down from the page end (entry n at
    // pagesize - 2(n + 1)); a fragment ends where the next used entry begins.
    bool locateFragment(size_t base, int fragment, size_t& start, size_t& end, bool& chained) {
        size_t n = static_cast<size_t>(fragment);
        if (!tableEntryFits(n)) return false;
        int entry = image_.u16(base + entryPosition(n));
        if (entry == 0xFFFF) return false;
        start = static_cast<size_t>(entry & 0x7FFF);
        chained = v6_ || (entry & 0x8000) != 0;
        for (size_t m = n + 1; tableEntryFits(m); ++m) {
            int next = image_.u16(base + entryPosition(m));
            if (next == 0xFFFF) continue;
            end = static_cast<size_t>(next & 0x7FFF);
            return start >= kPageHeader && start <= end && end <= entryPosition(m);
        }
        return false;
    }
    bool tableEntryFits(size_t n) const { return 2 * (n + 1) + kPageHeader <= pageSize_; }
    size_t entryPosition(size_t n) const { return pageSize_ - 2 * (n + 1); }

    // Copies one slot's record (fixed part, then its variable part).
    bool takeRecord(size_t slot) {
        const FileDescription& d = out_.description;
        size_t fixed = slot + prefix_;
        std::vector<uint8_t> record(image_.at(fixed), image_.at(fixed) + d.recordLength);
        if (d.variableLength() && !appendVariablePart(fixed + d.recordLength, record)) return false;
        out_.records.push_back(std::move(record));
        return true;
    }

    bool checkCount() {
        if (out_.records.size() != out_.declaredRecords)
            return fail(textf("its control record counts %u records but %zu were found",
                              out_.declaredRecords, out_.records.size()));
        return true;
    }

    // ---- pre-6.0 -------------------------------------------------------------

    bool readPre6() {
        out_.version = "pre-6.0";
        prefix_ = 0;
        if (!readControlRecord(0)) return false;
        if (image_.u16(0x22) == 0xFFFF)
            return fail("it is flagged inconsistent (it needs recovery by the original engine)");
        if (pageCount_ < 1 || pageCount_ > pages_)
            return fail(
                textf("its control record counts %u pages but the file holds %zu "
                      "(the file is truncated)",
                      pageCount_, pages_));
        // The one collating sequence lives on physical page 1 when a key uses it.
        bool needsAcs = false;
        size_t spec = 0x110;
        for (int k = 0; k < keyCount_; ++k) {
            for (bool more = true; more && spec + kSpecBytes <= pageSize_; spec += kSpecBytes) {
                int flags = image_.u16(spec + 0x08);
                needsAcs = needsAcs || (flags & kKeyAcs) != 0;
                more = (flags & kKeySegmented) != 0;
            }
        }
        if (needsAcs && !addCollatingSequence(1)) return false;
        spec = 0x110;
        for (int k = 0; k < keyCount_; ++k) {
            if (!readKey(k, spec, pageSize_)) return false;
            spec += kSpecBytes * out_.description.keys.back().segments.size();
        }
        std::unordered_set<size_t> deleted;
        if (!readDeletedChain(deleted)) return false;
        size_t slotsPerPage = (pageSize_ - kPageHeader) / physicalLength_;
        // Every slot that is not on the deleted chain, in physical order. A page's
        // tail of slots that are zero after their first 4 bytes is never used, or
        // real records that happen to look like that (an index.ddf entry of index
        // 0, segment 0 does). Slots that are zero throughout are taken as never
        // used; the others of such a tail are kept as far as the control record's
        // count needs them, the surplus going from the end of the file backwards.
        // A count that still does not match is refused below, never guessed.
        struct Candidate {
            size_t slot;
            bool maybeUnused;
        };
        std::vector<Candidate> candidates;
        for (size_t p = 1; p < pageCount_; ++p) {
            size_t base = p * pageSize_;
            if ((image_.u8(base + 5) & 0x80) == 0) continue;  // not a data page
            if (image_.swapped32(base) != p)
                return fail(
                    textf("data page %zu carries the number of another page "
                          "(the file is damaged or encrypted)",
                          p));
            size_t tailStart = slotsPerPage;
            while (tailStart > 0 &&
                   neverUsed(base + kPageHeader + (tailStart - 1) * physicalLength_))
                --tailStart;
            for (size_t i = 0; i < slotsPerPage; ++i) {
                size_t slot = base + kPageHeader + i * physicalLength_;
                if (deleted.count(slot)) continue;
                bool inTail = i >= tailStart;
                if (inTail && image_.swapped32(slot) == 0) continue;  // zero throughout
                candidates.push_back({slot, inTail});
            }
        }
        size_t surplus =
            candidates.size() > out_.declaredRecords ? candidates.size() - out_.declaredRecords : 0;
        std::vector<bool> dropped(candidates.size(), false);
        for (size_t i = candidates.size(); i > 0 && surplus > 0; --i) {
            if (!candidates[i - 1].maybeUnused) continue;
            dropped[i - 1] = true;
            --surplus;
        }
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (out_.records.size() >= out_.declaredRecords) break;
            if (!dropped[i] && !takeRecord(candidates[i].slot)) return false;
        }
        return checkCount();
    }

    bool neverUsed(size_t slot) const {
        for (size_t i = 4; i < physicalLength_; ++i) {
            if (image_.u8(slot + i) != 0) return false;
        }
        return true;
    }

    // Deleted slots chain from FCR 0x10 through their first 4 bytes.
    bool readDeletedChain(std::unordered_set<size_t>& deleted) {
        size_t slotsPerPage = (pageSize_ - kPageHeader) / physicalLength_;
        size_t limit = pageCount_ * slotsPerPage;
        for (uint32_t at = image_.swapped32(0x10); at != 0xFFFFFFFF; at = image_.swapped32(at)) {
            size_t page = at / pageSize_;
            size_t inPage = at % pageSize_;
            bool onSlot = page >= 1 && page < pageCount_ && inPage >= kPageHeader &&
                          (inPage - kPageHeader) % physicalLength_ == 0 &&
                          (inPage - kPageHeader) / physicalLength_ < slotsPerPage;
            if (!onSlot) return fail("its deleted-record chain points outside the record slots");
            if (!deleted.insert(at).second || deleted.size() > limit)
                return fail("its deleted-record chain loops");
        }
        return true;
    }

    // ---- 6.0 / 6.1 -------------------------------------------------------------

    struct PatEntry {
        uint8_t type = 0;
        size_t physical = 0;
    };

    bool readV6() {
        v6_ = true;
        prefix_ = 2;
        // Current control record and allocation table: the copy with the higher usage.
        size_t ps0 = static_cast<size_t>(image_.u16(0x08));
        if (ps0 < 512 || ps0 > 16384 || ps0 % 512 != 0 || !image_.has(0, 4 * ps0))
            return fail("it is shorter than its control records and page allocation tables");
        size_t fcr = image_.u32(ps0 + 4) > image_.u32(4) ? ps0 : 0;
        if (std::memcmp(image_.at(fcr), "FC\0\0", 4) != 0)
            return fail("its current control record is damaged");
        int version = image_.u16(fcr + 0x4A);
        if (version == 0x0600) {
            out_.version = "6.0";
        } else if (version == 0x0610) {
            out_.version = "6.1";
        } else {
            return fail(textf("its format version %d.%d is one this reader does not handle",
                              version >> 8, (version & 0xFF) >> 4));
        }
        if (!readControlRecord(fcr)) return false;
        if (pageSize_ != ps0) return fail("its two control records disagree on the page size");
        if (!readAllocationTable()) return false;
        for (const PatEntry& e : patPages_) {
            if (e.type == kTypeAcs && !addCollatingSequence(e.physical)) return false;
        }
        int tableKeys = image_.u8(fcr + 0x76);
        size_t table = fcr + static_cast<size_t>(image_.u16(fcr + 0x78));
        if (tableKeys != keyCount_)
            return fail("its key count and its key attribute table disagree");
        for (int k = 0; k < keyCount_; ++k) {
            size_t entry = table + 2 * static_cast<size_t>(k);
            if (entry + 2 > fcr + pageSize_)
                return fail("its key attribute table lies outside the control record");
            if (!readKey(k, fcr + static_cast<size_t>(image_.u16(entry)), fcr + pageSize_))
                return false;
        }
        size_t slotsPerPage = (pageSize_ - kPageHeader) / physicalLength_;
        for (const PatEntry& e : patPages_) {
            if (e.type != kTypeData) continue;
            size_t base = e.physical * pageSize_;
            for (size_t i = 0; i < slotsPerPage; ++i) {
                size_t slot = base + kPageHeader + i * physicalLength_;
                if (image_.u16(slot) == 0) continue;  // free or deleted
                if (out_.records.size() >= out_.declaredRecords)
                    return fail(textf("it holds more records than the %u its control record counts",
                                      out_.declaredRecords));
                if (!takeRecord(slot)) return false;
            }
        }
        return checkCount();
    }

    // Reads the current PAT (physical pages 2 and 3) into patPages_, logical page
    // k + 1 at index k, checking that each named page carries its own number.
    bool readAllocationTable() {
        size_t first = 2 * pageSize_;
        size_t second = 3 * pageSize_;
        if (std::memcmp(image_.at(first), "PP", 2) != 0 ||
            std::memcmp(image_.at(second), "PP", 2) != 0)
            return fail("its page allocation tables are damaged");
        size_t pat = image_.u32(second + 4) > image_.u32(first + 4) ? second : first;
        size_t entries = pageSize_ / 4 - 2;
        if (pageCount_ > entries + 1)
            return fail("it is larger than one page allocation table covers");
        patPages_.assign(entries, PatEntry());
        for (size_t k = 0; k < entries; ++k) {
            const uint8_t* e = image_.at(pat + 8 + 4 * k);
            if (e[1] == 0) continue;
            size_t physical = pageNumber(e);
            if (physical < 4 || physical >= pages_)
                return fail(
                    textf("logical page %zu maps outside the file (the file is truncated)", k + 1));
            const uint8_t* h = image_.at(physical * pageSize_);
            if (h[1] != e[1] || pageNumber(h) != k + 1)
                return fail(
                    textf("page %zu does not carry its own page number and type "
                          "(the file is damaged or encrypted)",
                          physical));
            patPages_[k].type = e[1];
            patPages_[k].physical = physical;
        }
        return true;
    }

    const Image& image_;
    LegacyFile& out_;
    Estring& reason_;
    bool v6_ = false;
    size_t prefix_ = 0;  // bytes before the record in a slot
    size_t pageSize_ = 0;
    size_t pages_ = 0;
    size_t physicalLength_ = 0;
    uint32_t pageCount_ = 0;
    int keyCount_ = 0;
    int segmentsRead_ = 0;
    std::vector<PatEntry> patPages_;
};

}  // namespace

bool readLegacyFile(const uint8_t* data, size_t size, LegacyFile& out, Estring& reason) {
    out = LegacyFile();
    Image image(data, size);
    Reader reader(image, out, reason);
    return reader.read();
}

bool looksLikeLegacyFile(const uint8_t* data, size_t size) {
    if (size < 0x200) return false;
    Image image(data, size);
    if (image.u32(0) == 0) {
        int pageSize = image.u16(0x08);
        return pageSize >= 512 && pageSize % 512 == 0;
    }
    return std::memcmp(data, "FC\0\0", 4) == 0;
}

}  // namespace kvx
