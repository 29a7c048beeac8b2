// Operations through the C entry: Create/Open/Close/Stat, Insert/Update/Delete,
// the Get, Step and Direct operations with their statuses and currency rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"

namespace kvx::enginetest {
namespace {

// Records of 32 bytes: id (int32, key 0, unique), name (20 bytes, key 1,
// duplicates, modifiable, case-insensitive), 8 bytes of filler.
constexpr int kRecLen = 32;

// Builds a 32-byte record: id at 0..3 in host byte order, the name cut or space-padded to 20 bytes
// at 4..23, and fill at 24..31.
std::string makeRecord(int32_t id, const std::string& name, char fill = '.') {
    std::string r(kRecLen, fill);
    std::memcpy(r.data(), &id, 4);
    std::string n = name;
    n.resize(20, ' ');
    std::memcpy(r.data() + 4, n.data(), 20);
    return r;
}

int32_t idOf(const std::string& record) {
    int32_t id = 0;
    std::memcpy(&id, record.data(), 4);
    return id;
}

// Pads to the 20-byte length of key 1, the form Get needs for a key value.
std::string nameKey(const std::string& name) {
    std::string n = name;
    n.resize(20, ' ');
    return n;
}

std::string idKey(int32_t id) {
    return std::string(reinterpret_cast<char*>(&id), 4);
}

// Key 0 is a unique integer at position 1, the id. Key 1 is the 20-byte name at position 5:
// duplicates allowed, modifiable and case-insensitive.
class EngineOps : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratchDir("ops");
        path = dir + "/people.btr";
        std::vector<Key> keys = {
            {{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}},
            {{5, 20, BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE | BTR_KEY_CASE_INSENSITIVE, 0}},
        };
        ASSERT_EQ(create(path, fileSpec(kRecLen, keys)), 0);
        ASSERT_EQ(open(pb, path), 0);
    }
    void TearDown() override { close(pb); }

    void insertAll(const std::vector<std::pair<int, std::string>>& rows) {
        for (const auto& [id, name] : rows) {
            std::string r = makeRecord(id, name);
            ASSERT_EQ(insert(pb, r, 0), 0) << id;
        }
    }

    // Reads the whole index with First or Last and then Next or Previous. The walk must end on 9
    // (end of file); any other status fails the test.
    std::vector<int> walk(int keyNumber, bool forward = true) {
        std::vector<int> ids;
        ReadResult r = get(forward ? BTR_GET_FIRST : BTR_GET_LAST, pb, keyNumber);
        while (r.status == 0) {
            ids.push_back(idOf(r.record));
            r = get(forward ? BTR_GET_NEXT : BTR_GET_PREVIOUS, pb, keyNumber);
        }
        EXPECT_EQ(r.status, 9);
        return ids;
    }

    std::string dir, path;
    PositionBlock pb;
};

TEST_F(EngineOps, StatReportsTheCreatedLayout) {
    insertAll({{1, "a"}, {2, "b"}, {3, "b"}});
    std::vector<uint8_t> buf(2251, 0xEE);
    unsigned int len = 2251;
    uint8_t key[255];
    ASSERT_EQ(call(BTR_STAT, pb, buf.data(), len, key, 255, -1), 0);
    // No collating sequence was declared, so Stat returns only the header and two key blocks, 48
    // bytes.
    EXPECT_EQ(len, 16u + 2 * 16u);
    BtrStatHeader h;
    std::memcpy(&h, buf.data(), 16);
    EXPECT_EQ(h.recordLength, kRecLen);
    EXPECT_EQ(h.pageSize, 4096);
    EXPECT_EQ(h.indexCount, 2);
    EXPECT_EQ(h.versionByte, 0x60);
    EXPECT_EQ(h.recordCount[0], 3);
    BtrKeySpec k1;
    std::memcpy(&k1, buf.data() + 32, 16);
    EXPECT_EQ(k1.position, 5);
    EXPECT_EQ(k1.keyNumber, 1);
    // The three inserts carry two distinct names.
    EXPECT_EQ(k1.distinctCount[0], 2);  // "a" and "b"
    EXPECT_EQ(key[0], 0);

    // 40 bytes hold the header and one block but not the second, so Stat returns 22 and len stays
    // at 40.
    unsigned int shortLen = 40;  // header plus one segment only
    EXPECT_EQ(call(BTR_STAT, pb, buf.data(), shortLen, key, 255, -1), 22);
    EXPECT_EQ(shortLen, 40u);
    // Key number 3 does not exist (6).
    EXPECT_EQ(call(BTR_STAT, pb, buf.data(), len, key, 255, 3), 6);
}

TEST_F(EngineOps, GetOperationsFollowIndexOrder) {
    // Key 0 is signed, so -5 sorts first. Under key 1, Bob, bob and BOB compare equal and keep
    // insertion order: -5, 20, 40.
    insertAll({{30, "carol"}, {10, "alice"}, {-5, "Bob"}, {20, "bob"}, {40, "BOB"}});
    EXPECT_EQ(walk(0), (std::vector<int>{-5, 10, 20, 30, 40}));
    EXPECT_EQ(walk(0, false), (std::vector<int>{40, 30, 20, 10, -5}));
    // Case-insensitive duplicates in chronological order.
    EXPECT_EQ(walk(1), (std::vector<int>{10, -5, 20, 40, 30}));
    EXPECT_EQ(walk(1, false), (std::vector<int>{30, 40, 20, -5, 10}));

    struct Case {
        int op;
        int keyNumber;
        std::string key;
        int status;
        int id;
    };
    // Greater on "bob" skips all three duplicates to carol (30). Greater-or-equal on a
    // space-padded "b" finds the first bob (-5). Less than "c" finds the last bob (40). Key
    // numbers 2 and -1 are invalid for Get Equal.
    const Case cases[] = {
        {BTR_GET_EQUAL, 0, idKey(20), 0, 20},
        {BTR_GET_EQUAL, 0, idKey(21), 4, 0},
        {BTR_GET_EQUAL, 1, nameKey("BOB"), 0, -5},  // oldest duplicate
        {BTR_GET_GREATER, 0, idKey(20), 0, 30},
        {BTR_GET_GREATER, 0, idKey(40), 9, 0},
        {BTR_GET_GREATER, 1, nameKey("bob"), 0, 30},  // skips all duplicates
        {BTR_GET_GREATER_OR_EQUAL, 0, idKey(21), 0, 30},
        {BTR_GET_GREATER_OR_EQUAL, 1, nameKey("b"), 0, -5},
        {BTR_GET_LESS, 0, idKey(-5), 9, 0},
        {BTR_GET_LESS, 0, idKey(11), 0, 10},
        {BTR_GET_LESS, 1, nameKey("c"), 0, 40},  // newest duplicate
        {BTR_GET_LESS_OR_EQUAL, 1, nameKey("bob"), 0, 40},
        {BTR_GET_LESS_OR_EQUAL, 0, idKey(-6), 9, 0},
        {BTR_GET_EQUAL, 2, idKey(1), 6, 0},
        {BTR_GET_EQUAL, -1, idKey(1), 6, 0},
    };
    for (const Case& c : cases) {
        ReadResult r = get(c.op, pb, c.keyNumber, c.key);
        EXPECT_EQ(r.status, c.status) << "op " << c.op << " key " << c.keyNumber;
        if (c.status == 0) {
            EXPECT_EQ(idOf(r.record), c.id) << "op " << c.op;
            // len comes back as the record length, not the 4096-byte buffer size.
            EXPECT_EQ(r.record.size(), static_cast<size_t>(kRecLen));
        }
    }
}

// Ids 0..11 are inserted in order with names cycling ann, ben, cy. Key 1 therefore groups by name
// and keeps id order inside each group.
TEST_F(EngineOps, NextAndPreviousFromAnyEntryAmongDuplicates) {
    // Three names of four duplicates each, inserted interleaved.
    const char* names[] = {"ann", "ben", "cy"};
    for (int i = 0; i < 12; ++i) {
        std::string r = makeRecord(i, names[i % 3]);
        ASSERT_EQ(insert(pb, r, 0), 0);
    }
    const std::vector<int> order = walk(1);
    ASSERT_EQ(order, (std::vector<int>{0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}));
    for (size_t start = 0; start < order.size(); ++start) {
        // Get Direct sets the logical currency on the entry, so the reads after
        // it begin at an arbitrary duplicate.
        for (bool forward : {true, false}) {
            // Positions start at 1 in insertion order, and ids were inserted from 0, so an id's
            // position is id + 1.
            uint32_t pos = static_cast<uint32_t>(order[start]) + 1;
            ASSERT_EQ(getDirect(pb, pos, 1).status, 0);
            std::vector<int> seen;
            ReadResult r;
            while ((r = get(forward ? BTR_GET_NEXT : BTR_GET_PREVIOUS, pb, 1)).status == 0)
                seen.push_back(idOf(r.record));
            EXPECT_EQ(r.status, 9);
            // From start 5 (id 4), forward gives 7, 10, 2, 5, 8, 11. Backward gives the entries
            // before it in reverse: 1, 9, 6, 3, 0.
            std::vector<int> expected =
                forward
                    ? std::vector<int>(order.begin() + static_cast<long>(start) + 1, order.end())
                    : std::vector<int>(order.rend() - static_cast<long>(start), order.rend());
            EXPECT_EQ(seen, expected) << "from " << start << (forward ? " forward" : " backward");
        }
    }
    // Turning back and forth: each read is relative to the previous one.
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 1).status, 0);
    const int turns[] = {BTR_GET_NEXT, BTR_GET_NEXT, BTR_GET_PREVIOUS, BTR_GET_NEXT,
                         BTR_GET_NEXT, BTR_GET_NEXT, BTR_GET_NEXT,     BTR_GET_PREVIOUS};
    size_t at = 0;
    for (int op : turns) {
        // The index moves 1, 2, 1, 2, 3, 4, 5, 4. After each read, position must match the entry
        // reached.
        at = op == BTR_GET_NEXT ? at + 1 : at - 1;
        ReadResult r = get(op, pb, 1);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(idOf(r.record), order[at]);
        EXPECT_EQ(position(pb), static_cast<uint32_t>(order[at]) + 1);
    }
}

TEST_F(EngineOps, KeyValueIsWrittenAndBuffersAreNotOverrun) {
    insertAll({{7, "seven"}});
    ReadResult r = get(BTR_GET_FIRST, pb, 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.keyValue.substr(0, 20), nameKey("seven"));
    // Key 1 is 20 bytes, so the key buffer must keep 0xEE from byte 20 on.
    EXPECT_EQ(static_cast<uint8_t>(r.keyValue[20]), 0xEE);  // nothing written past the key value
    // Data buffer larger than the record: only the record is written.
    std::vector<uint8_t> data(100, 0xEE);
    unsigned int len = 100;
    uint8_t key[4];
    EXPECT_EQ(call(BTR_GET_FIRST, pb, data.data(), len, key, 4, 0), 0);
    // len is cut to the record length, and data[32] keeps its fill.
    EXPECT_EQ(len, static_cast<unsigned>(kRecLen));
    EXPECT_EQ(data[kRecLen], 0xEE);
    // Key buffer too short for key 1 (20 bytes).
    EXPECT_EQ(call(BTR_GET_FIRST, pb, data.data(), len, key, 4, 1), 21);
    // Data buffer shorter than the record: 22, nothing returned.
    unsigned int shortLen = 10;
    std::fill(data.begin(), data.end(), 0xEE);
    // The file has fixed-length records, so a short buffer gets 22 with no partial record: neither
    // len nor data changes.
    EXPECT_EQ(call(BTR_GET_FIRST, pb, data.data(), shortLen, key, 4, 0), 22);
    EXPECT_EQ(shortLen, 10u);
    EXPECT_EQ(data[0], 0xEE);
}

TEST_F(EngineOps, SequentialReadsFollowTheBufferRules) {
    insertAll({{1, "one"}, {2, "two"}, {3, "three"}});
    // A key buffer inside the data buffer: the record first, then the key value
    // over it, as for any Get.
    std::vector<uint8_t> data(64, 0xEE);
    unsigned int len = 64;
    // The key buffer is at data+8. The record is written first, then the 4-byte key-0 value over
    // bytes 8..11. The 20 given as key length only has to be large enough.
    ASSERT_EQ(call(BTR_GET_FIRST, pb, data.data(), len, data.data() + 8, 20, 0), 0);
    for (int id : {2, 3}) {
        std::fill(data.begin(), data.end(), 0xEE);
        len = 64;
        ASSERT_EQ(call(BTR_GET_NEXT, pb, data.data(), len, data.data() + 8, 20, 0), 0);
        EXPECT_EQ(len, static_cast<unsigned>(kRecLen));
        std::string expected = makeRecord(id, id == 2 ? "two" : "three");
        // The expected record repeats the id at offset 8, because the key value overwrote those
        // bytes.
        std::memcpy(expected.data() + 8, &id, 4);
        EXPECT_EQ(std::string(data.begin(), data.begin() + kRecLen), expected) << id;
        EXPECT_EQ(data[kRecLen], 0xEE);
    }
    // Step Next writes the record and its length only.
    ASSERT_EQ(get(BTR_STEP_FIRST, pb, 0).status, 0);
    std::fill(data.begin(), data.end(), 0xEE);
    len = 64;
    uint8_t key[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // key starts as four 0xEE bytes, and Step Next must leave it unchanged.
    ASSERT_EQ(call(BTR_STEP_NEXT, pb, data.data(), len, key, 4, 0), 0);
    EXPECT_EQ(len, static_cast<unsigned>(kRecLen));
    EXPECT_EQ(std::string(data.begin(), data.begin() + kRecLen), makeRecord(2, "two"));
    EXPECT_EQ(data[kRecLen], 0xEE);
    EXPECT_EQ(key[0], 0xEE);
}

TEST_F(EngineOps, NextAndPreviousNeedCurrencyOnTheSameKey) {
    insertAll({{1, "x"}, {2, "y"}});
    // Insert with key 0 stands on the new entry: Get Next finds nothing after it.
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 9);
    PositionBlock fresh;
    ASSERT_EQ(open(fresh, path), 0);
    // A handle with no currency gets 8 from Get Next.
    EXPECT_EQ(get(BTR_GET_NEXT, fresh, 0).status, 8);
    close(fresh);
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    // Currency on key 0 gives no position in key 1 (7).
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 1).status, 7);
    ASSERT_EQ(get(BTR_GET_NEXT, pb, 0).status, 0);
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 9);
    // A failed Get Next leaves the cursor on the last record.
    ReadResult prev = get(BTR_GET_PREVIOUS, pb, 0);
    ASSERT_EQ(prev.status, 0);
    EXPECT_EQ(idOf(prev.record), 1);
    // Steps give no logical currency.
    ASSERT_EQ(get(BTR_STEP_FIRST, pb, 0).status, 0);
    // Step First leaves the handle without logical currency, so Get Next returns 8.
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 8);
}

TEST_F(EngineOps, StepOperationsWalkPhysicalOrder) {
    insertAll({{30, "c"}, {10, "a"}, {20, "b"}});
    std::vector<int> ids;
    for (ReadResult r = get(BTR_STEP_FIRST, pb, 0); r.status == 0; r = get(BTR_STEP_NEXT, pb, 0))
        ids.push_back(idOf(r.record));
    // Steps follow insertion order, not key order.
    EXPECT_EQ(ids, (std::vector<int>{30, 10, 20}));
    ids.clear();
    for (ReadResult r = get(BTR_STEP_LAST, pb, 0); r.status == 0; r = get(BTR_STEP_PREVIOUS, pb, 0))
        ids.push_back(idOf(r.record));
    EXPECT_EQ(ids, (std::vector<int>{20, 10, 30}));
}

TEST_F(EngineOps, DuplicateKeyAndModifiableRules) {
    insertAll({{1, "a"}});
    std::string dup = makeRecord(1, "other");
    // Id 1 already exists in the unique key 0 (5).
    EXPECT_EQ(insert(pb, dup, 0), 5);
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(1)).status, 0);
    std::string changed = makeRecord(2, "a");  // key 0 is not modifiable
    // Changing key 0, which is not modifiable, gives 10.
    EXPECT_EQ(update(pb, changed, 0), 10);
    std::string renamed = makeRecord(1, "b");
    EXPECT_EQ(update(pb, renamed, 0), 0);
    // Key 1 is case-insensitive, so "B" finds the renamed record; "a" is no longer indexed (4).
    ReadResult r = get(BTR_GET_EQUAL, pb, 1, nameKey("B"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(idOf(r.record), 1);
    EXPECT_EQ(get(BTR_GET_EQUAL, pb, 1, nameKey("a")).status, 4);
}

TEST_F(EngineOps, UpdateMovesToEndOfDuplicatesAndKeepsPathCurrency) {
    insertAll({{1, "m"}, {2, "m"}, {3, "z"}});
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 1, nameKey("z")).status, 0);
    std::string r3 = makeRecord(3, "m");
    // Record 3 changes from "z" to "m" and goes after the existing "m" duplicates, so key 1 reads
    // 1, 2, 3.
    ASSERT_EQ(update(pb, r3, 0), 0);
    EXPECT_EQ(walk(1), (std::vector<int>{1, 2, 3}));
    // Re-read by Get Direct on the index, update with key 0, continue with Get Next.
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 1).status, 0);
    uint32_t p1 = position(pb);
    // Get Direct on key 1 gives currency in key 1. The Update below names key 0, yet Get Next on
    // key 1 must still continue from record 1.
    ASSERT_EQ(getDirect(pb, p1, 1).status, 0);
    std::string same = makeRecord(1, "m", '#');
    ASSERT_EQ(update(pb, same, 0), 0);
    ReadResult next = get(BTR_GET_NEXT, pb, 1);
    ASSERT_EQ(next.status, 0);
    EXPECT_EQ(idOf(next.record), 2);
}

TEST_F(EngineOps, DeleteKeepsPlaceForNextAndStep) {
    insertAll({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // Delete every record while walking by key.
    std::vector<int> seen;
    ReadResult r = get(BTR_GET_FIRST, pb, 0);
    while (r.status == 0) {
        seen.push_back(idOf(r.record));
        ASSERT_EQ(remove(pb), 0);
        // After a Delete, Next continues from the deleted entry's place. Each step returns the
        // following id until end of file.
        r = get(BTR_GET_NEXT, pb, 0);
    }
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    // Every record is gone and the handle has no current record (8).
    EXPECT_EQ(remove(pb), 8);
    insertAll({{5, "e"}, {6, "f"}});
    seen.clear();
    r = get(BTR_STEP_FIRST, pb, 0);
    while (r.status == 0) {
        seen.push_back(idOf(r.record));
        ASSERT_EQ(remove(pb), 0);
        r = get(BTR_STEP_NEXT, pb, 0);
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));
    EXPECT_EQ(get(BTR_STEP_FIRST, pb, 0).status, 9);
}

TEST_F(EngineOps, PositionsAreStableAndNeverReused) {
    insertAll({{1, "a"}, {2, "b"}});
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(2)).status, 0);
    uint32_t p2 = position(pb);
    // Ids 1 and 2 were inserted in order, so id 2 sits at position 2.
    EXPECT_EQ(p2, 2u);
    ASSERT_EQ(remove(pb), 0);
    int status = 0;
    position(pb, &status);
    EXPECT_EQ(status, 8);
    insertAll({{3, "c"}});
    // The new record gets position 3. Position 2 of the deleted record is never reused.
    EXPECT_EQ(position(pb), 3u);
    // Deleted position 2 and position 0 both give 43.
    EXPECT_EQ(getDirect(pb, p2, -1).status, 43);
    EXPECT_EQ(getDirect(pb, 0, -1).status, 43);
    ReadResult d = getDirect(pb, 1, -1);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(idOf(d.record), 1);
    // Get Direct sets physical currency: Step Next continues from it.
    ReadResult s = get(BTR_STEP_NEXT, pb, 0);
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(idOf(s.record), 3);
    // Key 5 is invalid (6). An 8-byte buffer is shorter than the 32-byte record (22).
    EXPECT_EQ(getDirect(pb, 1, 5).status, 6);
    EXPECT_EQ(getDirect(pb, 1, -1, 8).status, 22);
}

TEST_F(EngineOps, AConflictingChangeGivesRecordLevelConflict) {
    insertAll({{1, "a"}});
    PositionBlock other;
    ASSERT_EQ(open(other, path), 0);
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(1)).status, 0);
    ASSERT_EQ(get(BTR_GET_EQUAL, other, 0, idKey(1)).status, 0);
    std::string a = makeRecord(1, "first");
    ASSERT_EQ(update(other, a, 0), 0);
    std::string b = makeRecord(1, "second");
    // other changed the record after pb read it. pb's Update and Delete both get 80 until pb reads
    // it again.
    EXPECT_EQ(update(pb, b, 0), 80);  // never a lost update
    EXPECT_EQ(remove(pb), 80);
    ASSERT_EQ(get(BTR_GET_EQUAL, pb, 0, idKey(1)).status, 0);
    EXPECT_EQ(update(pb, b, 0), 0);
    close(other);
}

// 101 records: ids 0..100 at positions 1..101.
TEST_F(EngineOps, FindPercentage) {
    for (int i = 0; i < 101; ++i) {
        std::string r = makeRecord(i, "n");
        ASSERT_EQ(insert(pb, r, 0), 0);
    }
    struct Case {
        int keyNumber;
        int64_t value;  // id for key 0, position for -1
        int status;
        uint32_t percent;
    };
    // Results are in hundredths of a percent. Id 50 of 0..100 gives 50/100*10000 = 5000. Position
    // 51 gives (51-1)/100 = 5000. Id 1000 does not exist (4), position 500 does not exist (43),
    // and -2 is invalid (6).
    const Case cases[] = {
        {0, 0, 0, 0},        {0, 50, 0, 5000},  {0, 100, 0, 10000}, {0, 1000, 4, 0}, {-1, 1, 0, 0},
        {-1, 101, 0, 10000}, {-1, 51, 0, 5000}, {-1, 500, 43, 0},   {-2, 1, 6, 0},
    };
    for (const Case& c : cases) {
        uint8_t data[8] = {};
        std::string pos = le32(c.value);
        std::memcpy(data, pos.data(), 4);
        // Key 0 looks up the id in the key buffer, key -1 the position in the data buffer; both
        // are filled for every case.
        std::string key = idKey(static_cast<int32_t>(c.value));
        unsigned int len = 8;
        int status = call(BTR_FIND_PERCENTAGE, pb, data, len, key.data(), 255, c.keyNumber);
        EXPECT_EQ(status, c.status) << c.keyNumber << " " << c.value;
        if (status == 0) {
            uint32_t v;
            std::memcpy(&v, data, 4);
            EXPECT_EQ(v, c.percent) << c.keyNumber << " " << c.value;
            EXPECT_EQ(len, 4u);
        }
    }
}

TEST_F(EngineOps, FindPercentageEstimatesLargeFiles) {
    unsigned int len = 0;
    // Wraps the 12001 inserts in one transaction.
    ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    const int n = 12001;
    for (int i = 0; i < n; ++i) {
        // Ids are 0, 3, ..., 36000. Id 18000 is index 6000 of 12000 steps, so 5000. Position 6001
        // is also index 6000, so 5000.
        std::string r = makeRecord(i * 3, "n");
        ASSERT_EQ(insert(pb, r, -1), 0);
    }
    ASSERT_EQ(call(BTR_END_TRANSACTION, pb, nullptr, len, nullptr, 0, 0), 0);
    auto percent = [&](int keyNumber, int64_t value) {
        uint8_t data[4];
        std::string pos = le32(value);
        std::memcpy(data, pos.data(), 4);
        std::string key = idKey(static_cast<int32_t>(value));
        unsigned int l = 4;
        EXPECT_EQ(call(BTR_FIND_PERCENTAGE, pb, data, l, key.data(), 255, keyNumber), 0) << value;
        uint32_t v;
        std::memcpy(&v, data, 4);
        return v;
    };
    // Evenly spread keys and no deletions: the estimates are exact.
    EXPECT_EQ(percent(0, 0), 0u);
    EXPECT_EQ(percent(0, 3 * 6000), 5000u);
    EXPECT_EQ(percent(0, 3 * (n - 1)), 10000u);
    EXPECT_EQ(percent(-1, 1), 0u);
    EXPECT_EQ(percent(-1, 6001), 5000u);
    EXPECT_EQ(percent(-1, n), 10000u);
    // Monotonic in key order.
    uint32_t last = 0;
    // Samples every 997th id; the estimate must never go down in key order.
    for (int i = 0; i < n; i += 997) {
        uint32_t p = percent(0, 3 * i);
        EXPECT_GE(p, last);
        last = p;
    }
}

TEST_F(EngineOps, NullKeysAreLeftOutOfTheIndex) {
    std::string p2 = dir + "/nulls.btr";
    // Key 0 is null when all four id bytes are 0. Key 1 is null when either 2-byte segment is all
    // spaces.
    std::vector<Key> keys = {{{1, 4, BTR_KEY_NULL_ALL | BTR_KEY_MODIFIABLE | BTR_KEY_EXTENDED_TYPE,
                               BTR_TYPE_INTEGER, 0}},
                             {{5, 2, BTR_KEY_NULL_ANY | BTR_KEY_MODIFIABLE, 0, ' '},
                              {7, 2, BTR_KEY_NULL_ANY | BTR_KEY_MODIFIABLE, 0, ' '}}};
    ASSERT_EQ(create(p2, fileSpec(8, keys)), 0);
    PositionBlock f;
    ASSERT_EQ(open(f, p2), 0);
    auto rec = [](int32_t id, const char* a, const char* b) {
        std::string r(8, ' ');
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, a, 2);
        std::memcpy(r.data() + 6, b, 2);
        return r;
    };
    // Row 1 is left out of key 0. Row 2 is left out of both keys. Row 3 is left out of key 1. Row
    // 4 is in both.
    std::vector<std::string> rows = {rec(0, "aa", "bb"), rec(0, "  ", "cc"), rec(3, "dd", "  "),
                                     rec(4, "ee", "ff")};
    // Rows 1 and 2 both have id 0, yet the unique key 0 accepts both because null values are not
    // indexed.
    for (auto& r : rows) ASSERT_EQ(insert(f, r, -1), 0);  // two null ids do not collide
    auto count = [&](int key) {
        int n = 0;
        for (ReadResult r = get(BTR_GET_FIRST, f, key); r.status == 0;
             r = get(BTR_GET_NEXT, f, key))
            ++n;
        return n;
    };
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(count(1), 2);
    // Row 2 at position 2 has no key-1 entry (44). Key -1 reads it without any index.
    EXPECT_EQ(getDirect(f, 2, 1).status, 44);
    // Update from null to not null gains an entry.
    ASSERT_EQ(getDirect(f, 2, -1).status, 0);
    std::string fixed = rec(9, "gg", "hh");
    // Row 2 becomes non-null in both keys, so each key count rises from 2 to 3.
    ASSERT_EQ(update(f, fixed, -1), 0);
    EXPECT_EQ(count(0), 3);
    EXPECT_EQ(count(1), 3);
    close(f);
}

TEST_F(EngineOps, AutoIncrementAssignsAndNeverReusesValues) {
    std::string p2 = dir + "/auto.btr";
    std::vector<Key> keys = {{{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_AUTOINCREMENT}}};
    ASSERT_EQ(create(p2, fileSpec(8, keys)), 0);
    PositionBlock f;
    ASSERT_EQ(open(f, p2), 0);
    std::string r(8, 'x');
    std::memset(r.data(), 0, 4);
    // An id of 0 asks for a value. The engine assigns 1 and writes it into r.
    ASSERT_EQ(insert(f, r, 0), 0);
    EXPECT_EQ(idOf(r), 1);  // written back into the caller's buffer
    std::string given(8, 'y');
    int32_t ten = 10;
    std::memcpy(given.data(), &ten, 4);
    ASSERT_EQ(insert(f, given, 0), 0);
    // Deletes id 10, the record the handle now stands on. The next assigned value is still 11,
    // because the highest value used is not lowered.
    ASSERT_EQ(remove(f), 0);
    std::memset(r.data(), 0, 4);
    ASSERT_EQ(insert(f, r, 0), 0);
    EXPECT_EQ(idOf(r), 11);
    std::memcpy(given.data(), &ten, 4);
    ten = 11;
    std::memcpy(given.data(), &ten, 4);
    // 11 was just assigned, so inserting it explicitly is a duplicate (5).
    EXPECT_EQ(insert(f, given, 0), 5);
    close(f);
    // An auto-increment segment in a key with duplicates is refused.
    std::vector<Key> bad = {
        {{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES, BTR_TYPE_AUTOINCREMENT}}};
    // An auto-increment segment in a key that allows duplicates is refused (55).
    EXPECT_EQ(create(dir + "/bad.btr", fileSpec(8, bad)), 55);
}

TEST_F(EngineOps, AnUpdatedAutoIncrementValueRaisesTheMarkLikeAnInsert) {
    // Records: id (auto-increment, modifiable), code (integer, unique, modifiable).
    // Ids 1 and 2 are assigned; then record 1 is updated to id 50, and with
    // clash its code meets record 2's, so the Update fails after the id's key.
    struct Case {
        bool inTransaction;
        bool clash;
        int finish;      // End or Abort of the transaction
        int32_t inside;  // id an Insert of 0 gets inside the transaction
        int32_t after;   // id an Insert of 0 gets afterwards
    };
    // Without a clash, raising id 1 to 50 makes the next assigned id 51. With a clash, the failed
    // Update leaves the mark, so the next is 3. Abort undoes the raise made inside the
    // transaction, so after Abort the next is 3.
    const Case cases[] = {
        {false, false, 0, 0, 51},
        {false, true, 0, 0, 3},
        {true, false, BTR_END_TRANSACTION, 51, 52},
        {true, true, BTR_END_TRANSACTION, 3, 4},
        {true, false, BTR_ABORT_TRANSACTION, 51, 3},
    };
    std::vector<Key> keys = {
        {{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE, BTR_TYPE_AUTOINCREMENT}},
        {{5, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE, BTR_TYPE_INTEGER}},
    };
    auto row = [](int32_t id, int32_t code) {
        std::string r(8, '\0');
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, &code, 4);
        return r;
    };
    int n = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(n);
        std::string p2 = dir + "/auto" + std::to_string(n++) + ".btr";
        ASSERT_EQ(create(p2, fileSpec(8, keys)), 0);
        PositionBlock f;
        ASSERT_EQ(open(f, p2), 0);
        int32_t code = 100;
        // Records 1 and 2 get codes 100 and 200, so code 200 in changed clashes with record 2.
        for (std::string r : {row(0, 100), row(0, 200)}) ASSERT_EQ(insert(f, r, 0), 0);
        unsigned int len = 0;
        if (tc.inTransaction) {
            ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, f, nullptr, len, nullptr, 0, 0), 0);
        }
        ASSERT_EQ(idOf(get(BTR_GET_FIRST, f, 0).record), 1);
        std::string changed = row(50, tc.clash ? 200 : 100);
        EXPECT_EQ(update(f, changed, 0), tc.clash ? 5 : 0);
        // code counts up from 100 to 101 and 102, values no record holds, so key 1 accepts the new
        // rows.
        std::string fresh = row(0, ++code);
        if (tc.inTransaction) {
            ASSERT_EQ(insert(f, fresh, 0), 0);
            EXPECT_EQ(idOf(fresh), tc.inside);
            ASSERT_EQ(call(tc.finish, f, nullptr, len, nullptr, 0, 0), 0);
            fresh = row(0, ++code);
        }
        ASSERT_EQ(insert(f, fresh, 0), 0);
        EXPECT_EQ(idOf(fresh), tc.after);
        close(f);
        EXPECT_EQ(checkInvariants(p2), "");
    }
}

TEST_F(EngineOps, AnInsertRefusedForADuplicateLeavesNothingBehind) {
    // Records: id (unique), code (unique), group (duplicates). Refused Inserts
    // meet an existing id, an existing code, or both; inside a transaction and
    // outside one, the file afterwards holds exactly the accepted records.
    std::vector<Key> keys = {
        {{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}},
        {{5, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}},
        {{9, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES, BTR_TYPE_INTEGER}},
    };
    auto row = [](int32_t id, int32_t code, int32_t group) {
        std::string r(12, '\0');
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, &code, 4);
        std::memcpy(r.data() + 8, &group, 4);
        return r;
    };
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        std::string p2 = dir + (inTransaction ? "/dupt.btr" : "/dup.btr");
        ASSERT_EQ(create(p2, fileSpec(12, keys)), 0);
        PositionBlock f;
        ASSERT_EQ(open(f, p2), 0);
        unsigned int len = 0;
        if (inTransaction) {
            ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, f, nullptr, len, nullptr, 0, 0), 0);
        }
        for (std::string r : {row(1, 10, 7), row(2, 20, 7)}) ASSERT_EQ(insert(f, r, 0), 0);
        // The rows meet an existing id, an existing code, and both.
        for (std::string r : {row(1, 30, 7), row(3, 20, 8), row(2, 10, 8)})
            EXPECT_EQ(insert(f, r, 1), 5);
        std::string accepted = row(3, 30, 8);
        ASSERT_EQ(insert(f, accepted, 2), 0);
        // The accepted row gets position 3, so the refused inserts used no position.
        EXPECT_EQ(position(f), 3u);
        if (inTransaction) {
            ASSERT_EQ(call(BTR_END_TRANSACTION, f, nullptr, len, nullptr, 0, 0), 0);
        }
        for (int keyNumber = 0; keyNumber < 3; ++keyNumber) {
            std::vector<int> ids;
            for (ReadResult r = get(BTR_GET_FIRST, f, keyNumber); r.status == 0;
                 r = get(BTR_GET_NEXT, f, keyNumber))
                ids.push_back(idOf(r.record));
            // Group values 7, 7, 8 keep insertion order within the duplicates, so all three keys
            // read 1, 2, 3.
            EXPECT_EQ(ids, (std::vector<int>{1, 2, 3})) << keyNumber;
        }
        close(f);
        EXPECT_EQ(checkInvariants(p2), "");
    }
}

TEST_F(EngineOps, VariableLengthRecordsAndPartialReads) {
    std::string p2 = dir + "/var.btr";
    // The fixed part is the 4-byte id. Records may grow beyond it.
    ASSERT_EQ(create(p2, fileSpec(4, {{{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}},
                                  BTR_FILE_VARIABLE_LENGTH)),
              0);
    PositionBlock f;
    ASSERT_EQ(open(f, p2), 0);
    std::string r = idKey(1) + std::string(100, 'v');
    ASSERT_EQ(insert(f, r, 0), 0);
    ReadResult whole = get(BTR_GET_FIRST, f, 0, "", 200);
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(whole.record, r);
    ReadResult part = get(BTR_GET_FIRST, f, 0, "", 50);
    // A 50-byte buffer returns the first 50 bytes of the 104-byte record with 22.
    EXPECT_EQ(part.status, 22);
    EXPECT_EQ(part.record, r.substr(0, 50));
    EXPECT_EQ(position(f), 1u);  // the partial read moved the cursor
    // The sequential reads return the same parts.
    std::string r2 = idKey(2) + std::string(100, 'w');
    ASSERT_EQ(insert(f, r2, 0), 0);
    ASSERT_EQ(get(BTR_GET_FIRST, f, 0, "", 200).status, 0);
    part = get(BTR_GET_NEXT, f, 0, "", 50);
    EXPECT_EQ(part.status, 22);
    EXPECT_EQ(part.record, r2.substr(0, 50));
    EXPECT_EQ(position(f), 2u);
    ASSERT_EQ(get(BTR_STEP_FIRST, f, 0, "", 200).status, 0);
    part = get(BTR_STEP_NEXT, f, 0, "", 50);
    EXPECT_EQ(part.status, 22);
    EXPECT_EQ(part.record, r2.substr(0, 50));
    ReadResult after = get(BTR_STEP_PREVIOUS, f, 0, "", 200);
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(after.record, r);
    std::string tooShort = "ab";
    // A 2-byte record is shorter than the 4-byte fixed part (22).
    EXPECT_EQ(insert(f, tooShort, 0), 22);
    close(f);
}

TEST_F(EngineOps, CreateValidatesTheSpecification) {
    struct Case {
        const char* what;
        std::vector<uint8_t> spec;
        int status;
    };
    auto withPage = [](int page) { return fileSpec(10, {{{1, 2, 0}}}, 0, page); };
    // Each case breaks one rule. "truncated" cuts the 32-byte buffer (header plus one block) to 24
    // bytes.
    const Case cases[] = {
        {"record length 0", fileSpec(0, {}), 28},
        {"page size 1000", withPage(1000), 24},
        {"page size 8192", withPage(8192), 0},
        {"segment outside record", fileSpec(10, {{{9, 4, 0}}}), 27},
        {"integer of 3 bytes", fileSpec(10, {{{1, 3, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}}),
         29},
        {"note key", fileSpec(10, {{{1, 3, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_NOTE}}}), 49},
        {"type 21", fileSpec(10, {{{1, 3, BTR_KEY_EXTENDED_TYPE, 21}}}), 49},
        {"mixed key flags", fileSpec(10, {{{1, 2, BTR_KEY_DUPLICATES}, {3, 2, 0}}}), 45},
        {"repeating without dups", fileSpec(10, {{{1, 2, BTR_KEY_REPEATING_DUPLICATES}}}), 45},
        {"null all and any", fileSpec(10, {{{1, 2, BTR_KEY_NULL_ALL | BTR_KEY_NULL_ANY}}}), 45},
        {"missing acs", fileSpec(10, {{{1, 2, BTR_KEY_ALT_COLLATING}}}), 48},
        {"truncated",
         [] {
             auto spec = fileSpec(10, {{{1, 2, 0}}});
             spec.resize(24);
             return spec;
         }(),
         22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(create(dir + "/c.btr", c.spec), c.status) << c.what;
    }
    // Too many keys declared.
    auto many = fileSpec(10, {});
    // 120 keys are declared but no blocks follow (26).
    many[4] = 120;
    EXPECT_EQ(create(dir + "/c.btr", many), 26);
    // Refuse mode on an existing file; missing directory.
    EXPECT_EQ(create(path, fileSpec(10, {}), -1), 59);
    EXPECT_EQ(create(dir + "/no/such/dir.btr", fileSpec(10, {})), 35);
    EXPECT_EQ(create(dir + "/x.btr", fileSpec(10, {}), 3), 6);
}

TEST_F(EngineOps, ReplaceNeedsAllHandlesClosed) {
    insertAll({{1, "a"}});
    // Create over a file that pb still has open gives 85.
    EXPECT_EQ(create(path, fileSpec(kRecLen, {})), 85);
    ASSERT_EQ(close(pb), 0);
    ASSERT_EQ(create(path, fileSpec(kRecLen, {})), 0);
    ASSERT_EQ(open(pb, path), 0);
    EXPECT_EQ(get(BTR_STEP_FIRST, pb, 0).status, 9);
    std::string r = makeRecord(5, "x");
    ASSERT_EQ(insert(pb, r, 0), 0);
    // The replaced file is empty, and its positions start again at 1.
    EXPECT_EQ(position(pb), 1u);  // a new file starts positions again
}

TEST_F(EngineOps, OpenChecksModesNamesAndFiles) {
    PositionBlock other;
    EXPECT_EQ(open(other, dir + "/missing.btr"), 12);
    EXPECT_EQ(open(other, dir), 11);
    EXPECT_EQ(open(other, ""), 11);
    EXPECT_EQ(open(other, path, 3), 6);
    // pb already names an open handle (41).
    EXPECT_EQ(open(pb, path), 41);  // the block names an open handle
    // Exclusive open is refused while pb has the file open (88). A read-only handle then cannot
    // insert (46), and a second Close on the closed block gives 3.
    EXPECT_EQ(open(other, path, BTR_MODE_EXCLUSIVE), 88);
    ASSERT_EQ(open(other, path, BTR_MODE_READ_ONLY), 0);
    std::string r = makeRecord(1, "a");
    EXPECT_EQ(insert(other, r, 0), 46);
    EXPECT_EQ(close(other), 0);
    EXPECT_EQ(close(other), 3);
    // A name without NUL inside the key length.
    char name[4] = {'a', 'b', 'c', 'd'};
    unsigned int len = 0;
    // A 4-byte key buffer with no NUL inside is an invalid name (11).
    EXPECT_EQ(call(BTR_OPEN, other, nullptr, len, name, 4, 0), 11);
}

TEST_F(EngineOps, ANameThroughASymbolicLinkIsTheSameFile) {
    std::string link = dir + "/link.btr";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    insertAll({{1, "a"}});
    PositionBlock other;
    // Through the link, the engine finds the file pb already holds, so exclusive open is refused.
    EXPECT_EQ(open(other, link, BTR_MODE_EXCLUSIVE), 88);
    ASSERT_EQ(open(other, link), 0);
    EXPECT_EQ(get(BTR_GET_FIRST, other, 0).status, 0);  // one process file: same data at once
    close(other);
    // The lock file lives at the real name, so none may appear at the link's name.
    EXPECT_EQ(access((dir + "/link.btr-btrlock").c_str(), F_OK),
              -1);  // one lock file, at the real name
}

TEST_F(EngineOps, ExclusiveOpenKeepsOthersOut) {
    ASSERT_EQ(close(pb), 0);
    ASSERT_EQ(open(pb, path, BTR_MODE_EXCLUSIVE), 0);
    PositionBlock other;
    // An exclusive handle keeps any other Open out (85) until it closes.
    EXPECT_EQ(open(other, path), 85);
    ASSERT_EQ(close(pb), 0);
    ASSERT_EQ(open(other, path), 0);
    close(other);
    ASSERT_EQ(open(pb, path), 0);
}

TEST_F(EngineOps, UnknownOperationsAndBiases) {
    unsigned int len = 0;
    // Operation 77, a bias on Insert, and a 500 bias all give 1.
    EXPECT_EQ(call(77, pb, nullptr, len, nullptr, 0, 0), 1);
    EXPECT_EQ(call(BTR_INSERT + 200, pb, nullptr, len, nullptr, 0, 0), 1);  // no bias on Insert
    EXPECT_EQ(call(BTR_GET_FIRST + 500, pb, nullptr, len, nullptr, 0, 0), 1);
    insertAll({{1, "a"}});
    EXPECT_EQ(get(BTR_GET_FIRST + 200, pb, 0).status, 0);
    // Key number 0 releases the single lock taken by the +200 read; a second release finds none
    // (81).
    EXPECT_EQ(call(BTR_UNLOCK, pb, nullptr, len, nullptr, 0, 0), 0);
    EXPECT_EQ(call(BTR_UNLOCK, pb, nullptr, len, nullptr, 0, 0), 81);
    // Single then multiple lock on one cursor.
    EXPECT_EQ(get(BTR_GET_FIRST + 200, pb, 0).status, 0);
    // A cursor holding a single lock cannot also take a multiple lock (93).
    EXPECT_EQ(get(BTR_GET_FIRST + 400, pb, 0).status, 93);
}

}  // namespace
}  // namespace kvx::enginetest
