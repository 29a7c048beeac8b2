// DictionaryDef against a real dictionary made with the record manager:
// fields from field.ddf, indexes from index.ddf and from the open file's Stat,
// createFile, and every failure message of the loader.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"
#include "tests/dictionary/DictionaryFixture.h"

namespace kvx {
namespace {

using fixtures::CustomerLayout;
using fixtures::DictionaryFixture;

// Builds an engine file specification key by key, for data files whose keys
// the dictionary does not describe.
class SpecBuilder {
  public:
    // Writes the record length at byte 0 and the file flags at byte 10. The key count at byte 4
    // starts at zero and is raised by segment().
    explicit SpecBuilder(int recordLength, uint16_t fileFlags = 0) {
        writeUint16(spec_.data(), static_cast<uint16_t>(recordLength));
        writeUint16(spec_.data() + 2, 4096);
        writeUint16(spec_.data() + 10, fileFlags);
    }
    // One segment; keyNumber goes to offset 14 (honoured with file flag 0x400).
    SpecBuilder& segment(int offset, int length, int type, uint16_t flags, int keyNumber,
                         int acs = 0) {
        // Segments are appended at length_, which starts just past the 16-byte header. The first
        // lands at byte 16, the second at 32 and the third at 48, the same places the tests read
        // back from Stat.
        unsigned char* bytes = spec_.data() + length_;
        length_ += 16;
        // The key position is written one-based: a field at offset 4 is stored as 5.
        writeUint16(bytes, static_cast<uint16_t>(offset + 1));
        writeUint16(bytes + 2, static_cast<uint16_t>(length));
        // While typedKeys_ is set, every segment also gets 0x100, the extended-type flag, on top
        // of the flags passed in.
        writeUint16(bytes + 4, static_cast<uint16_t>(flags | (typedKeys_ ? 0x100 : 0)));
        bytes[10] = static_cast<unsigned char>(type);
        bytes[14] = static_cast<unsigned char>(keyNumber);
        bytes[15] = static_cast<unsigned char>(acs);
        // Only a segment without 0x10 adds one to the key count at byte 4. A 0x10 segment
        // therefore joins the one after it into one key: Name (0x10) followed by Cust No counts as
        // a single key.
        if (!(flags & 0x10))
            writeUint16(spec_.data() + 4, static_cast<uint16_t>(readUint16(spec_.data() + 4) + 1));
        return *this;
    }
    // Segments from here on leave out the extended-type flag (string keys).
    SpecBuilder& untyped() {
        typedKeys_ = false;
        return *this;
    }
    // A collating sequence after the key specifications.
    SpecBuilder& collatingSequence(const unsigned char table[256]) {
        // Writes a 9-byte header and the 256-byte table at the current end, 265 bytes in all. Call
        // it after the last segment(), because a segment added later would be written after the
        // table.
        const unsigned char header[9] = {0xAC, 'R', 'E', 'V', 'E', 'R', 'S', 'E', ' '};
        std::memcpy(spec_.data() + length_, header, 9);
        std::memcpy(spec_.data() + length_ + 9, table, 256);
        length_ += 265;
        return *this;
    }
    uint16_t create(const Estring& path) const {
        // Only the length_ bytes in use are handed to the engine, not the whole array.
        return BtrieveFile::create(spec_.data(), length_, path, true);
    }

  private:
    // 1024 bytes leaves room for what these tests build: three keys and one sequence take 16 + 48
    // + 265 = 329 bytes.
    std::array<unsigned char, 1024> spec_{};  // a few keys and one sequence
    int length_ = 16;
    bool typedKeys_ = true;
};

// Creates the data file from spec and opens it.
::testing::AssertionResult createAndOpen(const SpecBuilder& spec, const Estring& path,
                                         BtrieveFile& file) {
    // Returning an AssertionResult lets ASSERT_TRUE(createAndOpen(...)) stop the test and name the
    // failing step with its status.
    if (uint16_t status = spec.create(path))
        return ::testing::AssertionFailure() << "create: " << status;
    if (uint16_t status = file.open(path))
        return ::testing::AssertionFailure() << "open: " << status;
    return ::testing::AssertionSuccess();
}

// gtest constructs this class anew for each test, so every test gets its own temporary dictionary
// and its own registration of it.
class DictionaryLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs when the dictionary could not be
        // made.
        ASSERT_TRUE(fixture_.ok()) << "dictionary not made, status " << fixture_.status();
        // Clears any message left by an earlier test, so heading and detail checks see only what
        // this test's load reported.
        clearDictionaryMessage();
    }

    // Names are collected in list order, so comparing vectors checks the order as well as the
    // names.
    std::vector<Estring> fieldNames(FieldList& list) {
        std::vector<Estring> names;
        for (int i = 0; i < list.count(); ++i) names.push_back(list.peek(i)->name);
        return names;
    }

    DictionaryFixture fixture_;
};

// Fields are written out of offset order and must come back sorted by offset. Blanks in names
// become underscores, so Cust No becomes Cust_No, and field 106, of size 0, is left out.
TEST_F(DictionaryLoader, FieldsInOffsetOrderWithBlanksReplacedAndEmptyFieldsSkipped) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    // Another file's fields, with a file id that shares the low byte, stay out.
    fixture_.addFile(257, "Other", "other.dat");
    // File id 257 is 0x101, whose low byte equals the Customer id 1. Its field, and the one for
    // file 0, must not join the Customer list.
    fixture_.writer().addField(201, 257, "Other Field", kTypeString, 0, 10);
    fixture_.writer().addField(202, 0, "Zero File", kTypeString, 0, 10);
    ASSERT_TRUE(fixture_.ok());

    DictionaryDef definition(record.data(), path, nullptr);
    ASSERT_TRUE(definition.loaded);
    EXPECT_EQ(definition.fileId, CustomerLayout::kFileId);
    EXPECT_STREQ(definition.name, "Customer");
    EXPECT_STREQ(definition.location, path);
    std::vector<Estring> expected = {"Cust_No", "Name", "City", "Balance", "Since", "Remarks"};
    EXPECT_EQ(fieldNames(definition.fields), expected);
    // 63 is Since's offset 59 plus its 4 bytes, which is where Remarks starts.
    EXPECT_EQ(definition.recordExtent, CustomerLayout::kRecordExtent);  // the Note does not count

    // Lookup by name ignores letter case, so BALANCE and cust_no both match. Each field points
    // back at its list, and the list points at its definition.
    const FieldDef* balance = definition.fields.findByName("BALANCE");
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->decimals, 2);
    EXPECT_EQ(balance->recordOffset, CustomerLayout::kBalanceOffset);
    EXPECT_EQ(balance->owner, &definition.fields);
    EXPECT_EQ(definition.fields.definition, &definition);
    EXPECT_EQ(definition.fields.findByName("cust_no")->fieldId, 101);
}

TEST_F(DictionaryLoader, IndexesFromIndexDdfThenCreateFileMatchesTheDictionary) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    // A segment naming a field the file does not have is skipped.
    fixture_.writer().addIndexSegment(CustomerLayout::kFileId, 999, 2, 2, 0);
    ASSERT_TRUE(fixture_.ok());

    // With no open file (nullptr), the indexes come from index.ddf. The extra segment for field
    // 999 is dropped, leaving three segments, and highestIndex is 2 even though index 1 is empty.
    DictionaryDef planned(record.data(), path, nullptr);
    ASSERT_TRUE(planned.loaded);
    EXPECT_EQ(planned.highestIndex, 2);
    EXPECT_EQ(planned.segmentCount, 3);
    EXPECT_EQ(planned.indexes[1].count(), 0);
    ASSERT_EQ(planned.indexes[0].count(), 1);
    EXPECT_STREQ(planned.indexes[0].peek(0)->name, "Cust_No");
    ASSERT_EQ(planned.indexes[2].count(), 2);
    const FieldDef* city = planned.indexes[2].peek(0);
    const FieldDef* name = planned.indexes[2].peek(1);
    EXPECT_STREQ(city->name, "City");
    EXPECT_EQ(city->position, 0);
    EXPECT_EQ(name->position, 20);  // after the 20-byte City segment
    EXPECT_EQ(name->recordOffset, CustomerLayout::kNameOffset);
    EXPECT_EQ(city->flags & 0x420, 0x400);  // the dictionary's 0x20 becomes 0x400
    // Index segments are separate FieldDef entries whose owner is their index list, not the fields
    // list, and they are not shown.
    EXPECT_FALSE(city->shown);
    EXPECT_EQ(city->owner, &planned.indexes[2]);

    // A calculated field appended by the viewer does not make the last
    // stored field (the Note) lose its say over variable-length records.
    planned.fields.add(new FieldDef("Calc", "1", 5, 0));
    // createFile(false) builds the data file at location from the planned definition, with the
    // Calc field added above still in the list.
    ASSERT_EQ(planned.createFile(false), 0);
    EXPECT_EQ(planned.createFile(false), 59);  // an existing file is not replaced

    BtrieveFile file;
    ASSERT_EQ(file.open(path), 0);
    unsigned char stat[BtrieveFile::kStatBufferSize] = {};
    ASSERT_EQ(file.stat(stat), 0);
    // Stat returns the layout SpecBuilder writes: record length at 0, key count at 4, file flags
    // at 10, and 16-byte key specifications from byte 16, with the key number at byte 14 of each.
    EXPECT_EQ(readUint16(stat), CustomerLayout::kRecordExtent);
    EXPECT_EQ(stat[4], 2);  // two indexes
    uint16_t flags = readUint16(stat + 10);
    EXPECT_TRUE(flags & 0x01) << "a Note field last makes the records variable-length";
    EXPECT_TRUE(flags & 0x400) << "index numbers with a gap are honoured";
    // Read in order, the three segments are index 0, then both segments of index 2.
    EXPECT_EQ(stat[16 + 14], 0);
    EXPECT_EQ(stat[32 + 14], 2);
    EXPECT_EQ(stat[48 + 14], 2);

    // The definition built on the open file reads the same indexes back.
    DictionaryDef opened(record.data(), path, &file);
    // This definition was given the open file, so its indexes come from the file's Stat rather
    // than from index.ddf.
    ASSERT_TRUE(opened.loaded);
    EXPECT_EQ(opened.highestIndex, 2);
    EXPECT_EQ(opened.segmentCount, 3);
    EXPECT_EQ(opened.indexes[1].count(), 0);
    for (int i = 0; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fieldNames(opened.indexes[i]), fieldNames(planned.indexes[i]));
        for (int s = 0; s < opened.indexes[i].count(); ++s) {
            EXPECT_EQ(opened.indexes[i].peek(s)->position, planned.indexes[i].peek(s)->position);
            // The 0x4FF mask compares only the low flag byte and 0x400.
            EXPECT_EQ(opened.indexes[i].peek(s)->flags & 0x4FF,
                      planned.indexes[i].peek(s)->flags & 0x4FF);
        }
    }
}

// Inserts Cust No values 256, 1 and -5, then reads them back in index 0 order. On a little-endian
// host their bytes are 00 01 00 00, 01 00 00 00 and FB FF FF FF, so a byte-wise key would give
// 256, 1, -5. The expected -5, 1, 256 shows the created key compares signed values.
TEST_F(DictionaryLoader, CreatedFileOrdersNumericKeysByValue) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    DictionaryDef planned(record.data(), path, nullptr);
    ASSERT_EQ(planned.createFile(true), 0);
    BtrieveFile file;
    ASSERT_EQ(file.open(path), 0);
    for (int32_t id : {256, 1, -5}) {
        unsigned char data[CustomerLayout::kRecordExtent] = {};
        // The id fills Cust No at offset 0; the rest of the 63-byte record stays zero.
        std::memcpy(data, &id, 4);
        // Each insert is told the record length, 63 bytes.
        file.setDataLength(sizeof data);
        ASSERT_EQ(file.insert(data, 0), 0);
    }
    std::vector<int32_t> order;
    unsigned char key[256] = {};
    unsigned char data[512];
    // The length is set again before every read, so each one is offered the whole 512-byte buffer.
    file.setDataLength(sizeof data);
    // getFirst and getNext on key 0 walk index 0 until a nonzero status ends the loop.
    for (uint16_t status = file.getFirst(key, data, 0); status == 0;
         status = file.getNext(key, data, 0)) {
        int32_t id;
        std::memcpy(&id, data, 4);
        order.push_back(id);
        file.setDataLength(sizeof data);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{-5, 1, 256}));
}

// File flag 0x400 makes the engine keep the key numbers given at byte 14. Keys 1 and 4 therefore
// leave gaps at 0, 2 and 3, and highestIndex is 4. Name (0x10) and Cust No form key 1, and Cust
// No's position 30 follows the 30-byte Name segment.
TEST_F(DictionaryLoader, IndexesFromStatWithKeyNumbersGapsAndSegments) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    SpecBuilder spec(CustomerLayout::kRecordExtent, 0x400);
    spec.segment(CustomerLayout::kNameOffset, 30, 0, 0x01 | 0x10, 1)
        .segment(CustomerLayout::kCustNoOffset, 4, 1, 0x01, 1)
        .segment(CustomerLayout::kSinceOffset, 4, 3, 0x01, 4);
    BtrieveFile file;
    ASSERT_TRUE(createAndOpen(spec, path, file));

    DictionaryDef definition(record.data(), path, &file);
    ASSERT_TRUE(definition.loaded);
    EXPECT_EQ(definition.highestIndex, 4);
    EXPECT_EQ(definition.segmentCount, 3);
    EXPECT_EQ(definition.indexes[0].count(), 0);
    ASSERT_EQ(definition.indexes[1].count(), 2);
    EXPECT_EQ(definition.indexes[1].peek(0)->position, 0);
    EXPECT_EQ(definition.indexes[1].peek(1)->position, 30);
    EXPECT_STREQ(definition.indexes[1].peek(1)->name, "Cust_No");
    EXPECT_TRUE(definition.indexes[1].peek(0)->flags & 0x10);
    EXPECT_EQ(definition.indexes[2].count(), 0);
    EXPECT_EQ(definition.indexes[3].count(), 0);
    ASSERT_EQ(definition.indexes[4].count(), 1);
    EXPECT_STREQ(definition.indexes[4].peek(0)->name, "Since");

    // Reloading (after an index change) starts from empty lists.
    ASSERT_TRUE(definition.loadIndexesFromFile(file));
    // Counts of 3 and 2, not 6 and 4, show nothing was appended to the earlier lists.
    EXPECT_EQ(definition.segmentCount, 3);
    EXPECT_EQ(definition.indexes[1].count(), 2);
}

// The table maps each byte i to 255 - i, reversing byte order. Only the Name key carries 0x20,
// with sequence 0, so index 1 gets the table and index 0 gets none.
TEST_F(DictionaryLoader, CollatingSequenceFromStatGoesToTheIndexList) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    unsigned char reverse[256];
    for (int i = 0; i < 256; ++i) reverse[i] = static_cast<unsigned char>(255 - i);
    SpecBuilder spec(CustomerLayout::kRecordExtent);
    spec.segment(CustomerLayout::kCustNoOffset, 4, 1, 0, 0)
        .segment(CustomerLayout::kNameOffset, 30, 0, 0x01 | 0x20, 1, 0)
        .collatingSequence(reverse);
    BtrieveFile file;
    ASSERT_TRUE(createAndOpen(spec, path, file));

    DictionaryDef definition(record.data(), path, &file);
    ASSERT_TRUE(definition.loaded);
    ASSERT_EQ(definition.collatingSequenceCount, 1);
    EXPECT_EQ(definition.indexes[0].collatingTable, nullptr);
    ASSERT_NE(definition.indexes[1].collatingTable, nullptr);
    EXPECT_EQ(0, std::memcmp(definition.indexes[1].collatingTable, reverse, 256));
    const FieldDef* name = definition.indexes[1].peek(0);
    EXPECT_EQ(name->collatingNumber, 0);

    // Segments of that index (applied to key buffers) compare through the
    // sequence, reversed here; the record's field itself compares by bytes.
    unsigned char keyA[64] = {}, keyB[64] = {};
    std::memcpy(keyA, "Adams", 5);
    std::memcpy(keyB, "Baker", 5);
    // Key segments are at position 0 of a key buffer, so Adams and Baker sit at byte 0. Through
    // the table, 'A' (0x41) becomes 0xBE and 'B' (0x42) becomes 0xBD, so Adams sorts after Baker
    // and the result is 1.
    EXPECT_EQ(compareFieldValues(*name, keyA, keyB), 1);
    unsigned char recordA[CustomerLayout::kRecordExtent] = {},
                  recordB[CustomerLayout::kRecordExtent] = {};
    std::memcpy(recordA + CustomerLayout::kNameOffset, "Adams", 5);
    std::memcpy(recordB + CustomerLayout::kNameOffset, "Baker", 5);
    // The field from the fields list reads Name at record offset 4 and compares plain bytes. 'A'
    // comes before 'B', giving -1.
    EXPECT_EQ(compareFieldValues(*definition.fields.findByName("Name"), recordA, recordB), -1);

    // Re-creating the file from this definition carries the sequence along.
    Estring copyPath = fixture_.pathOf("copy.dat");
    // Changing location makes createFile write the copy and leave cust.dat alone.
    definition.location = copyPath;
    ASSERT_EQ(definition.createFile(false), 0);
    BtrieveFile copy;
    ASSERT_EQ(copy.open(copyPath), 0);
    DictionaryDef reread(record.data(), copyPath, &copy);
    ASSERT_NE(reread.indexes[1].collatingTable, nullptr);
    EXPECT_EQ(0, std::memcmp(reread.indexes[1].collatingTable, reverse, 256));
}

// untyped() leaves out 0x100, so the key over Cust No is a plain type 0 key. After re-creating the
// file, Stat must show the same low flag bits, 0x01, with no extended-type flag added.
TEST_F(DictionaryLoader, RecreatingAFileKeepsTheKeyFlagsItReported) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    // A key over the Integer field kept as a plain (string) key.
    SpecBuilder spec(CustomerLayout::kRecordExtent);
    spec.untyped().segment(CustomerLayout::kCustNoOffset, 4, 0, 0x01, 0);
    BtrieveFile file;
    ASSERT_TRUE(createAndOpen(spec, path, file));
    DictionaryDef definition(record.data(), path, &file);
    ASSERT_TRUE(definition.loaded);
    // The file is closed first, so createFile(true) can replace it at the same path.
    file.close();
    ASSERT_EQ(definition.createFile(true), 0);
    ASSERT_EQ(file.open(path), 0);
    unsigned char stat[BtrieveFile::kStatBufferSize] = {};
    ASSERT_EQ(file.stat(stat), 0);
    EXPECT_EQ(readUint16(stat + 16 + 4) & 0x1FF, 0x01);
}

// Closing field.ddf makes the field read fail. The definition is not loaded, and the heading
// carries the engine status with its text.
TEST_F(DictionaryLoader, FieldDdfReadErrorIsReported) {
    std::vector<unsigned char> record = fixture_.addCustomerFile("cust.dat");
    fixture_.writer().fieldDdf().close();
    DictionaryDef definition(record.data(), "cust.dat", nullptr);
    EXPECT_FALSE(definition.loaded);
    EXPECT_STREQ(lastDictionaryMessageHeading(), "3: File Not Open");
    EXPECT_STREQ(lastDictionaryMessageDetail(), "reading field list from field.ddf");
}

// Index 119 is one past the limit of 118 named in the detail.
TEST_F(DictionaryLoader, IndexNumberTooLargeInIndexDdf) {
    std::vector<unsigned char> record = fixture_.addCustomerFile("cust.dat");
    fixture_.writer().addIndexSegment(CustomerLayout::kFileId, 101, 119, 0, 0);
    DictionaryDef definition(record.data(), "cust.dat", nullptr);
    EXPECT_FALSE(definition.loaded);
    EXPECT_STREQ(lastDictionaryMessageHeading(), "Index number too large");
    EXPECT_STREQ(lastDictionaryMessageDetail(), "Limit is 118");
}

// The second key starts at offset 6, two bytes into Name, where no field begins. Index 1 cannot be
// matched to a field, so the whole load fails.
TEST_F(DictionaryLoader, KeyWhereNoFieldBegins) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    SpecBuilder spec(CustomerLayout::kRecordExtent);
    spec.segment(CustomerLayout::kCustNoOffset, 4, 1, 0, 0)
        .segment(CustomerLayout::kNameOffset + 2, 4, 0, 0, 1);
    BtrieveFile file;
    ASSERT_TRUE(createAndOpen(spec, path, file));
    DictionaryDef definition(record.data(), path, &file);
    EXPECT_FALSE(definition.loaded);
    EXPECT_STREQ(lastDictionaryMessageHeading(), "Error loading index 1");
    EXPECT_STREQ(lastDictionaryMessageDetail(), "Field not defined in dictionary");
}

// A file that was never opened makes Stat fail. The load still succeeds with no indexes,
// highestIndex -1, and no message.
TEST_F(DictionaryLoader, StatFailureMeansNoIndexes) {
    std::vector<unsigned char> record = fixture_.addCustomerFile("cust.dat");
    BtrieveFile notOpen;
    DictionaryDef definition(record.data(), "cust.dat", &notOpen);
    EXPECT_TRUE(definition.loaded);
    EXPECT_EQ(definition.highestIndex, -1);
    EXPECT_EQ(definition.segmentCount, 0);
    EXPECT_STREQ(lastDictionaryMessageHeading(), "");
}

// A file created with no keys gives highestIndex -2, which tells it apart from the -1 of a failed
// Stat.
TEST_F(DictionaryLoader, FileWithoutKeys) {
    Estring path = fixture_.pathOf("cust.dat");
    std::vector<unsigned char> record = fixture_.addCustomerFile(path);
    BtrieveFile file;
    ASSERT_TRUE(createAndOpen(SpecBuilder(CustomerLayout::kRecordExtent), path, file));
    DictionaryDef definition(record.data(), path, &file);
    EXPECT_TRUE(definition.loaded);
    EXPECT_EQ(definition.highestIndex, -2);
    EXPECT_EQ(definition.segmentCount, 0);
}

// The sink is a captureless lambda, so it keeps its count and heading in static locals. calls is
// reset because statics outlive a single run of the test.
TEST_F(DictionaryLoader, MessagesReachTheInstalledSink) {
    static int calls = 0;
    static Estring heading;
    calls = 0;
    DictionaryMessageSink previous = setDictionaryMessageSink([](const Estring& h, const Estring&) {
        ++calls;
        heading = h;
    });
    std::vector<unsigned char> record = fixture_.addCustomerFile("cust.dat");
    fixture_.writer().addIndexSegment(CustomerLayout::kFileId, 101, 200, 0, 0);
    DictionaryDef definition(record.data(), "cust.dat", nullptr);
    // The previous sink is restored right after the load, before any expectation, so later tests
    // do not report into this lambda.
    setDictionaryMessageSink(previous);
    // One load with index 200 must report exactly one message.
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(heading, "Index number too large");
}

}  // namespace
}  // namespace kvx
