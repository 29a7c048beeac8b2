// The text description of `kvxutil create`, the unload format, the Create/Stat
// buffers and dictionary location resolution, each from tables of cases.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/kvxutil/DescriptionParser.h"
#include "tools/kvxutil/DictionaryFiles.h"
#include "tools/kvxutil/FileDescription.h"
#include "tools/kvxutil/KeyEncoding.h"
#include "tools/kvxutil/UnloadFormat.h"

namespace kvx {
namespace {

bool parse(const std::string& text, FileDescription& d, Estring& error) {
    // The loader always fails, so an "acs NAME file PATH" statement cannot read anything; the
    // "cannot read" case depends on this.
    auto noFiles = [](const char*, std::vector<uint8_t>&) { return false; };
    return parseDescription(text.data(), text.size(), noFiles, d, error);
}

// Covers comments, the variable option, a named acs built from upper-casing, and a key with
// options whose segments take acs=, null= and desc.
TEST(DescriptionParser, ValidDescriptionsGiveTheirFileSpecification) {
    const std::string text =
        "# customers\n"
        "record 100\n"
        "page 1024\n"
        "variable\n"
        "acs upcase upper\n"
        "key 0\n"
        "segment 1 4 integer\n"
        "key 3 dup modifiable nullany\n"
        "segment 5 20 zstring acs=upcase null=0x20\n"
        "segment 25 8 unsigned desc   # trailing comment\n";
    FileDescription d;
    Estring error;
    ASSERT_TRUE(parse(text, d, error)) << error.c_str();
    EXPECT_EQ(d.recordLength, 100);
    EXPECT_EQ(d.pageSize, 1024);
    // The variable statement is what sets bit 0x01 of the file flags.
    EXPECT_EQ(d.fileFlags, 0x01);
    ASSERT_EQ(d.collatingSequences.size(), 1u);
    // An acs entry starts with 0xAC, and the table entry for byte b sits at 9 + b: 'q' maps to
    // 'Q', and '1' is left as it is.
    EXPECT_EQ(d.collatingSequences[0][0], 0xAC);
    EXPECT_EQ(d.collatingSequences[0][9 + 'q'], 'Q');
    EXPECT_EQ(d.collatingSequences[0][9 + '1'], '1');
    ASSERT_EQ(d.keys.size(), 2u);
    EXPECT_EQ(d.keys[1].keyNumber, 3);
    ASSERT_EQ(d.keys[1].segments.size(), 2u);
    const SegmentDescription& s0 = d.keys[1].segments[0];
    // Both segments of key 3 share the key-level bits and differ only where their own options
    // differ. Types are stored as numbers: zstring as 11, unsigned as 14.
    EXPECT_EQ(s0.flags, 0x01 | 0x02 | 0x200 | 0x100 | 0x20 | 0x10);
    EXPECT_EQ(s0.type, 11);
    EXPECT_EQ(s0.nullValue, 0x20);
    EXPECT_EQ(s0.acsNumber, 0);
    const SegmentDescription& s1 = d.keys[1].segments[1];
    EXPECT_EQ(s1.flags, 0x01 | 0x02 | 0x200 | 0x100 | 0x40);
    EXPECT_EQ(s1.type, 14);
    // The position is kept as written in the description.
    EXPECT_EQ(s1.position, 25);
}

// Each bad description must fail with text containing the expected part. Most messages name the
// line; those found only after reading all lines, such as a key with no segment, do not.
TEST(DescriptionParser, MistakesNameTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "no record line"},
        {"record 0\n", "line 1: record needs a length"},
        {"record 70000\n", "line 1: record needs a length"},
        {"record 10\nsegment 1 2 integer\n", "line 2: segment before any key"},
        {"record 10\nkey\nsegment 1 2 nosuchtype\n", "line 3: unknown key type"},
        {"record 10\nkey\nsegment 1 0 string\n", "line 3: segment needs POS LEN TYPE"},
        {"record 10\nkey\nsegment 1 2 string acs=none\n", "line 3: no acs named"},
        {"record 10\nkey 2\nsegment 1 2 string\nkey 1\n", "line 4: key numbers must ascend"},
        {"record 10\nkey\n", "key 0 has no segment"},
        {"record 10\nkey unique\n", "line 2: unknown key option"},
        {"record 10\nfrobnicate\n", "line 2: unknown statement"},
        {"record 10\nacs toolongname upper\n", "at most 8 characters"},
        {"record 10\nacs a file /nonexistent\n", "cannot read"},
        {"record 10\nkey\nsegment 1 2 string null=256\n", "null= needs a byte value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileDescription d;
        Estring error;
        EXPECT_FALSE(parse(c.text, d, error));
        EXPECT_NE(std::strstr(error.c_str(), c.expected), nullptr) << error.c_str();
    }
}

TEST(FileDescriptionBuffers, CreateBufferReadsBackAsStat) {
    FileDescription d;
    Estring error;
    ASSERT_TRUE(parse(
        "record 64\nacs x identity\nkey 2 dup\nsegment 1 4 integer\nsegment 9 8 string acs=x\n"
        "key 5\nsegment 20 2 unsigned\n",
        d, error));
    std::vector<uint8_t> buffer = buildCreateBuffer(d);
    // The size is a 16-byte header, plus 16 bytes for each of the three segments, plus 265 for the
    // one acs.
    ASSERT_EQ(buffer.size(), 16u + 3 * 16 + 265);
    EXPECT_EQ(readU16(buffer.data() + 10) & 0x400, 0x400);  // key numbers 2 and 5 are honoured
    // Each segment entry carries its key number at offset 14. Key 5's only segment is the third
    // entry, at 16 + 32.
    EXPECT_EQ(buffer[16 + 14], 2);
    EXPECT_EQ(buffer[16 + 32 + 14], 5);
    // A Stat buffer has the same layout apart from the header fields.
    buffer[4] = 2;
    FileDescription back;
    StatFigures figures;
    ASSERT_TRUE(parseStatBuffer(buffer.data(), buffer.size(), back, figures, error))
        << error.c_str();
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[0].keyNumber, 2);
    EXPECT_EQ(back.keys[0].segments.size(), 2u);
    EXPECT_EQ(back.keys[1].keyNumber, 5);
    EXPECT_EQ(back.collatingSequences.size(), 1u);
    // A buffer cut to 36 bytes cannot hold the announced segments and is refused.
    EXPECT_FALSE(parseStatBuffer(buffer.data(), 16 + 20, back, figures, error));
}

// ---- key encoding (check recomputes index entries with it) -------------------

std::vector<uint8_t> hex(const char* text) {
    std::vector<uint8_t> out;
    // Reads pairs of hex digits and skips spaces, so "01 2F" gives the bytes 0x01 and 0x2F.
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Each row gives a segment type, flags, the raw bytes and the expected encoded key. Type 1 turns
// little-endian 01 00 into big-endian with the top bit flipped, 80 01; flag 0x40 inverts every
// byte, giving 7F FE. Type 14 reverses the bytes, and type 11 zeroes what follows the first NUL.
TEST(KeyEncoding, WorkedExamplesOfTheRecordManager) {
    struct Case {
        int type;
        int flags;
        const char* raw;
        const char* encoded;
    } cases[] = {
        {1, 0, "01 00", "80 01"},
        {1, 0, "FF FF", "7F FF"},
        {1, 0x40, "01 00", "7F FE"},
        {2, 0, "00 00 80 3F", "BF 80 00 00"},
        {2, 0, "00 00 80 BF", "40 7F FF FF"},
        {2, 0, "00 00 00 80", "80 00 00 00"},
        {3, 0, "1F 0C CF 07", "07 CF 0C 1F"},
        {5, 0, "01 2F", "02 01 20"},
        {5, 0, "01 2D", "01 FE D0"},
        {5, 0, "00 5D", "01 FF A0"},
        {5, 0, "00 0D", "02 00 00"},
        {9, 0, "00 00 00 81", "03 81 00 00 00"},
        {9, 0, "00 00 80 81", "01 7E FF FF FF"},
        {9, 0, "12 34 56 00", "02 00 00 00 00"},
        {11, 0, "41 42 00 78", "41 42 00 00"},
        {11, 0, "41 00 11 22", "41 00 00"},
        {10, 0, "02 61 00 7A", "61 00 FF 00 00"},
        {10, 0x400, "02 61 62 7A", "41 42 00 00"},
        {0, 0x400, "61 7A 5B", "41 5A 5B"},
        {8, 0, "31 32 4A", "01 08 07 08"},  // "12J" = -121
        {8, 0, "30 30 7B", "02 00 00 00"},  // "00{" = +0
        {17, 0, "31 32 2D", "01 08 07"},    // "12-"
        {18, 0, "31 70", "01 08 09"},       // "1p" = -10
        {14, 0, "01 02 03", "03 02 01"},
        {20, 0, "01 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " raw " << c.raw);
        std::vector<uint8_t> raw = hex(c.raw);
        EncodedSegment s;
        s.length = static_cast<int>(raw.size());
        s.type = c.type;
        s.flags = c.flags;
        std::vector<uint8_t> out;
        ASSERT_TRUE(encodeSegment(s, raw.data(), raw.size(), out));
        EXPECT_EQ(out, hex(c.encoded));
    }
    // Collating sequence: bytes go through the table; outside the record: refused.
    uint8_t table[256];
    // The table maps byte i to 255 - i.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    EncodedSegment s;
    s.length = 2;
    s.flags = 0x20 | 0x400;
    s.collatingTable = table;
    uint8_t raw[2] = {0x01, 'a'};
    std::vector<uint8_t> out;
    ASSERT_TRUE(encodeSegment(s, raw, 2, out));
    // 'a' maps to 255-'a', not 255-'A', so once a table is given the 0x400 bit no longer
    // upper-cases.
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFE, static_cast<uint8_t>(255 - 'a')}));
    // A two-byte segment starting at 2 does not fit in two raw bytes, so encoding is refused.
    s.position = 2;
    EXPECT_FALSE(encodeSegment(s, raw, 2, out));
}

// ---- unload format ------------------------------------------------------------

std::FILE* memoryStream(const std::string& bytes) {
    // The bytes go into an anonymous temporary file that is rewound for reading.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

struct UnloadCase {
    std::string input;
    size_t records;       // read before the end or the error
    const char* problem;  // nullptr when the file is well formed
};

// Each input gives the number of records read before the end or the error. Where it is malformed,
// it also gives a part of the message, which names the item by its 1-based number.
TEST(UnloadReader, ReadsItemsAndStopsAtTheFirstMalformedOne) {
    const UnloadCase cases[] = {
        {"", 0, nullptr},
        {"3,abc\r\n2,de\r\n", 2, nullptr},
        {"3,abc\r\n\x1a", 1, nullptr},
        {"3,abc\r\n\x1a\x1a\x1a", 1, nullptr},
        {std::string("3,a\0c\r\n", 7), 1, nullptr},
        {"0,\r\n", 1, nullptr},
        {"3,abc\r\n\x1a"
         "3,abc\r\n",
         1, "item 2: data follows the end-of-file mark"},
        {"3,abc\r\n3abc\r\n", 1, "item 2: the record length is not a decimal number"},
        {"3,abc\r\n,abc\r\n", 1, "item 2: the record length is not a decimal number"},
        {"5,abc", 0, "item 1: the file ends inside the record (5 bytes announced, 3 there)"},
        {"3,abcd\r\n", 0, "item 1: the record of 3 bytes is not followed by CR LF"},
        {"3,abc\n", 0, "not followed by CR LF"},
        {"65536,", 0, "larger than 65535"},
        {"1,a\r\n2,bc\r\n-1,x\r\n", 2, "item 3"},
    };
    for (const UnloadCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        std::FILE* in = memoryStream(c.input);
        UnloadReader reader(in);
        std::vector<uint8_t> record;
        Estring error;
        size_t count = 0;
        UnloadReader::Result result;
        while ((result = reader.next(record, error)) == UnloadReader::Result::record) ++count;
        std::fclose(in);
        EXPECT_EQ(count, c.records);
        if (c.problem) {
            EXPECT_EQ(result, UnloadReader::Result::malformed);
            EXPECT_NE(std::strstr(error.c_str(), c.problem), nullptr) << error.c_str();
        } else {
            EXPECT_EQ(result, UnloadReader::Result::end) << error.c_str();
        }
    }
}

// Records are length-prefixed, so an empty record, bytes that look like CR LF and commas, and a
// run of 0x1A bytes all read back unchanged. The empty record is written as "0,\r\n".
TEST(UnloadWriter, WritesWhatTheReaderReadsBack) {
    std::FILE* f = std::tmpfile();
    UnloadWriter writer(f);
    std::vector<std::vector<uint8_t>> records = {
        {}, {'\r', '\n', ','}, std::vector<uint8_t>(1000, 0x1A)};
    for (const auto& r : records) ASSERT_TRUE(writer.write(r.data(), r.size()));
    std::rewind(f);
    char head[8] = {};
    ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
    EXPECT_STREQ(head, "0,\r\n");
    std::rewind(f);
    UnloadReader reader(f);
    std::vector<uint8_t> record;
    Estring error;
    for (const auto& expected : records) {
        ASSERT_EQ(reader.next(record, error), UnloadReader::Result::record) << error.c_str();
        EXPECT_EQ(record, expected);
    }
    // After the last record the reader reports the end, not a malformation.
    EXPECT_EQ(reader.next(record, error), UnloadReader::Result::end);
    std::fclose(f);
}

// ---- dictionary locations -----------------------------------------------------

TEST(DictionaryFiles, LocationsResolveInsideTheDirectoryWithoutRegardToCase) {
    char dirTemplate[] = "/tmp/kvxutil-dict-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    ::mkdir((dir + "/Data").c_str(), 0700);
    for (const char* name : {"/file.ddf", "/Field.DDF", "/Data/Cust.dat", "/ORDERS.DAT"})
        std::ofstream(dir + name) << "x";
    struct Case {
        const char* location;
        const char* expected;  // nullptr: not resolved
    } cases[] = {
        {"DATA\\CUST.DAT", "Data/Cust.dat"},
        {"C:\\DATA\\CUST.DAT", "Data/Cust.dat"},
        {"data/cust.dat", "Data/Cust.dat"},
        {"\\\\server\\share\\orders.dat", "ORDERS.DAT"},
        {"C:\\ELSEWHERE\\ORDERS.DAT", "ORDERS.DAT"},
        {"..\\ORDERS.DAT", nullptr},
        {"MISSING.DAT", nullptr},
        {"Data", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Estring relative;
        bool found = resolveLocation(dir.c_str(), c.location, relative);
        // Only found or not found is compared; the relative name is checked when one is expected.
        EXPECT_EQ(found, c.expected != nullptr);
        if (found && c.expected) {
            EXPECT_STREQ(relative.c_str(), c.expected);
        }
    }
    // Only the two .ddf names are found, whatever their case; the data files are not included.
    std::vector<Estring> ddfs = findDictionaryFiles(dir.c_str());
    ASSERT_EQ(ddfs.size(), 2u);
    EXPECT_STREQ(ddfs[0].c_str(), "file.ddf");
    EXPECT_STREQ(ddfs[1].c_str(), "Field.DDF");
    for (const char* name : {"/file.ddf", "/Field.DDF", "/Data/Cust.dat", "/ORDERS.DAT"})
        ::unlink((dir + name).c_str());
    ::rmdir((dir + "/Data").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace kvx
