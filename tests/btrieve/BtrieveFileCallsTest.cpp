// What each BtrieveFile method hands to the engine (operation, key number,
// data length, buffers) and how it reads the answers, checked on the fake.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "tests/btrieve/FakeEngineFixture.h"

namespace {

using kvx::BtrieveFile;
using Bytes = std::vector<unsigned char>;

// Fixture on the fake engine, whose recorded calls (calls(), call(i)) and queued answers (reply)
// these tests inspect.
class BtrieveFileCalls : public kvx::test::FakeEngineTest {
  protected:
    // A Stat answer whose record length is recordLength and whose file flags
    // are flags.
    static Bytes statReply(int recordLength, int flags) {
        // Only bytes 0-1 and 10-11 are filled, each low byte first: statReply(0x1234, 0) begins
        // 0x34, 0x12.
        Bytes out(16, 0);
        out[0] = static_cast<unsigned char>(recordLength);
        out[1] = static_cast<unsigned char>(recordLength >> 8);
        out[10] = static_cast<unsigned char>(flags);
        out[11] = static_cast<unsigned char>(flags >> 8);
        return out;
    }
    // Copies the first n bytes at p, so two buffers compare with EXPECT_EQ and print on failure.
    static Bytes prefix(const unsigned char* p, size_t n) { return Bytes(p, p + n); }
};

TEST_F(BtrieveFileCalls, EachOperationSendsItsCodeKeyNumberAndLengths) {
    BtrieveFile file;
    // open makes two calls, the open itself and a Stat, so the first case below starts at call 2.
    ASSERT_EQ(file.open("f.dat"), 0);
    // The position block given with the open; every later call must hand over this same block.
    const void* block = call(0).positionBlock;
    ASSERT_NE(block, nullptr);

    unsigned char key[256];
    // Key bytes run 1..255 and then wrap to 0 in the last byte, so any copied prefix differs from
    // a zeroed buffer.
    for (int i = 0; i < 256; ++i) key[i] = static_cast<unsigned char>(i + 1);
    unsigned char record[300] = {};
    unsigned char statBuffer[BtrieveFile::kStatBufferSize];
    unsigned char specs[32] = {7, 7, 7};
    const unsigned char position[4] = {0x11, 0x22, 0x33, 0x44};
    float percent = 0;

    // Among the rows: getDirect writes the position 0x01020304 into the data buffer low byte
    // first, as 4, 3, 2, 1; dropIndex(130) goes out as the signed char -126; setOwner puts the
    // NUL-ended name in both key and data buffers; getPosition and findPercentage send length 4
    // and setOwner and clearOwner 255, not the stored 100; findPercentage with key number -1 sends
    // the four position bytes instead of a key.
    struct Case {
        const char* name;
        std::function<void()> run;
        int operation;
        int keyNumber;
        int dataLength;
        const void* dataBuffer;          // nullptr: not checked
        std::optional<Bytes> dataStart;  // first bytes of the data buffer
        std::optional<Bytes> keyStart;   // first bytes of the key buffer
    } cases[] = {
        {"insert", [&] { file.insert(record, 3); }, 2, 3, 100, record, {}, {}},
        {"update", [&] { file.update(record, -1); }, 3, -1, 100, record, {}, {}},
        {"deleteRecord", [&] { file.deleteRecord(0); }, 4, 0, 100, nullptr, {}, {}},
        {"getEqual",
         [&] { file.getEqual(key, record, 2); },
         5,
         2,
         100,
         record,
         {},
         prefix(key, 64)},
        {"getNext", [&] { file.getNext(key, record, 1); }, 6, 1, 100, record, {}, prefix(key, 64)},
        {"getPrevious", [&] { file.getPrevious(key, record, 1); }, 7, 1, 100, record, {}, {}},
        {"getGreater", [&] { file.getGreater(key, record, 0); }, 8, 0, 100, record, {}, {}},
        {"getGreaterOrEqual",
         [&] { file.getGreaterOrEqual(key, record, 0); },
         9,
         0,
         100,
         record,
         {},
         {}},
        {"getLess", [&] { file.getLess(key, record, 0); }, 10, 0, 100, record, {}, {}},
        {"getLessOrEqual",
         [&] { file.getLessOrEqual(key, record, 0); },
         11,
         0,
         100,
         record,
         {},
         {}},
        {"getFirst", [&] { file.getFirst(key, record, 4); }, 12, 4, 100, record, {}, {}},
        {"getLast", [&] { file.getLast(key, record, 4); }, 13, 4, 100, record, {}, {}},
        {"stepFirst", [&] { file.stepFirst(key, record); }, 33, 0, 100, record, {}, {}},
        {"stepLast", [&] { file.stepLast(key, record); }, 34, 0, 100, record, {}, {}},
        {"stepNext", [&] { file.stepNext(key, record); }, 24, 0, 100, record, {}, {}},
        {"stepPrevious", [&] { file.stepPrevious(key, record); }, 35, 0, 100, record, {}, {}},
        {"getPosition", [&] { file.getPosition(); }, 22, 0, 4, nullptr, {}, {}},
        {"getDirect",
         [&] { file.getDirect(0x01020304, key, record, -1); },
         23,
         -1,
         100,
         record,
         Bytes{4, 3, 2, 1},
         {}},
        {"stat", [&] { file.stat(statBuffer); }, 15, -1, 2251, statBuffer, {}, {}},
        {"setOwner", [&] { file.setOwner("secret", 1); }, 29, 1, 255, nullptr,
         Bytes{'s', 'e', 'c', 'r', 'e', 't', 0}, Bytes{'s', 'e', 'c', 'r', 'e', 't', 0}},
        {"clearOwner", [&] { file.clearOwner(); }, 30, 0, 255, nullptr, {}, {}},
        {"createIndex",
         [&] { file.createIndex(specs, 2); },
         31,
         0,
         32,
         nullptr,
         Bytes{7, 7, 7, 0},
         {}},
        {"dropIndex keep numbers",
         [&] { file.dropIndex(128 + 2); },
         32,
         static_cast<signed char>(130),
         2251,
         nullptr,
         {},
         {}},
        {"findPercentage by key",
         [&] { file.findPercentage(percent, key, 1); },
         45,
         1,
         4,
         nullptr,
         {},
         prefix(key, 64)},
        {"findPercentage by position", [&] { file.findPercentage(percent, position, -1); }, 45, -1,
         4, nullptr, Bytes{0x11, 0x22, 0x33, 0x44}, Bytes{0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases) {
        // Reads overwrite the stored data length with what the engine reports, so it is reset to
        // 100 before every case; that 100 shows up as the sent length wherever a method uses the
        // stored value.
        file.setDataLength(100);
        const int before = calls();
        c.run();
        // Each method must make exactly one engine call.
        ASSERT_EQ(calls(), before + 1) << c.name;
        const FakeCall& sent = call(before);
        EXPECT_EQ(sent.operation, c.operation) << c.name;
        EXPECT_EQ(sent.keyNumber, c.keyNumber) << c.name;
        EXPECT_EQ(sent.dataLengthGiven, c.dataLength) << c.name;
        // Every operation sends a key length of 255, whatever its key number.
        EXPECT_EQ(sent.keyLength, 255) << c.name;
        EXPECT_EQ(sent.positionBlock, block) << c.name;
        if (c.dataBuffer) {
            EXPECT_EQ(sent.dataBuffer, c.dataBuffer) << c.name;
        }
        if (c.dataStart) {
            EXPECT_EQ(prefix(sent.data, c.dataStart->size()), *c.dataStart) << c.name;
        }
        if (c.keyStart) {
            EXPECT_EQ(prefix(sent.key, c.keyStart->size()), *c.keyStart) << c.name;
        }
    }
}

TEST_F(BtrieveFileCalls, OpenSplitsTheOwnerNameAtTheLastPlus) {
    // Only the last '+' splits: "a+b+c" opens "a+b" with owner "c", a trailing '+' sends an empty
    // owner, and the mode goes out as the key number.
    struct Case {
        const char* name;
        int mode;
        const char* fileName;
        const char* owner;  // nullptr: none sent
    } cases[] = {
        {"data/cust.dat+Secret", 0, "data/cust.dat", "Secret"},
        {"a+b+c", 0, "a+b", "c"},
        {"plain.dat", 0, "plain.dat", nullptr},
        {"trailing+", 0, "trailing", ""},
        {"readonly.dat", -2, "readonly.dat", nullptr},
    };
    for (const Case& c : cases) {
        // Clearing the fake's counters gives each case an empty reply queue and call numbering
        // from 0.
        fake_->callCount = fake_->replyCount = fake_->replyNext = 0;
        // The open answers 0 and the Stat answers record length 0x1234, which open stores as the
        // data length (4660).
        reply(0);
        reply(0, statReply(0x1234, 0));
        BtrieveFile file;
        ASSERT_EQ(file.open(c.name, c.mode), 0) << c.name;
        EXPECT_STREQ(file.fileName().c_str(), c.fileName) << c.name;
        EXPECT_TRUE(file.isOpen()) << c.name;
        EXPECT_EQ(file.dataLength(), 0x1234) << c.name << ": record length from Stat";

        ASSERT_EQ(calls(), 2) << c.name;
        const FakeCall& open = call(0);
        EXPECT_EQ(open.operation, 0) << c.name;
        EXPECT_EQ(open.keyNumber, c.mode) << c.name;
        EXPECT_STREQ(reinterpret_cast<const char*>(open.key), c.fileName) << c.name;
        if (c.owner) {
            const int length = static_cast<int>(strlen(c.owner));
            // The owner goes out with its terminating NUL, so "Secret" has data length 7 and an
            // empty owner has 1.
            EXPECT_EQ(open.dataLengthGiven, length + 1) << c.name;
            EXPECT_EQ(prefix(open.data, static_cast<size_t>(length) + 1),
                      prefix(reinterpret_cast<const unsigned char*>(c.owner),
                             static_cast<size_t>(length) + 1))
                << c.name;
        } else {
            // Without a '+' no owner is sent and the data length is 0.
            EXPECT_EQ(open.dataLengthGiven, 0) << c.name;
        }
        // The second call is the Stat that open issues to learn the record length, with key number
        // -1 and 2251 bytes of data room.
        EXPECT_EQ(call(1).operation, 15) << c.name;
        EXPECT_EQ(call(1).keyNumber, -1) << c.name;
        EXPECT_EQ(call(1).dataLengthGiven, 2251) << c.name;
    }
}

TEST_F(BtrieveFileCalls, FailedOpenKeepsTheAttemptedNameAndStatus) {
    // The open is answered with status 12, so open must stop after that one call.
    reply(12);
    BtrieveFile file;
    EXPECT_EQ(file.open("missing.dat+own"), 12);
    EXPECT_FALSE(file.isOpen());
    // fileName keeps the name tried, already stripped of the owner after '+'.
    EXPECT_STREQ(file.fileName().c_str(), "missing.dat");
    EXPECT_EQ(file.status(), 12);
    EXPECT_EQ(calls(), 1) << "no Stat after a failed open";
}

TEST_F(BtrieveFileCalls, OpenWhoseStatFailsIsOpenWithDataLengthZero) {
    reply(0);
    reply(22);
    BtrieveFile file;
    // The 77 set here is replaced by 0, so a failed Stat still resets the data length.
    file.setDataLength(77);
    EXPECT_EQ(file.open("f.dat"), 0);
    EXPECT_EQ(file.status(), 0) << "the open's status is kept, not the Stat's";
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.dataLength(), 0);
}

TEST_F(BtrieveFileCalls, OpeningAnOpenFileClosesItFirst) {
    BtrieveFile file;
    ASSERT_EQ(file.open("a.dat"), 0);
    ASSERT_EQ(file.open("b.dat"), 0);
    // Reopening sends open, Stat, then a close (operation 1) ahead of the second open and Stat.
    ASSERT_EQ(calls(), 5);
    const int expected[] = {0, 15, 1, 0, 15};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(i).operation, expected[i]) << i;
}

TEST_F(BtrieveFileCalls, FailedCloseKeepsTheFileOpenAndTheDestructorTriesAgain) {
    {
        BtrieveFile file;
        ASSERT_EQ(file.open("a.dat"), 0);
        // Calls now answer status 2 until it is set back, so this close fails.
        fake_->defaultStatus = 2;
        EXPECT_EQ(file.close(), 2);
        EXPECT_TRUE(file.isOpen());
        fake_->defaultStatus = 0;
    }
    // Open, Stat, the failed close, and one more close from the destructor.
    ASSERT_EQ(calls(), 4);
    EXPECT_EQ(call(3).operation, 1) << "the destructor closes again";
}

TEST_F(BtrieveFileCalls, ClosedFileIsNotClosedAgainByTheDestructor) {
    {
        BtrieveFile file;
        ASSERT_EQ(file.open("a.dat"), 0);
        EXPECT_EQ(file.close(), 0);
        EXPECT_FALSE(file.isOpen());
    }
    // Open, Stat and close only; the destructor sends nothing for a closed file.
    EXPECT_EQ(calls(), 3);
}

TEST_F(BtrieveFileCalls, DerivedQueriesReadTheAnswerBuffers) {
    BtrieveFile file;
    // The four answer bytes are read low byte first, giving 0x12345678.
    reply(0, {0x78, 0x56, 0x34, 0x12}, 4);
    EXPECT_EQ(file.getPosition(), 0x12345678u);
    reply(8);
    // A failing status makes getPosition return 0 and leaves the status readable.
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_EQ(file.status(), 8);

    reply(0, statReply(100, 0x0401));
    // fileFlags reads bytes 10-11 of the Stat answer, built by statReply above.
    EXPECT_EQ(file.fileFlags(), 0x0401);
    reply(3, statReply(100, 0x0401));
    // Status 3 yields 0 although the answer holds flags, so a failed Stat's buffer is not read.
    EXPECT_EQ(file.fileFlags(), 0);
    EXPECT_EQ(file.status(), 3);

    // The answer's low 16 bits count hundredths of a percent: 0x3039 = 12345 gives 123.45, 0x2710
    // = 10000 gives 100, and 0x011388 keeps only 0x1388 = 5000, giving 50.
    struct Case {
        Bytes answer;
        float want;
    } cases[] = {
        {{0x00, 0x00, 0, 0}, 0.0f},
        {{0x39, 0x30, 0, 0}, 123.45f},
        {{0x10, 0x27, 0, 0}, 100.0f},
        {{0x88, 0x13, 0x01, 0x00}, 50.0f},  // only the low 16 bits count
    };
    const unsigned char key[256] = {};
    for (const Case& c : cases) {
        reply(0, c.answer, 4);
        float percent = -1;
        EXPECT_EQ(file.findPercentage(percent, key, 0), 0);
        EXPECT_FLOAT_EQ(percent, c.want) << c.want;
    }
    reply(4, {0x10, 0x27, 0, 0});
    float percent = -1;
    EXPECT_EQ(file.findPercentage(percent, key, 0), 4);
    // With status 4 findPercentage leaves percent untouched at -1.
    EXPECT_FLOAT_EQ(percent, -1.0f);
}

TEST_F(BtrieveFileCalls, ReadsKeepTheLengthTheEngineReports) {
    BtrieveFile file;
    unsigned char key[256] = {};
    unsigned char record[200] = {};
    file.setDataLength(200);
    // The answer carries only 3 bytes, and dataLength follows that, not the 200 set before.
    reply(0, {1, 2, 3}, 3);
    EXPECT_EQ(file.stepNext(key, record), 0);
    EXPECT_EQ(file.dataLength(), 3);
    EXPECT_EQ(record[2], 3);
}

TEST_F(BtrieveFileCalls, CreateGoesStraightToTheEngine) {
    const unsigned char spec[20] = {100, 0, 0, 2, 1, 0};
    // create is static: it needs no open file and makes exactly one engine call.
    for (bool replace : {true, false}) {
        // Only the call count is reset; no replies are queued, so the fake answers with its
        // default status.
        fake_->callCount = 0;
        EXPECT_EQ(BtrieveFile::create(spec, sizeof(spec), "new.dat", replace), 0);
        ASSERT_EQ(calls(), 1);
        EXPECT_EQ(call(0).operation, 14);
        // Replacing sends key number 0; refusing an existing file sends -1.
        EXPECT_EQ(call(0).keyNumber, replace ? 0 : -1);
        EXPECT_EQ(call(0).dataLengthGiven, 20);
        EXPECT_EQ(prefix(call(0).data, 6), prefix(spec, 6));
        // The file name travels in the key buffer, the spec in the data buffer with its full
        // length.
        EXPECT_STREQ(reinterpret_cast<const char*>(call(0).key), "new.dat");
        EXPECT_EQ(call(0).keyLength, 255);
    }
    // Whatever status the engine returns, here 59, create passes back unchanged.
    fake_->defaultStatus = 59;
    EXPECT_EQ(BtrieveFile::create(spec, sizeof(spec), "new.dat", false), 59);
}

}  // namespace
