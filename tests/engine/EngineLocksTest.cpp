// Record locks within one process, the handle table limit, and the status log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <vector>

#include "tests/engine/EngineClient.h"

namespace kvx::enginetest {
namespace {

// Every test starts with four 8-byte records, ids 1 to 4 followed by 'r' filler, and pb open on
// them. TearDown closes pb.
class EngineLocks : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratchDir("locks");
        path = dir + "/l.btr";
        ASSERT_EQ(create(path, fileSpec(8, {{{1, 4, BTR_KEY_EXTENDED_TYPE, BTR_TYPE_INTEGER}}})),
                  0);
        ASSERT_EQ(open(pb, path), 0);
        for (int32_t i = 1; i <= 4; ++i) {
            std::string r(8, 'r');
            std::memcpy(r.data(), &i, 4);
            ASSERT_EQ(insert(pb, r), 0);
        }
    }
    void TearDown() override { close(pb); }
    // The position goes in a 4-byte data buffer. The key number chooses what to release: -1 with a
    // position releases one multiple lock, -2 releases every multiple lock, and 0 releases the
    // single lock.
    int unlock(PositionBlock& b, int keyNumber, uint32_t pos = 0) {
        uint8_t data[4];
        std::memcpy(data, &pos, 4);
        unsigned int len = 4;
        return call(BTR_UNLOCK, b, data, len, nullptr, 0, keyNumber);
    }
    std::string dir, path;
    PositionBlock pb;
};

TEST_F(EngineLocks, MultipleLocksAreHeldAndReleasedOneByOne) {
    // A bias of 400 takes a multiple lock that accumulates, here on positions 1 and 2. A bias of
    // 200 asks for a single lock.
    ASSERT_EQ(get(BTR_STEP_FIRST + 400, pb, 0).status, 0);
    ASSERT_EQ(get(BTR_STEP_NEXT + 400, pb, 0).status, 0);
    EXPECT_EQ(get(BTR_STEP_NEXT + 200, pb, 0).status, 93);  // no single lock while holding multiple
    EXPECT_EQ(unlock(pb, -1, 1), 0);
    // Position 1 was already released, so a second unlock of it finds no lock (81).
    EXPECT_EQ(unlock(pb, -1, 1), 81);
    EXPECT_EQ(unlock(pb, 0), 81);  // no single lock held
    // Releases the remaining multiple lock on position 2, which leaves nothing for the second
    // call.
    EXPECT_EQ(unlock(pb, -2), 0);
    EXPECT_EQ(unlock(pb, -2), 81);
    EXPECT_EQ(unlock(pb, -3), 6);
    uint8_t small[2];
    unsigned int len = 2;
    // A data buffer of 2 bytes cannot hold the 4-byte position (22).
    EXPECT_EQ(call(BTR_UNLOCK, pb, small, len, nullptr, 0, -1), 22);
}

TEST_F(EngineLocks, CursorsOfOneProcessNeverBlockEachOther) {
    PositionBlock other;
    ASSERT_EQ(open(other, path), 0);
    ASSERT_EQ(get(BTR_GET_FIRST + 200, pb, 0).status, 0);
    // other takes a single lock on the same record pb has locked and still succeeds, because locks
    // never block within one process.
    ReadResult r = get(BTR_GET_FIRST + 200, other, 0);
    ASSERT_EQ(r.status, 0);
    r.record[5] = 'u';
    EXPECT_EQ(update(other, r.record), 0);
    // pb's single lock survives other's update; the read by pb is now stale.
    std::string mine = r.record;
    EXPECT_EQ(update(pb, mine), 80);
    close(other);
    EXPECT_EQ(unlock(pb, 0), 0);
}

// BTR_MAX_HANDLES counts every open handle, including pb, so the loop opens one fewer. Then the
// next Open must fail with 87, and succeed again once the handles are closed.
TEST_F(EngineLocks, HandleTableHoldsExactly4096Handles) {
    std::vector<std::unique_ptr<PositionBlock>> blocks;
    int status = 0;
    // The loop stops at the first failure, so status holds the first failing Open.
    for (int i = 1; i < BTR_MAX_HANDLES && status == 0; ++i) {  // pb is already one
        blocks.push_back(std::make_unique<PositionBlock>());
        status = open(*blocks.back(), path);
    }
    EXPECT_EQ(status, 0);
    PositionBlock extra;
    EXPECT_EQ(open(extra, path), 87);
    for (auto& b : blocks) close(*b);
    EXPECT_EQ(open(extra, path), 0);
    close(extra);
}

TEST_F(EngineLocks, StatusLogNamesTheFailureButNeverSecrets) {
    std::string log = dir + "/engine.log";
    // BTRCALLS_LOG names the file the status log goes to. It is set only around the two calls, so
    // other tests log nothing.
    setenv("BTRCALLS_LOG", log.c_str(), 1);
    char data[255] = "topsecret", key[255] = "topsecret";
    unsigned int len = 255;
    // The owner name is nine bytes long, which is too long (51). The same text is also in the key
    // buffer, and the log must not contain it.
    EXPECT_EQ(call(BTR_SET_OWNER, pb, data, len, key, 255, 0), 51);  // nine bytes: too long
    EXPECT_EQ(get(BTR_GET_EQUAL, pb, 0, std::string("\x63\0\0\0", 4)).status, 4);
    unsetenv("BTRCALLS_LOG");
    std::ifstream in(log);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("status 51"), std::string::npos);
    EXPECT_NE(content.find("status 4"), std::string::npos);
    EXPECT_EQ(content.find("topsecret"), std::string::npos);
}

}  // namespace
}  // namespace kvx::enginetest
