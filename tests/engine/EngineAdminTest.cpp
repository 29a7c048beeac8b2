// Owner names, transactions, Create/Drop Index, and bad input of every kind through
// the C entry; a random workload checked against a model and the invariant checker.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>

#include "tests/engine/EngineClient.h"
#include "tests/engine/InvariantChecker.h"

namespace kvx::enginetest {
namespace {

constexpr int kRecLen = 16;

std::string rec(int32_t id, int32_t group, const std::string& text = "") {
    std::string r(kRecLen, ' ');
    std::memcpy(r.data(), &id, 4);
    std::memcpy(r.data() + 4, &group, 4);
    std::memcpy(r.data() + 8, text.data(), std::min<size_t>(text.size(), 8));
    return r;
}

int32_t idOf(const std::string& r) {
    int32_t v;
    std::memcpy(&v, r.data(), 4);
    return v;
}

class EngineAdmin : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratchDir("admin");
        path = dir + "/f.btr";
        ASSERT_EQ(
            create(path, fileSpec(kRecLen, {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE,
                                              BTR_TYPE_INTEGER}}})),
            0);
        ASSERT_EQ(open(pb, path), 0);
    }
    void TearDown() override {
        unsigned int len = 0;
        call(BTR_ABORT_TRANSACTION, pb, nullptr, len, nullptr, 0, 0);
        close(pb);
    }
    int setOwner(PositionBlock& b, const std::string& name, int mode,
                 const std::string& again = "\x01") {
        char data[255] = {}, key[255] = {};
        std::memcpy(data, name.data(), name.size());
        std::string second = again == "\x01" ? name : again;
        std::memcpy(key, second.data(), second.size());
        unsigned int len = 255;
        return call(BTR_SET_OWNER, b, data, len, key, 255, mode);
    }
    int simple(int op, PositionBlock& b, int keyNumber = 0) {
        unsigned int len = 0;
        return call(op, b, nullptr, len, nullptr, 0, keyNumber);
    }
    std::string dir, path;
    PositionBlock pb;
};

TEST_F(EngineAdmin, OwnerNamesGuardAccessAndAreNeverStoredInClear) {
    EXPECT_EQ(setOwner(pb, "secret", 0, "other"), 51);
    EXPECT_EQ(setOwner(pb, "", 0), 51);
    EXPECT_EQ(setOwner(pb, "   ", 0), 51);
    EXPECT_EQ(setOwner(pb, "ninechars", 0), 51);
    EXPECT_EQ(setOwner(pb, "secret", 2), 41);  // encryption is refused, not faked
    EXPECT_EQ(setOwner(pb, "secret", 4), 6);
    ASSERT_EQ(setOwner(pb, "secret", 1), 0);
    EXPECT_EQ(setOwner(pb, "again", 0), 50);
    close(pb);
    // The clear name appears nowhere in the file.
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream wal(path + "-wal", std::ios::binary);
    content.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("secret"), std::string::npos);
    EXPECT_NE(content.find("$argon2id$"), std::string::npos);

    // Mode 1: read-only without the name, 51 with a wrong one.
    ASSERT_EQ(open(pb, path), 0);
    std::string r = rec(1, 1);
    EXPECT_EQ(insert(pb, r), 46);
    EXPECT_EQ(simple(BTR_CLEAR_OWNER, pb), 46);
    close(pb);
    EXPECT_EQ(open(pb, path, 0, "wrong"), 51);
    EXPECT_EQ(open(pb, path, 0, "Secret"), 51);
    ASSERT_EQ(open(pb, path, 0, "secret"), 0);
    EXPECT_EQ(insert(pb, r), 0);
    ASSERT_EQ(simple(BTR_CLEAR_OWNER, pb), 0);
    ASSERT_EQ(setOwner(pb, "pw", 0), 0);
    close(pb);
    EXPECT_EQ(open(pb, path), 51);  // mode 0: no access without the name
    ASSERT_EQ(open(pb, path, 0, "pw"), 0);
}

TEST_F(EngineAdmin, TransactionsCommitAndAbort) {
    EXPECT_EQ(simple(BTR_END_TRANSACTION, pb), 39);
    EXPECT_EQ(simple(BTR_ABORT_TRANSACTION, pb), 39);
    ASSERT_EQ(simple(BTR_BEGIN_TRANSACTION, pb), 0);
    EXPECT_EQ(simple(BTR_BEGIN_TRANSACTION, pb), 37);
    std::string a = rec(1, 0), b = rec(2, 0);
    ASSERT_EQ(insert(pb, a), 0);
    ASSERT_EQ(insert(pb, b), 0);
    EXPECT_EQ(setOwner(pb, "x", 0), 41);
    EXPECT_EQ(create(dir + "/other.btr", fileSpec(4, {})), 41);
    // Another handle of this process sees the uncommitted records.
    PositionBlock other;
    ASSERT_EQ(open(other, path), 0);
    EXPECT_EQ(get(BTR_GET_LAST, other, 0).status, 0);
    ASSERT_EQ(simple(BTR_ABORT_TRANSACTION, pb), 0);
    EXPECT_EQ(get(BTR_GET_FIRST, other, 0).status, 9);
    // The aborted insert's cursor: its current record is gone.
    EXPECT_EQ(remove(pb), 80);

    ASSERT_EQ(simple(BTR_BEGIN_CONCURRENT_TRANSACTION + 200, pb), 0);
    ASSERT_EQ(insert(pb, a), 0);
    close(other);  // closing inside the transaction keeps the work
    ASSERT_EQ(simple(BTR_END_TRANSACTION, pb), 0);
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    // A failed operation inside a transaction undoes only itself.
    ASSERT_EQ(simple(BTR_BEGIN_TRANSACTION, pb), 0);
    ASSERT_EQ(insert(pb, b), 0);
    EXPECT_EQ(insert(pb, a), 5);
    ASSERT_EQ(simple(BTR_END_TRANSACTION, pb), 0);
    close(pb);
    EXPECT_EQ(checkInvariants(path), "");
    ASSERT_EQ(open(pb, path), 0);
    int n = 0;
    for (ReadResult r = get(BTR_STEP_FIRST, pb, 0); r.status == 0; r = get(BTR_STEP_NEXT, pb, 0))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST_F(EngineAdmin, CreateAndDropIndex) {
    for (int i = 0; i < 50; ++i) {
        std::string r = rec(i, i % 5, "t" + std::to_string(i));
        ASSERT_EQ(insert(pb, r), 0);
    }
    ASSERT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    // Key on the group, with duplicates: engine picks number 1.
    auto spec =
        segmentBlocks({{5, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES, BTR_TYPE_INTEGER}}, 0);
    unsigned int len = static_cast<unsigned int>(spec.size());
    ASSERT_EQ(call(BTR_CREATE_INDEX, pb, spec.data(), len, nullptr, 0, 0), 0);
    EXPECT_EQ(get(BTR_GET_NEXT, pb, 0).status, 8);  // logical currency lapsed
    ReadResult r = get(BTR_GET_EQUAL, pb, 1, std::string("\x03\0\0\0", 4));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(idOf(r.record), 3);  // oldest duplicate
    // Unique key over the group fails with 5 and creates nothing.
    auto unique = segmentBlocks({{5, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}, 0);
    len = static_cast<unsigned int>(unique.size());
    EXPECT_EQ(call(BTR_CREATE_INDEX, pb, unique.data(), len, nullptr, 0,
                   static_cast<signed char>(0x80 | 7)),
              5);
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 7).status, 6);
    // Manual number 5 for a text key, then drop key 1 with renumbering.
    auto text = segmentBlocks({{9, 8, 0}}, 0);
    len = static_cast<unsigned int>(text.size());
    ASSERT_EQ(call(BTR_CREATE_INDEX, pb, text.data(), len, nullptr, 0,
                   static_cast<signed char>(0x80 | 5)),
              0);
    EXPECT_EQ(call(BTR_CREATE_INDEX, pb, text.data(), len, nullptr, 0,
                   static_cast<signed char>(0x80 | 5)),
              6);
    unsigned int odd = len + 3;
    std::vector<uint8_t> padded(text);
    padded.resize(odd);
    EXPECT_EQ(call(BTR_CREATE_INDEX, pb, padded.data(), odd, nullptr, 0, 0), 22);
    EXPECT_EQ(simple(BTR_DROP_INDEX, pb, 1), 0);
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 5).status, 6);
    ReadResult t = get(BTR_GET_FIRST, pb, 4);
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(t.keyValue.substr(0, 2), "t0");
    EXPECT_EQ(simple(BTR_DROP_INDEX, pb, 9), 6);
    // Index changes one after another on one handle, with no other call between.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(call(BTR_CREATE_INDEX, pb, text.data(), len, nullptr, 0,
                       static_cast<signed char>(0x80 | 9)),
                  0);
        EXPECT_EQ(simple(BTR_DROP_INDEX, pb, static_cast<signed char>(0x80 | 9)), 0);
    }
    EXPECT_EQ(simple(BTR_DROP_INDEX, pb, static_cast<signed char>(0x80 | 4)), 0);  // keep numbers
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    // An auto-increment key over the ids starts at the highest id present.
    auto counter = segmentBlocks({{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_AUTOINCREMENT}}, 0);
    len = static_cast<unsigned int>(counter.size());
    ASSERT_EQ(call(BTR_CREATE_INDEX, pb, counter.data(), len, nullptr, 0, 0), 0);
    std::string next = rec(0, 9);
    ASSERT_EQ(insert(pb, next), 0);
    EXPECT_EQ(idOf(next), 50);
    close(pb);
    EXPECT_EQ(checkInvariants(path), "");
    ASSERT_EQ(open(pb, path), 0);
}

TEST_F(EngineAdmin, BadPositionBlocksAndBuffersGiveStatuses) {
    std::string r = rec(1, 1);
    ASSERT_EQ(insert(pb, r), 0);
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        PositionBlock garbage;
        for (auto& b : garbage.bytes) b = static_cast<uint8_t>(rng());
        if (i % 2) std::memcpy(garbage.bytes, "LBTC", 4);                 // right magic, wrong rest
        if (i % 4 == 1) std::memcpy(garbage.bytes + 4, pb.bytes + 4, 4);  // even a used slot
        uint8_t data[64];
        unsigned int len = sizeof data;
        EXPECT_EQ(call(BTR_GET_FIRST, garbage, data, len, data, 64, 0), 3);
        EXPECT_EQ(call(BTR_INSERT, garbage, data, len, data, 64, 0), 3);
    }
    // A NULL block with buffers that are otherwise good, the file's own name as
    // key: only the block is wrong. Open must not write a handle through it.
    struct NullBlockCase {
        int op;
        int keyNumber;
        int status;
    };
    const NullBlockCase nullBlock[] = {
        {BTR_OPEN, 0, 3},
        {BTR_OPEN + 200, 0, 3},  // the block is checked before the bias
        {BTR_CLOSE, 0, 3},
        {BTR_INSERT, -1, 3},
        {BTR_UPDATE, -1, 3},
        {BTR_DELETE, 0, 3},
        {BTR_GET_EQUAL, 0, 3},
        {BTR_GET_NEXT, 0, 3},
        {BTR_GET_FIRST + 100, 0, 3},
        {BTR_STAT, -1, 3},
        {BTR_GET_POSITION, 0, 3},
        {BTR_GET_DIRECT, 0, 3},
        {BTR_STEP_FIRST, 0, 3},
        {BTR_UNLOCK, -2, 3},
        {BTR_SET_OWNER, 0, 3},
        {BTR_CLEAR_OWNER, 0, 3},
        {BTR_CREATE_INDEX, 0, 3},
        {BTR_DROP_INDEX, 0, 3},
        {BTR_FIND_PERCENTAGE, 0, 3},
        {BTR_BEGIN_TRANSACTION, 0, 0},  // the transaction operations ignore the block
        {BTR_ABORT_TRANSACTION, 0, 0},
    };
    for (const NullBlockCase& nc : nullBlock) {
        uint8_t data[512] = {};
        char name[256] = {};
        std::strncpy(name, path.c_str(), 255);
        unsigned int dataLen = sizeof data;
        EXPECT_EQ(BTRCALL32(static_cast<unsigned short>(nc.op), nullptr, data, &dataLen, name, 255,
                            static_cast<signed char>(nc.keyNumber)),
                  nc.status)
            << nc.op;
    }
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
    unsigned int len = 0;
    // A copy of a valid block names the same handle.
    PositionBlock copy = pb;
    EXPECT_EQ(get(BTR_GET_FIRST, copy, 0).status, 0);
    // NULL buffers count as length 0.
    EXPECT_EQ(BTRCALL32(BTR_GET_FIRST, pb.get(), nullptr, nullptr, nullptr, 0, 0), 21);
    EXPECT_EQ(BTRCALL32(BTR_INSERT, pb.get(), nullptr, nullptr, nullptr, 0, -1), 22);
    EXPECT_EQ(BTRCALL32(BTR_GET_DIRECT, pb.get(), nullptr, &len, nullptr, 0, -1), 22);
    EXPECT_EQ(BTRCALL32(BTR_STAT, pb.get(), nullptr, nullptr, nullptr, 0, -1), 22);
    EXPECT_EQ(BTRCALL32(BTR_CREATE, nullptr, nullptr, nullptr, nullptr, 0, 0), 11);
    PositionBlock unused;
    EXPECT_EQ(BTRCALL32(BTR_OPEN, unused.get(), nullptr, nullptr, nullptr, 0, 0), 11);
    // Key numbers out of range everywhere.
    for (int k : {-128, -3, 1, 100, 127}) {
        EXPECT_EQ(get(BTR_GET_FIRST, pb, k).status, 6) << k;
        EXPECT_EQ(get(BTR_GET_EQUAL, pb, k, "abcd").status, 6) << k;
    }
    // A forked child cannot use its parent's block.
    pid_t child = fork();
    if (child == 0) {
        uint8_t data[64];
        unsigned int l = sizeof data;
        int s = call(BTR_GET_FIRST, pb, data, l, data, 64, 0);
        _exit(s == 3 ? 0 : 1);
    }
    int ws = 0;
    waitpid(child, &ws, 0);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(get(BTR_GET_FIRST, pb, 0).status, 0);
}

TEST_F(EngineAdmin, ForeignTruncatedAndHostileFilesAreRefused) {
    PositionBlock f;
    std::string text = dir + "/text.btr";
    std::ofstream(text)
        << "just some text, not a database at all........................................";
    EXPECT_EQ(open(f, text), 30);
    EXPECT_NE(access((text + "-btrlock").c_str(), F_OK), 0);  // nothing left beside it
    EXPECT_EQ(create(text, fileSpec(4, {})), 30);             // never destroy a file we cannot read
    std::string fifo = dir + "/fifo.btr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(open(f, fifo), 30);  // refused without ever opening (and blocking on) it
    EXPECT_EQ(create(fifo, fileSpec(4, {})), 30);
    std::string empty = dir + "/empty.btr";
    std::ofstream(empty).close();
    EXPECT_EQ(open(f, empty), 30);
    EXPECT_EQ(create(empty, fileSpec(4, {}), -1), 0);  // zero length counts as missing
    EXPECT_EQ(open(f, empty), 0);
    close(f);

    // A plain SQLite file of another application.
    std::string other = dir + "/other.db";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(open(f, other), 30);

    // Our file with an extra trigger added by someone else.
    for (const char* sql :
         {"CREATE TRIGGER evil AFTER INSERT ON btr_record BEGIN DELETE FROM btr_record; END",
          "CREATE VIEW v AS SELECT 1", "CREATE INDEX extra ON btr_record(ver)",
          "PRAGMA user_version=2"}) {
        close(pb);
        std::string copy =
            dir + "/hostile" + std::to_string(std::hash<std::string>()(sql)) + ".btr";
        ASSERT_EQ(create(copy, fileSpec(kRecLen, {{{1, 4, 0}}})), 0);
        sqlite3_open(copy.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        EXPECT_EQ(open(f, copy), 30) << sql;
    }

    // Records shorter than the fixed part, planted with another tool: status 2 for
    // every read that meets one, and no key is ever read out of them.
    std::string shortRec = dir + "/short.btr";
    ASSERT_EQ(create(shortRec, fileSpec(kRecLen, {{{9, 8, BTR_KEY_DUPLICATES}}})), 0);
    ASSERT_EQ(open(f, shortRec), 0);
    std::string full = rec(1, 1, "abcdefgh");
    ASSERT_EQ(insert(f, full), 0);
    ASSERT_EQ(get(BTR_GET_FIRST, f, 0).status, 0);
    sqlite3_open(shortRec.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE btr_record SET data = x'0102'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    usleep(30000);  // past the shared snapshot's freshness bound
    EXPECT_EQ(get(BTR_GET_FIRST, f, 0).status, 2);
    EXPECT_EQ(get(BTR_STEP_FIRST, f, 0).status, 2);
    EXPECT_EQ(getDirect(f, 1, -1).status, 2);
    EXPECT_EQ(update(f, full), 2);
    auto spec = segmentBlocks({{1, 4, 0}}, 0);
    unsigned int specLen = static_cast<unsigned int>(spec.size());
    EXPECT_EQ(call(BTR_CREATE_INDEX, f, spec.data(), specLen, nullptr, 0, 0), 2);
    close(f);

    // A truncated database: status, never a crash.
    std::string cut = dir + "/cut.btr";
    ASSERT_EQ(create(cut, fileSpec(kRecLen, {{{1, 4, 0}}})), 0);
    ASSERT_EQ(open(f, cut), 0);
    for (int i = 0; i < 300; ++i) {
        std::string r = rec(i, 0, "xxxxxxxx");
        ASSERT_EQ(insert(f, r), 0);
    }
    close(f);
    ASSERT_EQ(truncate(cut.c_str(), 4096 * 2), 0);
    int s = open(f, cut);
    if (s == 0) {
        int n = 0;
        ReadResult r = get(BTR_STEP_FIRST, f, 0);
        while (r.status == 0 && n < 1000) {
            ++n;
            r = get(BTR_STEP_NEXT, f, 0);
        }
        EXPECT_TRUE(r.status == 9 || r.status == 2) << r.status;
        close(f);
    } else {
        EXPECT_TRUE(s == 2 || s == 30) << s;
    }
}

TEST_F(EngineAdmin, AnInsertFailingAfterItsFirstEntryInATransactionTakesItBack) {
    // A damaged next position makes the record row of an Insert clash after the
    // entry of its id was written (the record there has a null id, so no entry);
    // the refused Insert must leave nothing behind in the committed transaction.
    std::string p = dir + "/clash.btr";
    ASSERT_EQ(
        create(p, fileSpec(8, {{{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_NULL_ALL, BTR_TYPE_INTEGER}},
                               {{5, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}})),
        0);
    PositionBlock f;
    ASSERT_EQ(open(f, p), 0);
    auto row = [](int32_t id, int32_t code) {
        std::string r(8, '\0');
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, &code, 4);
        return r;
    };
    for (std::string r : {row(0, 10), row(2, 20)}) ASSERT_EQ(insert(f, r, 1), 0);
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE btr_file SET next_position = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    usleep(30000);  // past the shared snapshot's freshness bound
    unsigned int len = 0;
    ASSERT_EQ(call(BTR_BEGIN_TRANSACTION, f, nullptr, len, nullptr, 0, 0), 0);
    std::string clash = row(5, 50);
    EXPECT_EQ(insert(f, clash, 0), 5);
    std::string id5 = le32(5);
    EXPECT_EQ(get(BTR_GET_EQUAL, f, 0, id5).status, 4);
    ASSERT_EQ(call(BTR_END_TRANSACTION, f, nullptr, len, nullptr, 0, 0), 0);
    EXPECT_EQ(get(BTR_GET_EQUAL, f, 0, id5).status, 4);
    std::vector<int> codes;
    for (ReadResult r = get(BTR_GET_FIRST, f, 1); r.status == 0; r = get(BTR_GET_NEXT, f, 1)) {
        int32_t code = 0;
        std::memcpy(&code, r.record.data() + 4, 4);
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<int>{10, 20}));
    close(f);
}

TEST_F(EngineAdmin, NamesThatLookLikeUrisAreOrdinaryFileNames) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string name = "file:uri.btr?mode=memory";
    EXPECT_EQ(create(name, fileSpec(8, {{{1, 4, 0}}})), 0);
    PositionBlock f;
    EXPECT_EQ(open(f, name), 0);
    std::string r(8, 'u');
    EXPECT_EQ(insert(f, r), 0);
    close(f);
    EXPECT_EQ(access(name.c_str(), F_OK), 0);  // the file is on disk under exactly that name
    EXPECT_EQ(access("uri.btr", F_OK), -1);
    EXPECT_EQ(checkInvariants(dir + "/" + name), "");
    ASSERT_EQ(chdir(here), 0);
}

// A random workload on several key types, checked against a model after every
// step through the API and against the invariant checker at the end.
TEST_F(EngineAdmin, RandomWorkloadMatchesModel) {
    std::string p = dir + "/model.btr";
    // id int 4 unique; name 6 case-insensitive dups descending; score float 8 dups (null = all
    // zero).
    std::vector<Key> keys = {
        {{1, 4, BTR_KEY_EXTENDED_TYPE | BTR_KEY_MODIFIABLE, BTR_TYPE_INTEGER}},
        {{5, 6,
          BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE | BTR_KEY_CASE_INSENSITIVE | BTR_KEY_DESCENDING}},
        {{11, 8, BTR_KEY_EXTENDED_TYPE | BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE | BTR_KEY_NULL_ALL,
          BTR_TYPE_FLOAT, 0},
         {5, 2, BTR_KEY_DUPLICATES | BTR_KEY_MODIFIABLE | BTR_KEY_NULL_ALL, 0, 0}},
    };
    ASSERT_EQ(create(p, fileSpec(20, keys)), 0);
    PositionBlock f;
    ASSERT_EQ(open(f, p), 0);
    std::mt19937 rng(42);
    std::map<int32_t, std::string> model;  // id -> record
    auto makeRow = [&](int32_t id) {
        std::string r(20, '\0');
        std::memcpy(r.data(), &id, 4);
        const char* names[] = {"alpha ", "ALPHA ", "beta  ", "Gamma ", "delta "};
        std::memcpy(r.data() + 4, names[rng() % 5], 6);
        double score =
            (rng() % 3 == 0) ? 0.0 : static_cast<double>(static_cast<int>(rng() % 200) - 100) / 4;
        std::memcpy(r.data() + 10, &score, 8);
        return r;
    };
    for (int step = 0; step < 600; ++step) {
        int32_t id = static_cast<int32_t>(rng() % 150) - 50;
        int action = static_cast<int>(rng() % 3);
        std::string key(reinterpret_cast<char*>(&id), 4);
        if (action == 0) {
            std::string r = makeRow(id);
            int s = insert(f, r, 0);
            EXPECT_EQ(s, model.count(id) ? 5 : 0);
            if (s == 0) model[id] = r;
        } else {
            ReadResult g = get(BTR_GET_EQUAL, f, 0, key);
            EXPECT_EQ(g.status, model.count(id) ? 0 : 4);
            if (g.status != 0) continue;
            if (action == 1) {
                std::string r = makeRow(id);
                ASSERT_EQ(update(f, r, 0), 0);
                model[id] = r;
            } else {
                ASSERT_EQ(remove(f), 0);
                model.erase(id);
            }
        }
    }
    // Key 0 walk equals the model's order.
    std::vector<int32_t> walked, expected;
    for (ReadResult r = get(BTR_GET_FIRST, f, 0); r.status == 0; r = get(BTR_GET_NEXT, f, 0))
        walked.push_back(idOf(r.record));
    for (const auto& [id, r] : model) expected.push_back(id);
    EXPECT_EQ(walked, expected);
    // Key 2 walk is sorted by score then by name bytes, and leaves out all-zero rows.
    int count = 0;
    double lastScore = -1e9;
    for (ReadResult r = get(BTR_GET_FIRST, f, 2); r.status == 0; r = get(BTR_GET_NEXT, f, 2)) {
        double s;
        std::memcpy(&s, r.record.data() + 10, 8);
        EXPECT_GE(s, lastScore);
        lastScore = s;
        ++count;
    }
    int nonNull = 0;
    for (const auto& [id, r] : model) {
        double s;
        std::memcpy(&s, r.data() + 10, 8);
        nonNull += (s != 0.0 || r[4] != 0 || r[5] != 0) ? 1 : 0;
    }
    EXPECT_EQ(count, nonNull);
    close(f);
    EXPECT_EQ(checkInvariants(p), "");
}

}  // namespace
}  // namespace kvx::enginetest
