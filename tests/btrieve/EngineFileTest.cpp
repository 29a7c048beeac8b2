// BtrieveFile against the real record manager: create, open with and without
// owner names, the data length from Stat, every read, write and position
// method, file flags and Find Percentage.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/btrieve/EngineFixture.h"

namespace {

using kvx::BtrieveFile;
using kvx::test::kRecordLength;
using kvx::test::makeRecord;
using kvx::test::TestRecord;

// Each test starts with cust.dat holding five records and open in file_; key 0 orders by id, key 1
// by name.
class EngineFile : public kvx::test::RealEngineTest {
  protected:
    // Ids 10..50 inserted in id order; names run the other way, so key 1
    // orders them 50, 40, ... 10.
    void SetUp() override {
        RealEngineTest::SetUp();
        name_ = path("cust.dat");
        createWith(name_, {makeRecord(10, "e"), makeRecord(20, "d"), makeRecord(30, "c"),
                           makeRecord(40, "b"), makeRecord(50, "a")});
        // The open reads the record length through Stat, which the first test checks.
        ASSERT_EQ(file_.open(name_.c_str()), 0);
    }
    // Key buffer holding an id for key 0.
    unsigned char* idKey(std::int32_t id) {
        // Clearing all 256 bytes first keeps bytes of an earlier key value from lingering after
        // the id.
        std::memset(key_, 0, sizeof(key_));
        // The id is copied in host byte order, the same order keyId reads it back in.
        std::memcpy(key_, &id, sizeof(id));
        return key_;
    }
    std::int32_t keyId() const {
        std::int32_t id;
        std::memcpy(&id, key_, sizeof(id));
        return id;
    }

    std::string name_;
    BtrieveFile file_;
    unsigned char key_[256] = {};
    TestRecord record_{};
};

TEST_F(EngineFile, DataLengthAfterOpenIsTheRecordLength) {
    EXPECT_EQ(file_.dataLength(), kRecordLength);
    // A second file whose spec gives record length 117, so the length must come from the file
    // itself.
    const std::vector<unsigned char> spec = kvx::test::testFileSpec(117);
    const std::string other = path("long.dat");
    ASSERT_EQ(BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), other.c_str(), false),
              0);
    BtrieveFile file;
    ASSERT_EQ(file.open(other.c_str()), 0);
    EXPECT_EQ(file.dataLength(), 117);
    EXPECT_STREQ(file.fileName().c_str(), other.c_str());
}

TEST_F(EngineFile, KeyedReadsFindTheRightRecordAndKey) {
    // The cases run in order and share the file's currency: getNext after getEqual 30 gives 40,
    // getPrevious then 30 again. After getFirst a getPrevious fails with 9, as does getNext after
    // getLast; getEqual 35 finds nothing (4); getNext on key 0 right after a key 1 read gives 7,
    // and key 5 gives 6.
    struct Case {
        const char* name;
        std::function<std::uint16_t()> run;
        std::uint16_t status;
        std::int32_t id;  // expected record (and key 0 value) on success
    } cases[] = {
        {"getEqual 30", [&] { return file_.getEqual(idKey(30), &record_, 0); }, 0, 30},
        {"getNext", [&] { return file_.getNext(key_, &record_, 0); }, 0, 40},
        {"getPrevious", [&] { return file_.getPrevious(key_, &record_, 0); }, 0, 30},
        {"getGreater 30", [&] { return file_.getGreater(idKey(30), &record_, 0); }, 0, 40},
        {"getGreaterOrEqual 30", [&] { return file_.getGreaterOrEqual(idKey(30), &record_, 0); }, 0,
         30},
        {"getGreaterOrEqual 31", [&] { return file_.getGreaterOrEqual(idKey(31), &record_, 0); }, 0,
         40},
        {"getLess 30", [&] { return file_.getLess(idKey(30), &record_, 0); }, 0, 20},
        {"getLessOrEqual 30", [&] { return file_.getLessOrEqual(idKey(30), &record_, 0); }, 0, 30},
        {"getLessOrEqual 29", [&] { return file_.getLessOrEqual(idKey(29), &record_, 0); }, 0, 20},
        {"getFirst", [&] { return file_.getFirst(key_, &record_, 0); }, 0, 10},
        {"getPrevious at the start", [&] { return file_.getPrevious(key_, &record_, 0); }, 9, 0},
        {"getLast", [&] { return file_.getLast(key_, &record_, 0); }, 0, 50},
        {"getNext at the end", [&] { return file_.getNext(key_, &record_, 0); }, 9, 0},
        {"getEqual 35", [&] { return file_.getEqual(idKey(35), &record_, 0); }, 4, 0},
        {"getGreater 50", [&] { return file_.getGreater(idKey(50), &record_, 0); }, 9, 0},
        {"getFirst on key 1", [&] { return file_.getFirst(key_, &record_, 1); }, 0, 50},
        {"getNext on key 1", [&] { return file_.getNext(key_, &record_, 1); }, 0, 40},
        {"getNext on another key", [&] { return file_.getNext(key_, &record_, 0); }, 7, 0},
        {"getFirst on a missing key", [&] { return file_.getFirst(key_, &record_, 5); }, 6, 0},
    };
    for (const Case& c : cases) {
        // The record is zeroed and the data length reset so each case must fill them itself.
        record_ = TestRecord{};
        file_.setDataLength(kRecordLength);
        EXPECT_EQ(c.run(), c.status) << c.name;
        EXPECT_EQ(file_.status(), c.status) << c.name;
        // Failing cases only check the status; record and key are left uncompared.
        if (c.status != 0) continue;
        EXPECT_EQ(record_.id, c.id) << c.name;
        EXPECT_EQ(file_.dataLength(), kRecordLength) << c.name;
        // On key 1 the key buffer holds a name, not an id, so keyId is checked only for key 0
        // reads.
        if (std::string(c.name).find("key 1") == std::string::npos) {
            EXPECT_EQ(keyId(), c.id) << c.name << ": key value returned";
        }
    }
}

TEST_F(EngineFile, StepsWalkPhysicalOrder) {
    // Steps follow insertion order 10..50 regardless of any key; they fail with 9 past either end,
    // and a previous step from the last record reaches 40.
    struct Case {
        const char* name;
        std::function<std::uint16_t()> run;
        std::uint16_t status;
        std::int32_t id;
    } cases[] = {
        {"stepFirst", [&] { return file_.stepFirst(key_, &record_); }, 0, 10},
        {"stepNext", [&] { return file_.stepNext(key_, &record_); }, 0, 20},
        {"stepPrevious", [&] { return file_.stepPrevious(key_, &record_); }, 0, 10},
        {"stepPrevious at the start", [&] { return file_.stepPrevious(key_, &record_); }, 9, 0},
        {"stepLast", [&] { return file_.stepLast(key_, &record_); }, 0, 50},
        {"stepPrevious", [&] { return file_.stepPrevious(key_, &record_); }, 0, 40},
        {"stepNext", [&] { return file_.stepNext(key_, &record_); }, 0, 50},
        {"stepNext at the end", [&] { return file_.stepNext(key_, &record_); }, 9, 0},
    };
    for (const Case& c : cases) {
        record_ = TestRecord{};
        file_.setDataLength(kRecordLength);
        EXPECT_EQ(c.run(), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(record_.id, c.id) << c.name;
        }
    }
}

TEST_F(EngineFile, PositionsLeadBackToTheirRecords) {
    // No record has been read yet, so getPosition returns 0 with status 8.
    EXPECT_EQ(file_.getPosition(), 0u) << "no current record yet";
    EXPECT_EQ(file_.status(), 8);

    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getEqual(idKey(30), &record_, 0), 0);
    const std::uint32_t position = file_.getPosition();
    ASSERT_NE(position, 0u);
    EXPECT_EQ(file_.status(), 0);

    // Moving to the first record takes currency away from 30, so the getDirect below must restore
    // it by position alone.
    ASSERT_EQ(file_.getFirst(key_, &record_, 0), 0);
    // The key buffer is cleared so the id found afterwards can only have come from getDirect.
    std::memset(key_, 0, sizeof(key_));
    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getDirect(position, key_, &record_, 0), 0);
    EXPECT_EQ(record_.id, 30);
    EXPECT_EQ(keyId(), 30) << "the key value for key 0";
    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getNext(key_, &record_, 0), 0) << "Get Direct gives currency on its key";
    EXPECT_EQ(record_.id, 40);

    file_.setDataLength(kRecordLength);
    // Key number -1 sets no keyed currency, so the step that follows continues in physical order.
    ASSERT_EQ(file_.getDirect(position, key_, &record_, -1), 0);
    EXPECT_EQ(record_.id, 30);
    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.stepNext(key_, &record_), 0) << "and physical currency in physical order";
    EXPECT_EQ(record_.id, 40);

    file_.setDataLength(kRecordLength);
    // 987654 is not a position of any of the five records, and the read fails with 43.
    EXPECT_EQ(file_.getDirect(987654, key_, &record_, -1), 43);
}

TEST_F(EngineFile, WritesThroughTheFile) {
    TestRecord added = makeRecord(60, "f");
    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.insert(&added, 0), 0);
    TestRecord duplicate = makeRecord(60, "g");
    file_.setDataLength(kRecordLength);
    // A second record with id 60 is refused with 5 even though its name differs.
    EXPECT_EQ(file_.insert(&duplicate, 0), 5);

    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getEqual(idKey(20), &record_, 0), 0);
    // "zz" sorts after every other name, moving id 20 to the end of key 1.
    std::strncpy(record_.name, "zz", sizeof(record_.name));
    ASSERT_EQ(file_.update(&record_, 0), 0);
    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getLast(key_, &record_, 1), 0);
    EXPECT_EQ(record_.id, 20) << "updated name sorts last on key 1";

    file_.setDataLength(kRecordLength);
    ASSERT_EQ(file_.getEqual(idKey(20), &record_, 0), 0);
    // deleteRecord removes the current record, here id 20 just read by getEqual.
    ASSERT_EQ(file_.deleteRecord(0), 0);
    file_.setDataLength(kRecordLength);
    EXPECT_EQ(file_.getEqual(idKey(20), &record_, 0), 4);
    EXPECT_STREQ(kvx::statusText(file_.status()).c_str(), "4: Key Value Not Found");
}

TEST_F(EngineFile, FileFlagsComeFromStat) {
    // cust.dat was created with flags 0.
    EXPECT_EQ(file_.fileFlags(), 0);
    // Same record length but flags 0x0001, which fileFlags reports after open.
    const std::vector<unsigned char> spec = kvx::test::testFileSpec(kRecordLength, 0x0001);
    const std::string variable = path("var.dat");
    ASSERT_EQ(
        BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), variable.c_str(), false),
        0);
    BtrieveFile file;
    ASSERT_EQ(file.open(variable.c_str()), 0);
    EXPECT_EQ(file.fileFlags(), 0x0001);
    file.close();
    EXPECT_EQ(file.fileFlags(), 0) << "Stat fails on a closed file";
    EXPECT_EQ(file.status(), 3);
}

TEST_F(EngineFile, FindPercentageByKeyAndByPosition) {
    struct Case {
        std::int32_t id;
        float want;
    } cases[] = {{10, 0.0f}, {20, 25.0f}, {30, 50.0f}, {50, 100.0f}};
    for (const Case& c : cases) {
        float percent = -1;
        EXPECT_EQ(file_.findPercentage(percent, idKey(c.id), 0), 0) << c.id;
        EXPECT_FLOAT_EQ(percent, c.want) << "by key, id " << c.id;

        file_.setDataLength(kRecordLength);
        ASSERT_EQ(file_.getEqual(idKey(c.id), &record_, 0), 0);
        // The same percentage must come back when the record is named by its 4-byte position with
        // key number -1.
        const std::uint32_t position = file_.getPosition();
        percent = -1;
        EXPECT_EQ(file_.findPercentage(percent, &position, -1), 0) << c.id;
        EXPECT_FLOAT_EQ(percent, c.want) << "by position, id " << c.id;
    }
    float percent = -1;
    EXPECT_EQ(file_.findPercentage(percent, idKey(35), 0), 4);
    // A missing key gives status 4 and leaves percent at -1.
    EXPECT_FLOAT_EQ(percent, -1.0f);
}

TEST_F(EngineFile, CreateRefusesOrReplacesAnExistingFile) {
    // file_ is closed before cust.dat is created again.
    ASSERT_EQ(file_.close(), 0);
    const std::vector<unsigned char> spec = kvx::test::testFileSpec();
    const int length = static_cast<int>(spec.size());
    // Without replace an existing file is refused with 59.
    EXPECT_EQ(BtrieveFile::create(spec.data(), length, name_.c_str(), false), 59);
    BtrieveFile file;
    ASSERT_EQ(file.open(name_.c_str()), 0);
    file.setDataLength(kRecordLength);
    EXPECT_EQ(file.stepFirst(key_, &record_), 0) << "the refused create left the records";
    file.close();

    // With replace the file is made anew and empty, so stepFirst then fails with 9.
    EXPECT_EQ(BtrieveFile::create(spec.data(), length, name_.c_str(), true), 0);
    ASSERT_EQ(file.open(name_.c_str()), 0);
    file.setDataLength(kRecordLength);
    EXPECT_EQ(file.stepFirst(key_, &record_), 9) << "the replaced file is empty";

    // A path whose directory does not exist fails with 35.
    EXPECT_EQ(BtrieveFile::create(spec.data(), length, path("nodir/x.dat").c_str(), false), 35);
}

TEST_F(EngineFile, OwnerNamesTravelAfterTheLastPlus) {
    ASSERT_EQ(file_.close(), 0);
    // A directory with '+' in its name: only the last '+' starts the owner,
    // so such a file is opened with a '+' at the end (an empty owner name).
    const std::string dir = path("a+b");
    std::filesystem::create_directory(dir);
    const std::string name = dir + "/own.dat";
    const std::vector<unsigned char> spec = kvx::test::testFileSpec();
    ASSERT_EQ(BtrieveFile::create(spec.data(), static_cast<int>(spec.size()), name.c_str(), false),
              0);

    BtrieveFile file;
    // A trailing '+' keeps the whole name as the file name with an empty owner.
    ASSERT_EQ(file.open((name + "+").c_str()), 0);
    EXPECT_STREQ(file.fileName().c_str(), name.c_str());
    TestRecord one = makeRecord(1, "x");
    ASSERT_EQ(file.insert(&one, 0), 0);
    // From here on the file needs owner name "Secret" to open.
    ASSERT_EQ(file.setOwner("Secret", 0), 0);
    ASSERT_EQ(file.close(), 0);

    // Opened without a trailing '+', the '+' inside "a+b" splits the name and path("a") is tried
    // as the file, failing with 12. An empty, wrong or differently cased owner gives 51; only
    // "Secret" opens.
    struct Case {
        std::string opened;
        std::uint16_t status;
        std::string fileName;
    } cases[] = {
        {name, 12, path("a")},  // "b/own.dat" taken for the owner name
        {name + "+", 51, name},       {name + "+Wrong", 51, name},
        {name + "+secret", 51, name}, {name + "+Secret", 0, name},
    };
    for (const Case& c : cases) {
        BtrieveFile probe;
        EXPECT_EQ(probe.open(c.opened.c_str()), c.status) << c.opened;
        EXPECT_EQ(probe.isOpen(), c.status == 0) << c.opened;
        // fileName shows how the name was split, even when the open fails.
        EXPECT_EQ(probe.fileName().c_str(), c.fileName) << c.opened;
    }

    ASSERT_EQ(file.open((name + "+Secret").c_str()), 0);
    file.setDataLength(kRecordLength);
    EXPECT_EQ(file.stepFirst(key_, &record_), 0);
    EXPECT_EQ(record_.id, 1);
    ASSERT_EQ(file.clearOwner(), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(file.open((name + "+").c_str()), 0) << "no owner needed after Clear Owner";
}

TEST_F(EngineFile, MissingFileReportsFileNotFound) {
    BtrieveFile file;
    EXPECT_EQ(file.open(path("none.dat").c_str()), 12);
    EXPECT_FALSE(file.isOpen());
    // statusText puts the number in front of the message.
    EXPECT_STREQ(kvx::statusText(file.status()).c_str(), "12: File Not Found");
}

}  // namespace
