// Parser of the text description of a data file (see DescriptionParser.h).
#include "tools/kvxutil/DescriptionParser.h"

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

// Bits of a segment's flags word in the Create buffer. kKeySegmented is set on every segment of a
// key except its last, so a reader can tell where each key ends.
constexpr int kKeyDuplicates = 0x01;
constexpr int kKeyModifiable = 0x02;
constexpr int kKeyNullAll = 0x08;
constexpr int kKeySegmented = 0x10;
constexpr int kKeyAcs = 0x20;
constexpr int kKeyDescending = 0x40;
constexpr int kKeyRepeating = 0x80;
constexpr int kKeyExtendedType = 0x100;
constexpr int kKeyNullAny = 0x200;
constexpr int kKeyCaseInsensitive = 0x400;

// Splits one line into blank-separated words, dropping a '#' comment.
std::vector<Estring> splitWords(const char* line, size_t length) {
    std::vector<Estring> words;
    size_t i = 0;
    // A '#' ends the line even in the middle of a word, so "abc#x" yields the single word "abc".
    // Each word is copied with its scanned length, so the line does not need a terminating NUL.
    while (i < length && line[i] != '#') {
        if (isWhiteSpace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < length && line[i] != '#' && !isWhiteSpace(static_cast<unsigned char>(line[i])))
            ++i;
        words.push_back(Estring(line + start, static_cast<int>(i - start)));
    }
    return words;
}

// Decimal or 0x-hexadecimal number within [low, high].
bool parseNumber(const char* text, long low, long high, long& value) {
    // With empty text, strtol would consume nothing and still leave end on the terminator, so an
    // empty word is refused here.
    if (*text == 0) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts 0x-hex and also reads a leading 0 as octal, so "010" gives 8. errno catches
    // overflow, and the *end test rejects trailing characters, as in "12k".
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    value = v;
    return true;
}

// Statement names, options and type names are all compared without regard to case.
bool same(const Estring& word, const char* name) {
    return strcasecmp(word.c_str(), name) == 0;
}

// Holds the state of one parse. That is the current line number for messages, the acs names seen
// so far (a name's index is its ACS number), the flags of the latest key line that its segment
// lines inherit, and whether a record line was seen.
class Parser {
  public:
    Parser(const DescriptionFileReader& readFile, FileDescription& out, Estring& error)
        : readFile_(readFile), out_(out), error_(error) {}

    bool parse(const char* text, size_t length) {
        // out is cleared first. A failed parse therefore leaves in it only what was read before
        // the failing line.
        out_ = FileDescription();
        size_t start = 0;
        while (start < length) {
            size_t end = start;
            while (end < length && text[end] != '\n') ++end;
            // Every line is counted, blank and comment-only ones included, so messages match the
            // text's own line numbers. A last line without '\n' is still read because end stops at
            // length.
            ++line_;
            std::vector<Estring> words = splitWords(text + start, end - start);
            // Lines without words (blank or comment-only) are skipped. The first failing statement
            // ends the whole parse.
            if (!words.empty() && !statement(words)) return false;
            start = end + 1;
        }
        // With line_ back at 0, fail() reports the whole-description checks below without a "line
        // N:" prefix.
        line_ = 0;
        if (!haveRecord_) return fail("the description has no record line");
        // A key line with no segment line is only caught here. Segments attach to the latest key,
        // so each key's segments must come before the next key line.
        for (const KeyDescription& key : out_.keys) {
            if (key.segments.empty()) return fail(textf("key %d has no segment", key.keyNumber));
        }
        return true;
    }

  private:
    bool fail(const Estring& message) {
        error_ = line_ > 0 ? textf("line %d: %s", line_, message.c_str()) : message;
        return false;
    }

    bool statement(const std::vector<Estring>& w) {
        // w is never empty here, because parse() skips lines without words.
        if (same(w[0], "record")) return recordLine(w);
        if (same(w[0], "page")) return pageLine(w);
        if (same(w[0], "variable")) {
            if (w.size() != 1) return fail("variable takes no value");
            // variable and flags only OR bits into fileFlags, so repeating either has no further
            // effect.
            out_.fileFlags |= 0x01;
            return true;
        }
        if (same(w[0], "flags")) {
            long v = 0;
            if (w.size() != 2 || !parseNumber(w[1], 0, 0xFFFF, v))
                return fail("flags needs one number 0..0xFFFF");
            out_.fileFlags |= static_cast<int>(v);
            return true;
        }
        if (same(w[0], "acs")) return acsLine(w);
        if (same(w[0], "key")) return keyLine(w);
        if (same(w[0], "segment")) return segmentLine(w);
        return fail(textf("unknown statement \"%s\"", w[0].c_str()));
    }

    bool recordLine(const std::vector<Estring>& w) {
        long v = 0;
        if (w.size() != 2 || !parseNumber(w[1], 1, 65535, v))
            return fail("record needs a length 1..65535");
        out_.recordLength = static_cast<int>(v);
        // A later record line overrides an earlier one. Only the presence of at least one is
        // required.
        haveRecord_ = true;
        return true;
    }

    bool pageLine(const std::vector<Estring>& w) {
        long v = 0;
        // Only the range 1..65535 is checked. The page sizes listed in the help text are not
        // enforced here.
        if (w.size() != 2 || !parseNumber(w[1], 1, 65535, v)) return fail("page needs a page size");
        out_.pageSize = static_cast<int>(v);
        return true;
    }

    bool acsLine(const std::vector<Estring>& w) {
        if (w.size() < 3) return fail("acs needs a name and upper, identity or file PATH");
        if (w[1].length() > 8) return fail("an acs name has at most 8 characters");
        // The block is value-initialised. Name bytes 1..8 after the 0xAC marker that the name does
        // not fill therefore stay zero.
        AcsBlock block{};
        block[0] = 0xAC;
        std::memcpy(block.data() + 1, w[1].c_str(), static_cast<size_t>(w[1].length()));
        // Bytes 9..264 hold the 256-entry table, first filled with the identity so each byte maps
        // to itself. upper then rewrites only 'a'..'z': for example, entry 9+'a' (106) becomes 'A'
        // (65).
        for (int i = 0; i < 256; ++i) block[9 + i] = static_cast<uint8_t>(i);
        if (same(w[2], "upper") && w.size() == 3) {
            for (int c = 'a'; c <= 'z'; ++c) block[9 + c] = static_cast<uint8_t>(c - 'a' + 'A');
        } else if (same(w[2], "identity") && w.size() == 3) {
        } else if (same(w[2], "file") && w.size() == 4) {
            std::vector<uint8_t> bytes;
            // A missing reader is reported the same way as an unreadable file.
            if (!readFile_ || !readFile_(w[3], bytes))
                return fail(textf("cannot read \"%s\"", w[3].c_str()));
            // A 265-byte file starting with 0xAC replaces the whole block, its own name included,
            // so the name on the acs line only serves acs= lookups. A 256-byte file replaces just
            // the table and keeps that name.
            if (bytes.size() == kAcsBlockSize && bytes[0] == 0xAC) {
                std::memcpy(block.data(), bytes.data(), kAcsBlockSize);
            } else if (bytes.size() == 256) {
                std::memcpy(block.data() + 9, bytes.data(), 256);
            } else {
                return fail(textf("\"%s\" is neither a 265-byte sequence nor a 256-byte table",
                                  w[3].c_str()));
            }
        } else {
            return fail("acs needs upper, identity or file PATH after its name");
        }
        // The block and its name are pushed together, so index i in acsNames_ is always ACS number
        // i in collatingSequences.
        out_.collatingSequences.push_back(block);
        acsNames_.push_back(w[1]);
        return true;
    }

    bool keyLine(const std::vector<Estring>& w) {
        KeyDescription key;
        // The default number is one past the previous key's, or 0 for the first key; after "key
        // 3", a bare "key" line gives 4.
        key.keyNumber = out_.keys.empty() ? 0 : out_.keys.back().keyNumber + 1;
        // keyFlags_ is reset for each key line. Every later segment line copies it until the next
        // key line.
        keyFlags_ = 0;
        for (size_t i = 1; i < w.size(); ++i) {
            long v = 0;
            // Only the first word may be a key number. A number elsewhere, or one outside 0..118
            // such as "200", falls through to the option tests and fails as an unknown option.
            if (i == 1 && parseNumber(w[i], 0, 118, v)) {
                key.keyNumber = static_cast<int>(v);
            } else if (same(w[i], "dup")) {
                keyFlags_ |= kKeyDuplicates;
            } else if (same(w[i], "repeat")) {
                // repeat also sets the duplicates bit.
                keyFlags_ |= kKeyDuplicates | kKeyRepeating;
            } else if (same(w[i], "modifiable")) {
                keyFlags_ |= kKeyModifiable;
            } else if (same(w[i], "nullall")) {
                keyFlags_ |= kKeyNullAll;
            } else if (same(w[i], "nullany")) {
                keyFlags_ |= kKeyNullAny;
            } else {
                return fail(textf("unknown key option \"%s\"", w[i].c_str()));
            }
        }
        // Ascending numbers keep keys.back() the highest, which the default numbering above relies
        // on. Gaps such as 0, 2 pass here, and buildCreateBuffer then sets kHonourKeyNumbers.
        if (!out_.keys.empty() && key.keyNumber <= out_.keys.back().keyNumber)
            return fail("key numbers must ascend");
        out_.keys.push_back(key);
        return true;
    }

    bool segmentLine(const std::vector<Estring>& w) {
        if (out_.keys.empty()) return fail("segment before any key line");
        long position = 0, length = 0;
        // POS and LEN are bounded separately. Whether POS+LEN-1 fits within the record length is
        // not checked here.
        if (w.size() < 4 || !parseNumber(w[1], 1, 65535, position) ||
            !parseNumber(w[2], 1, 255, length))
            return fail("segment needs POS LEN TYPE (POS 1..65535, LEN 1..255)");
        SegmentDescription s;
        s.position = static_cast<int>(position);
        s.length = static_cast<int>(length);
        // The type is looked up by name first and then as a number, so "integer" and "1" give the
        // same type.
        s.type = keyTypeFromName(w[3]);
        long typeNumber = 0;
        if (s.type < 0 && parseNumber(w[3], 0, 255, typeNumber))
            s.type = static_cast<int>(typeNumber);
        if (s.type < 0) return fail(textf("unknown key type \"%s\"", w[3].c_str()));
        // Every segment gets kKeyExtendedType along with the options of its key line.
        s.flags = keyFlags_ | kKeyExtendedType;
        for (size_t i = 4; i < w.size(); ++i) {
            long v = 0;
            if (same(w[i], "desc")) {
                s.flags |= kKeyDescending;
            } else if (same(w[i], "nocase")) {
                s.flags |= kKeyCaseInsensitive;
            } else if (w[i].length() > 5 && strncasecmp(w[i], "null=", 5) == 0) {
                if (!parseNumber(w[i].c_str() + 5, 0, 255, v))
                    return fail("null= needs a byte value 0..255");
                // A later null= on the same line overrides an earlier one.
                s.nullValue = static_cast<int>(v);
            } else if (w[i].length() > 4 && strncasecmp(w[i], "acs=", 4) == 0) {
                if (!findAcs(w[i].c_str() + 4, s.acsNumber))
                    return fail(textf("no acs named \"%s\"", w[i].c_str() + 4));
                s.flags |= kKeyAcs;
            } else {
                return fail(textf("unknown segment option \"%s\"", w[i].c_str()));
            }
        }
        std::vector<SegmentDescription>& segments = out_.keys.back().segments;
        // The previous segment is marked as continued before the new one is appended.
        // parseStatBuffer relies on this bit to find where a key's segments stop.
        if (!segments.empty()) segments.back().flags |= kKeySegmented;
        segments.push_back(s);
        return true;
    }

    // A name match wins over a number: an acs named "1" is found by its name even if it is not ACS
    // 1. A number must be below the count of acs lines so far, so acs= can only refer to earlier
    // lines. With none, the bound -1 rejects every number.
    bool findAcs(const char* nameOrNumber, int& number) const {
        for (size_t i = 0; i < acsNames_.size(); ++i) {
            if (strcasecmp(acsNames_[i], nameOrNumber) == 0) {
                number = static_cast<int>(i);
                return true;
            }
        }
        long v = 0;
        if (!parseNumber(nameOrNumber, 0, static_cast<long>(acsNames_.size()) - 1, v)) return false;
        number = static_cast<int>(v);
        return true;
    }

    // Held by reference, so the reader, out and error must outlive the Parser. parseDescription
    // guarantees this by keeping the Parser local.
    const DescriptionFileReader& readFile_;
    FileDescription& out_;
    Estring& error_;
    std::vector<Estring> acsNames_;
    int line_ = 0;
    int keyFlags_ = 0;
    bool haveRecord_ = false;
};

}  // namespace

bool parseDescription(const char* text, size_t length, const DescriptionFileReader& readFile,
                      FileDescription& out, Estring& error) {
    // A fresh Parser for each call, so line count, acs names and key flags never carry over
    // between descriptions.
    Parser parser(readFile, out, error);
    return parser.parse(text, length);
}

const char* descriptionFormatHelp() {
    // The TYPE names listed here are resolved through keyTypeFromName, whose table also accepts
    // names this text does not list.
    return "Description format (one statement per line, '#' starts a comment):\n"
           "  record LENGTH            fixed record length, 1..65535 (required)\n"
           "  page SIZE                page size: 512..4096 in steps of 512, 8192, 16384\n"
           "                           (default 4096)\n"
           "  variable                 variable-length records\n"
           "  flags N                  further file flags, OR'ed in (decimal or 0x..)\n"
           "  acs NAME upper           a collating sequence folding a-z to A-Z\n"
           "  acs NAME identity        a collating sequence keeping every byte\n"
           "  acs NAME file PATH       one read from PATH (265 bytes: 0xAC, 8-byte name,\n"
           "                           table; or a bare 256-byte table)\n"
           "  key [N] [dup] [repeat] [modifiable] [nullall] [nullany]\n"
           "                           starts a key; N defaults to the next number\n"
           "  segment POS LEN TYPE [desc] [nocase] [acs=NAME] [null=V]\n"
           "                           a segment of the key above; POS is 1-based\n"
           "  TYPE: string integer float date time decimal money logical numeric\n"
           "        bfloat lstring zstring unsigned autoinc bit numericsts numericsa\n"
           "        currency timestamp, or a type number\n"
           "Example:\n"
           "  record 100\n"
           "  key 0\n"
           "  segment 1 4 integer\n"
           "  key 1 dup modifiable\n"
           "  segment 5 20 string nocase\n";
}

}  // namespace kvx
