// The legacy reader on the fixtures: counts, versions, keys, record bytes against
// the oracle database, refusals of files it must not convert, and damaged copies.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/tools/FixtureFiles.h"
#include "tests/tools/LegacyFileBuilder.h"
#include "tools/kvxutil/LegacyReader.h"

namespace kvx {
namespace {

using test::fixturePath;
using test::readWholeFile;

// Holds the properties one fixture is expected to yield once read; each field is compared with the
// matching part of the LegacyFile that the reader fills.
struct FixtureCase {
    const char* name;
    const char* version;
    size_t records;
    size_t keys;
    int recordLength;
    bool variable;
    size_t collatingSequences;
};

// Version strings are compared exactly, and the last column is the number of collating sequences
// the description must list. A zero record count, as for MULTIACS.DAT, still has to come out as an
// empty record list.
const FixtureCase kFixtures[] = {
    {"MBBSEMU.DAT", "pre-6.0", 4, 4, 74, false, 0},
    {"VARIABLE.DAT", "pre-6.0", 1024, 2, 8, true, 0},
    {"MBMGEPLT.DAT", "pre-6.0", 22, 3, 493, false, 0},
    {"GALTELA.DAT", "6.0", 73, 3, 950, false, 1},
    {"WGSMENU2.DAT", "6.0", 46, 1, 448, true, 1},
    {"MULTIACS.DAT", "6.1", 0, 3, 128, true, 2},
};

// Reads the whole fixture into memory and hands the bytes to readLegacyFile, passing on its
// success flag; on failure, reason carries the message the callers print.
bool readFixture(const char* name, LegacyFile& file, Estring& reason) {
    std::vector<uint8_t> bytes = readWholeFile(fixturePath(name));
    return readLegacyFile(bytes.data(), bytes.size(), file, reason);
}

// Both the declared count and the number of records actually returned must match the table, so a
// reader that drops or invents records fails even when the header count is right.
TEST(LegacyReader, EachFixtureGivesItsDeclaredRecordsAndKeys) {
    KVX_REQUIRE_FIXTURES();
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        LegacyFile file;
        Estring reason;
        ASSERT_TRUE(readFixture(c.name, file, reason)) << reason.c_str();
        EXPECT_STREQ(file.version.c_str(), c.version);
        EXPECT_EQ(file.declaredRecords, c.records);
        EXPECT_EQ(file.records.size(), c.records);
        EXPECT_EQ(file.description.keys.size(), c.keys);
        EXPECT_EQ(file.description.recordLength, c.recordLength);
        EXPECT_EQ(file.description.variableLength(), c.variable);
        EXPECT_EQ(file.description.collatingSequences.size(), c.collatingSequences);
        // Keys must come out numbered 0, 1, 2 … in their list order.
        for (size_t k = 0; k < file.description.keys.size(); ++k)
            EXPECT_EQ(file.description.keys[k].keyNumber, static_cast<int>(k));
        for (const std::vector<uint8_t>& record : file.records) {
            // A variable-length record is the fixed part of recordLength bytes plus an optional
            // tail, so it may be longer but never shorter; fixed-length records must be exactly
            // recordLength.
            if (c.variable) {
                EXPECT_GE(record.size(), static_cast<size_t>(c.recordLength));
            } else {
                EXPECT_EQ(record.size(), static_cast<size_t>(c.recordLength));
            }
        }
    }
}

// Row i of data_t, taken in id order, must equal record i byte for byte, and the row and record
// counts must agree.
TEST(LegacyReader, RecordBytesEqualTheOracleConversion) {
    KVX_REQUIRE_FIXTURES();
    LegacyFile file;
    Estring reason;
    ASSERT_TRUE(readFixture("MBBSEMU.DAT", file, reason)) << reason.c_str();

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(fixturePath("MBBSEMU.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT data FROM data_t ORDER BY id", -1, &stmt, nullptr),
              SQLITE_OK);
    size_t i = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Asserting before indexing stops the loop at the first extra oracle row instead of
        // reading past file.records.
        ASSERT_LT(i, file.records.size());
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 0));
        std::vector<uint8_t> expected(blob, blob + sqlite3_column_bytes(stmt, 0));
        EXPECT_EQ(file.records[i], expected) << "record " << i;
        ++i;
    }
    // Catches the opposite case: the reader returning more records than the oracle holds.
    EXPECT_EQ(i, file.records.size());
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(LegacyReader, KeysOfTheOracleFileMatch) {
    KVX_REQUIRE_FIXTURES();
    LegacyFile file;
    Estring reason;
    ASSERT_TRUE(readFixture("MBBSEMU.DAT", file, reason)) << reason.c_str();
    // number, attributes, type, 0-based offset, length as the oracle lists them.
    struct {
        int flags, type, offset, length;
    } expected[] = {{257, 11, 2, 32}, {258, 1, 34, 4}, {259, 11, 38, 32}, {256, 15, 70, 4}};
    ASSERT_EQ(file.description.keys.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(file.description.keys[k].segments.size(), 1u);
        const SegmentDescription& s = file.description.keys[k].segments[0];
        EXPECT_EQ(s.flags, expected[k].flags);
        EXPECT_EQ(s.type, expected[k].type);
        EXPECT_EQ(s.position, expected[k].offset + 1);
        EXPECT_EQ(s.length, expected[k].length);
    }
}

// Each record starts with 0xDEADBEEF in its first four bytes. From byte 8 on, byte i holds i - 8
// truncated to 8 bits, so record 2's 10 bytes end in a tail of 0 and 1.
TEST(LegacyReader, VariablePartsFollowTheirGeneratedPattern) {
    KVX_REQUIRE_FIXTURES();
    LegacyFile file;
    Estring reason;
    ASSERT_TRUE(readFixture("VARIABLE.DAT", file, reason)) << reason.c_str();
    // Record n: DEADBEEF, then n twice as 16-bit keys, then the bytes 0 .. (n mod 256) - 1... as
    // generated.
    size_t withVariablePart = 0;
    for (size_t n = 0; n < file.records.size(); ++n) {
        const std::vector<uint8_t>& r = file.records[n];
        ASSERT_GE(r.size(), 8u);
        EXPECT_EQ(readU32(r.data()), 0xDEADBEEFu) << n;
        for (size_t i = 8; i < r.size(); ++i) ASSERT_EQ(r[i], static_cast<uint8_t>(i - 8)) << n;
        if (r.size() > 8) ++withVariablePart;
    }
    EXPECT_GT(withVariablePart, 1000u);
    EXPECT_EQ(file.records[2].size(), 10u);
}

// Each collating sequence entry starts with the byte 0xAC and has its name from byte 1 on.
// acsNumber indexes this list in file order: key 0 uses the first sequence and key 2 the second.
TEST(LegacyReader, CollatingSequencesAreNumberedInFileOrder) {
    KVX_REQUIRE_FIXTURES();
    LegacyFile file;
    Estring reason;
    ASSERT_TRUE(readFixture("MULTIACS.DAT", file, reason)) << reason.c_str();
    const FileDescription& d = file.description;
    ASSERT_EQ(d.collatingSequences.size(), 2u);
    EXPECT_EQ(d.collatingSequences[0][0], 0xAC);
    EXPECT_EQ(std::memcmp(d.collatingSequences[0].data() + 1, "ALLCAPS", 7), 0);
    EXPECT_EQ(std::memcmp(d.collatingSequences[1].data() + 1, "LOWER", 5), 0);
    EXPECT_EQ(d.keys[0].segments[0].acsNumber, 0);
    EXPECT_EQ(d.keys[2].segments[0].acsNumber, 1);
    // Key 1 has two segments: integer then float, positions without the slot prefix.
    ASSERT_EQ(d.keys[1].segments.size(), 2u);
    EXPECT_EQ(d.keys[1].segments[0].position, 21);
    EXPECT_EQ(d.keys[1].segments[1].type, 2);
}

// Record i is filled with the letter 'a' + i % 26, and its first byte is i + 1, so records differ
// even when their letters repeat. For example, i = 27 gives first byte 28 followed by 'b's.
std::vector<std::vector<uint8_t>> numberedRecords(size_t count, size_t length) {
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> r(length, static_cast<uint8_t>('a' + i % 26));
        r[0] = static_cast<uint8_t>(i + 1);
        records.push_back(r);
    }
    return records;
}

// With the builder's 512-byte pages, a page holds (512 - 6) / length slots. That is 10 slots for
// length 50, so 7 records plus 3 deleted slots fill one page. For length 100 it is 5 slots, so 12
// records need three pages, with 2 slots used on the last.
TEST(LegacyReader, DeletedSlotsAreSkippedAndPagesReadInOrder) {
    struct Case {
        size_t records;
        std::set<size_t> deleted;
        size_t recordLength;
    } cases[] = {
        {7, {0, 3, 8}, 50},    // one page, deleted slots first, inside and last
        {12, {}, 100},         // three pages, the last one partly used
        {12, {4, 5, 6}, 100},  // a whole page's worth of deletions across pages
        {0, {}, 100},          // no records at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.records << " records, " << c.deleted.size() << " deleted");
        std::vector<std::vector<uint8_t>> records = numberedRecords(c.records, c.recordLength);
        // A single one-byte key at offset 0; setting 0x100 makes the type value 14 count.
        std::vector<uint8_t> image = test::buildPre6File(static_cast<int>(c.recordLength),
                                                         {{0, 1, 0x100, 14}}, records, c.deleted);
        LegacyFile file;
        Estring reason;
        ASSERT_TRUE(readLegacyFile(image.data(), image.size(), file, reason)) << reason.c_str();
        // Equality with the input list proves that deleted slots were skipped and that slot order
        // was kept across pages.
        EXPECT_EQ(file.records, records);
    }
}

// A real record that is zero after its first 4 bytes (an index.ddf entry of
// index 0, segment 0, say) looks like a never-used slot; when it ends a page it
// must still be read, while the truly unused slots behind it are not.
TEST(LegacyReader, RecordsThatLookUnusedAtAPageEndAreKept) {
    // Length 100 gives 5 slots per page. Seven records therefore put record 4 in the last slot of
    // page 1 with two more on page 2, and ten records put records 3 and 4 at the end of a full
    // first page.
    struct Case {
        const char* what;
        size_t records;
        std::set<size_t> zeroLooking;  // record numbers holding 5 0 10 0 and zeros
    } cases[] = {
        {"the only record", 1, {0}},
        {"the last record, unused slots behind it", 3, {2}},
        {"the end of a full page, more pages follow", 7, {4}},
        {"two at the end of a full page", 10, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> records = numberedRecords(c.records, 100);
        // Bytes 0 and 2 hold 5 and 10 and everything else is zero, so read as 16-bit little-endian
        // values the record begins 5, 10, 0, 0, the same layout as an index.ddf entry with file id
        // 5 and field id 10.
        for (size_t i : c.zeroLooking) {
            std::fill(records[i].begin(), records[i].end(), 0);
            records[i][0] = 5;
            records[i][2] = 10;
        }
        std::vector<uint8_t> image = test::buildPre6File(100, {{0, 1, 0x100, 14}}, records);
        LegacyFile file;
        Estring reason;
        ASSERT_TRUE(readLegacyFile(image.data(), image.size(), file, reason)) << reason.c_str();
        EXPECT_EQ(file.records, records);
    }
}

// ---- refusals ---------------------------------------------------------------

void putU16(std::vector<uint8_t>& b, size_t at, int v) {
    // Writes the 16-bit value at the given offset with the reader's own writeU16, so patched
    // fields use the byte order the reader expects.
    writeU16(b.data() + at, v);
}

// damage patches a fresh copy of the fixture in place, and expectedReason only has to occur
// somewhere in the returned message.
struct RefusalCase {
    const char* fixture;
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    const char* expectedReason;
};

// Offset of the current control record of a 6.x image.
size_t currentFcr(const std::vector<uint8_t>& b) {
    size_t ps = readU16(b.data() + 8);
    // 6.x images keep one control record on page 0 and one at the page-size offset read from byte
    // 8. The copy whose 32-bit value at +4 is larger counts as current; a tie picks page 0.
    return readU32(b.data() + ps + 4) > readU32(b.data() + 4) ? ps : 0;
}

// The 6.x cases patch the current control record, since a change to the older copy might never be
// read. The two SQLite cases differ in length: 8 bytes give only part of the header, while 16
// bytes copy the full text with its terminating zero.
const RefusalCase kRefusals[] = {
    {"MBBSEMU.DAT", "compressed", [](std::vector<uint8_t>& b) { putU16(b, 0x106, 0x08); },
     "compression"},
    {"MBBSEMU.DAT", "variable-tail", [](std::vector<uint8_t>& b) { putU16(b, 0x106, 0x0801); },
     "variable-tail"},
    {"VARIABLE.DAT", "blank truncation", [](std::vector<uint8_t>& b) { b[0x38] = 0xFD; },
     "blank truncation"},
    {"MBBSEMU.DAT", "inconsistent", [](std::vector<uint8_t>& b) { putU16(b, 0x22, 0xFFFF); },
     "inconsistent"},
    {"MBBSEMU.DAT", "count too high", [](std::vector<uint8_t>& b) { putU16(b, 0x1C, 5); },
     "counts 5 records"},
    {"GALTELA.DAT", "count too low",
     [](std::vector<uint8_t>& b) { putU16(b, currentFcr(b) + 0x1C, 70); }, "more records"},
    {"GALTELA.DAT", "later format",
     [](std::vector<uint8_t>& b) { putU16(b, currentFcr(b) + 0x4A, 0x0700); },
     "format version 7.0"},
    {"GALTELA.DAT", "data page renumbered",
     [](std::vector<uint8_t>& b) { b[12 * 4096 + 2] ^= 0x5A; }, "damaged or encrypted"},
    {"MBBSEMU.DAT", "data page renumbered", [](std::vector<uint8_t>& b) { b[5 * 512 + 3] ^= 0x5A; },
     "damaged or encrypted"},
    {"MBBSEMU.DAT", "key outside record",
     [](std::vector<uint8_t>& b) { putU16(b, 0x110 + 0x14, 70); }, "outside the record"},
    {"MBBSEMU.DAT", "deleted chain loops",
     [](std::vector<uint8_t>& b) {
         // Head at the first slot of page 5, which points at itself.
         uint8_t self[4] = {0x00, 0x00, 0x06, 0x0A};
         // In putSwapped32 order these bytes hold 0x0A06, which is 5 * 512 + 6: the head and that
         // slot's own link both point to the slot itself.
         std::memcpy(b.data() + 0x10, self, 4);
         std::memcpy(b.data() + 0xA06, self, 4);
     },
     "loops"},
    {"MBBSEMU.DAT", "truncated", [](std::vector<uint8_t>& b) { b.resize(4 * 512); }, "truncated"},
    {"GALTELA.DAT", "truncated", [](std::vector<uint8_t>& b) { b.resize(20 * 4096); }, "truncated"},
    {"MBBSEMU.DAT", "not a data file",
     [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "SQLite f", 8); },
     "not a Btrieve data file"},
    {"MBBSEMU.DAT", "an SQLite file",
     [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "SQLite format 3", 16); },
     "need no import"},
};

// Every damaged copy must be refused, and the reason must name the expected cause.
TEST(LegacyReader, RefusesFilesItCannotReadSafely) {
    KVX_REQUIRE_FIXTURES();
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.what);
        std::vector<uint8_t> bytes = readWholeFile(fixturePath(c.fixture));
        c.damage(bytes);
        LegacyFile file;
        Estring reason;
        EXPECT_FALSE(readLegacyFile(bytes.data(), bytes.size(), file, reason));
        EXPECT_NE(std::strstr(reason.c_str(), c.expectedReason), nullptr) << reason.c_str();
    }
}

// Every truncation and many random byte changes of every fixture: a result or a
// refusal with a reason, never a crash or a read outside the image (the
// sanitizer build checks the latter).
TEST(LegacyReader, DamagedCopiesNeverCrash) {
    KVX_REQUIRE_FIXTURES();
    // The fixed seed makes the same byte changes happen on every run, so a failure can be
    // reproduced.
    std::mt19937 random(20261212);
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> original = readWholeFile(fixturePath(c.name));
        LegacyFile whole;
        Estring reason;
        ASSERT_TRUE(readLegacyFile(original.data(), original.size(), whole, reason));
        // A cut is refused unless it only dropped pages nothing refers to; then
        // every record must still be there.
        for (size_t cut = 0; cut < original.size(); cut += original.size() / 37 + 1) {
            // The step is size / 37 + 1, so each fixture gets about 38 prefixes, starting with the
            // empty one at cut 0.
            std::vector<uint8_t> bytes(original.begin(), original.begin() + static_cast<long>(cut));
            LegacyFile file;
            // Clearing reason first stops a message left over from the previous call from passing
            // the non-empty check.
            reason = "";
            if (readLegacyFile(bytes.data(), bytes.size(), file, reason)) {
                EXPECT_EQ(file.records, whole.records) << "cut at " << cut;
            } else {
                EXPECT_FALSE(reason.isEmpty());
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = original;
            // Each round changes one to eight random bytes; a position may be hit twice.
            int changes = 1 + static_cast<int>(random() % 8);
            // Half the rounds aim at the control record, where damage reaches furthest.
            size_t range =
                (round % 2 == 0) ? std::min<size_t>(bytes.size(), 2 * 4096) : bytes.size();
            for (int i = 0; i < changes; ++i)
                bytes[random() % range] = static_cast<uint8_t>(random());
            LegacyFile file;
            reason = "";
            if (readLegacyFile(bytes.data(), bytes.size(), file, reason)) {
                // An accepted copy must at least agree with itself: it returns exactly the number
                // of records its header declares.
                EXPECT_EQ(file.records.size(), file.declaredRecords);
            } else {
                EXPECT_FALSE(reason.isEmpty());
            }
        }
    }
}

}  // namespace
}  // namespace kvx
