// Create-time layouts: manual key numbers, collating sequences reported by Stat,
// key types through the engine, and scans that must see this process's own writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"

namespace kvx::enginetest {
namespace {

// Each test gets a fresh scratch directory, named from "layout" plus the process id.
class EngineLayout : public ::testing::Test {
  protected:
    void SetUp() override { dir = scratchDir("layout"); }
    std::string dir;
};

TEST_F(EngineLayout, ManualKeyNumbersAndCollatingSequencesRoundTripThroughStat) {
    // A table that sorts 'b' before 'a' (swap of the two letters).
    uint8_t table[256];
    // An identity table with two entries swapped, so under key 7 the letter b ranks where a would
    // and the reverse.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    std::swap(table['a'], table['b']);
    // The header is built with no keys. The key count and blocks are added by hand so the blocks
    // can carry the chosen numbers 7 and 3 instead of their indexes.
    std::vector<uint8_t> spec = fileSpec(8, {}, BTR_FILE_HONOUR_KEY_NUMBERS);
    spec[4] = 2;  // two keys, numbered 7 and 3
    // acs 0 selects the first collating sequence appended after the key blocks, which is the only
    // one here.
    auto k7 = segmentBlocks({{1, 4, BTR_KEY_ALT_COLLATING | BTR_KEY_DUPLICATES, 0, 0, 0}}, 7);
    auto k3 = segmentBlocks({{5, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}, 3);
    spec.insert(spec.end(), k7.begin(), k7.end());
    spec.insert(spec.end(), k3.begin(), k3.end());
    auto acs = acsBlock(table);
    spec.insert(spec.end(), acs.begin(), acs.end());
    std::string path = dir + "/acs.btr";
    ASSERT_EQ(create(path, spec), 0);
    PositionBlock pb;
    ASSERT_EQ(open(pb, path), 0);
    int32_t n = 0;
    // Each record holds four letters at 0..3 and a counter n of 1, 2, 3 at 4..7. The counters
    // differ, so the unique integer key 3 accepts every record.
    for (const char* text : {"aaaa", "bbbb", "abab"}) {
        std::string r(8, '\0');
        std::memcpy(r.data(), text, 4);
        ++n;
        std::memcpy(r.data() + 4, &n, 4);
        ASSERT_EQ(insert(pb, r, 7), 0);
    }
    std::vector<std::string> order;
    for (ReadResult r = get(BTR_GET_FIRST, pb, 7); r.status == 0; r = get(BTR_GET_NEXT, pb, 7))
        order.push_back(r.record.substr(0, 4));
    // With b ranked as a: "bbbb" leads on its first byte. "abab" beats "aaaa" on the second byte,
    // because b ranks first.
    EXPECT_EQ(order, (std::vector<std::string>{"bbbb", "abab", "aaaa"}));
    // No key 0 was declared, so it is an invalid key number (6).
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 0).status, 6);

    std::vector<uint8_t> stat(2251, 0);
    unsigned int len = 2251;
    uint8_t key[255];
    ASSERT_EQ(call(BTR_STAT, pb, stat.data(), len, key, 255, -1), 0);
    // A 16-byte header, two 16-byte key blocks and the 265-byte sequence make 313 bytes.
    EXPECT_EQ(len, 16u + 2 * 16u + 265u);
    BtrKeySpec first, second;
    // The blocks come back sorted by key number, so key 3 appears first although it was declared
    // second.
    std::memcpy(&first, stat.data() + 16, 16);
    std::memcpy(&second, stat.data() + 32, 16);
    EXPECT_EQ(first.keyNumber, 3);  // ascending key number
    EXPECT_EQ(second.keyNumber, 7);
    EXPECT_EQ(second.acsNumber, 0);
    // The three inserted texts are all distinct under key 7.
    EXPECT_EQ(second.distinctCount[0], 3);
    // The sequence comes back byte for byte at offset 48, after the header and both blocks.
    EXPECT_EQ(std::vector<uint8_t>(stat.begin() + 48, stat.begin() + 48 + 265), acs);
    // A buffer for the key specifications only: the sequence is left out, no error.
    len = 48;
    ASSERT_EQ(call(BTR_STAT, pb, stat.data(), len, key, 255, -1), 0);
    EXPECT_EQ(len, 48u);
    close(pb);
    // checkInvariants returns an empty string when the file passes every check.
    EXPECT_EQ(checkInvariants(path), "");

    // Wrong signature and a number used twice.
    spec.back() = 0;
    // Alters the signature byte at the start of the appended sequence; Create then rejects the
    // sequence with 48.
    spec[spec.size() - 265] = 0xAD;
    EXPECT_EQ(create(dir + "/bad.btr", spec), 48);
    // Two identical blocks, both numbered 2, so the same key number is declared twice and Create
    // returns 6.
    auto twice = fileSpec(8, {}, BTR_FILE_HONOUR_KEY_NUMBERS);
    twice[4] = 2;
    auto a = segmentBlocks({{1, 4, 0}}, 2);
    twice.insert(twice.end(), a.begin(), a.end());
    twice.insert(twice.end(), a.begin(), a.end());
    EXPECT_EQ(create(dir + "/twice.btr", twice), 6);
}

// Two handles of one process: reader's sequential scans must see writer's inserts and deletes
// between reads, without reopening.
TEST_F(EngineLayout, ScansSeeThisProcesssOwnWritesAtOnce) {
    std::string path = dir + "/scan.btr";
    ASSERT_EQ(create(path, fileSpec(4, {{{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}})), 0);
    PositionBlock reader, writer;
    ASSERT_EQ(open(reader, path), 0);
    ASSERT_EQ(open(writer, path), 0);
    for (int32_t v : {10, 20, 30, 40}) {
        std::string r(reinterpret_cast<char*>(&v), 4);
        ASSERT_EQ(insert(writer, r), 0);
    }
    auto id = [](const ReadResult& r) {
        int32_t v;
        std::memcpy(&v, r.record.data(), 4);
        return v;
    };
    ASSERT_EQ(id(get(BTR_GET_FIRST, reader, 0)), 10);
    ASSERT_EQ(id(get(BTR_GET_NEXT, reader, 0)), 20);
    // Another handle inserts 25 and deletes 30 between two sequential reads.
    int32_t v = 25;
    std::string r(reinterpret_cast<char*>(&v), 4);
    ASSERT_EQ(insert(writer, r), 0);
    // Delete acts on the record the handle last read, so writer first gets the record to be
    // deleted.
    ASSERT_EQ(get(BTR_GET_EQUAL, writer, 0, std::string("\x1e\0\0\0", 4)).status, 0);
    ASSERT_EQ(remove(writer), 0);
    // Reader stood on 20. It now sees 25, inserted after its last read, and skips 30, deleted
    // since then.
    EXPECT_EQ(id(get(BTR_GET_NEXT, reader, 0)), 25);
    EXPECT_EQ(id(get(BTR_GET_NEXT, reader, 0)), 40);
    // Physical order likewise: position 5 (25) appears after 4 (40).
    ASSERT_EQ(id(get(BTR_STEP_FIRST, reader, 0)), 10);
    ASSERT_EQ(id(get(BTR_STEP_NEXT, reader, 0)), 20);
    ASSERT_EQ(get(BTR_GET_EQUAL, writer, 0, std::string("\x28\0\0\0", 4)).status, 0);
    ASSERT_EQ(remove(writer), 0);
    EXPECT_EQ(id(get(BTR_STEP_NEXT, reader, 0)), 25);
    EXPECT_EQ(get(BTR_STEP_NEXT, reader, 0).status, 9);
    close(reader);
    close(writer);
}

TEST_F(EngineLayout, EveryKeyTypeOrdersThroughTheEngine) {
    // One file per type: insert values in scrambled order, walk key 0, compare.
    struct TypeCase {
        int type;
        int length;
        std::vector<std::string> ascending;  // raw values in key order
    };
    auto le = [](int64_t v, int n) {
        std::string s(static_cast<size_t>(n), '\0');
        for (int i = 0; i < n; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    auto f64 = [](double d) { return std::string(reinterpret_cast<char*>(&d), 8); };
    // Each list is in ascending key order. The expected orders show a zstring comparing only up to
    // its NUL, an lstring comparing only the count of bytes its first byte gives, and an all-0xFF
    // timestamp sorting after 1<<40.
    const TypeCase cases[] = {
        {BTR_TYPE_INTEGER, 4, {le(-70000, 4), le(-1, 4), le(0, 4), le(5, 4), le(70000, 4)}},
        {BTR_TYPE_FLOAT, 8, {f64(-1e10), f64(-0.5), f64(0), f64(1e-9), f64(3.5)}},
        {BTR_TYPE_DATE, 4, {le(0x07CF0C1F, 4), le(0x07D00101, 4), le(0x07D00201, 4)}},
        {BTR_TYPE_DECIMAL,
         2,
         {std::string("\x99\x9D", 2), std::string("\x01\x2D", 2), std::string("\x00\x0C", 2),
          std::string("\x01\x2C", 2), std::string("\x99\x9C", 2)}},
        {BTR_TYPE_NUMERIC, 3, {"12R", "00J", "000", "001", "12I"}},
        {BTR_TYPE_ZSTRING,
         4,
         {std::string("\0xyz", 4), std::string("A\0\0\0", 4), std::string("AB\0\0", 4), "ABCD"}},
        {BTR_TYPE_LSTRING,
         4,
         {std::string("\0xyz", 4),
          std::string("\x01"
                      "A\0\0",
                      4),
          std::string("\x02"
                      "A\0q",
                      4),
          std::string("\x02"
                      "AB\0",
                      4)}},
        {BTR_TYPE_UNSIGNED_BINARY, 2, {le(1, 2), le(255, 2), le(256, 2), le(65535, 2)}},
        {BTR_TYPE_TIMESTAMP, 8, {le(1, 8), le(1LL << 40, 8), le(-1, 8)}},
    };
    // Each type is tested twice, ascending and descending, each time in its own file.
    for (const TypeCase& tc : cases) {
        for (int descending = 0; descending < 2; ++descending) {
            std::string path =
                dir + "/t" + std::to_string(tc.type) + "_" + std::to_string(descending) + ".btr";
            int flags = BTR_KEY_EXTENDED_TYPE | (descending ? BTR_KEY_DESCENDING : 0);
            // The record is exactly as long as the key, and the single segment covers all of it
            // from position 1.
            ASSERT_EQ(create(path, fileSpec(tc.length, {{{1, static_cast<uint16_t>(tc.length),
                                                          static_cast<uint16_t>(flags),
                                                          static_cast<uint8_t>(tc.type)}}})),
                      0);
            PositionBlock pb;
            ASSERT_EQ(open(pb, path), 0);
            // Reverse, then rotate by one: [a,b,c,d,e] becomes [e,d,c,b,a] and then [d,c,b,a,e].
            // The insertion order then matches neither sorted order.
            std::vector<std::string> scrambled = tc.ascending;
            std::reverse(scrambled.begin(), scrambled.end());
            std::rotate(scrambled.begin(), scrambled.begin() + 1, scrambled.end());
            // r is a copy because insert takes a non-const reference.
            for (std::string r : scrambled) ASSERT_EQ(insert(pb, r), 0) << "type " << tc.type;
            std::vector<std::string> walked;
            for (ReadResult r = get(BTR_GET_FIRST, pb, 0); r.status == 0;
                 r = get(BTR_GET_NEXT, pb, 0))
                walked.push_back(r.record);
            std::vector<std::string> expected = tc.ascending;
            // A descending key must return the same values in exactly the reverse order.
            if (descending) std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(walked, expected) << "type " << tc.type << (descending ? " descending" : "");
            close(pb);
        }
    }
}

}  // namespace
}  // namespace kvx::enginetest
