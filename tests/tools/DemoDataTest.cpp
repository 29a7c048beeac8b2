// kvxdemo run as a subprocess into a temporary directory, then its result read
// back with the dictionary library: every file of file.ddf loads its
// definition, record counts, the keys the files were made with, every field of
// the every-type file through the text conversions and back, the owner name,
// the file that does not exist yet, and the same records for the same seed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryFiles.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"

namespace kvx {
namespace {

// exitCode stays -1 when popen fails or the child did not exit normally.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs ./kvxdemo (the build directory is the working directory) with args.
RunResult runDemo(const std::string& args) {
    RunResult result;
    // stderr is merged into the captured output, so usage and error text can be searched too. The
    // arguments pass through the shell unquoted, so "a b" becomes two arguments.
    std::string command = "./kvxdemo " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.out += buffer;
    int status = pclose(pipe);
    // A child ended by a signal gives -1, the same as a failed popen.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string makeTempDir() {
    char name[] = "/tmp/kvxdemo-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; on failure the empty string is returned.
    return mkdtemp(name) != nullptr ? name : "";
}

uint32_t recordCount(BtrieveFile& file) {
    unsigned char stat[BtrieveFile::kStatBufferSize] = {};
    if (file.stat(stat) != 0) return 0;
    // The record count is bytes 6 to 9 of the Stat buffer, little-endian: bytes 28 00 00 00 give
    // 40. A failed stat also gives 0, the same as an empty file.
    return static_cast<uint32_t>(stat[6] | stat[7] << 8 | stat[8] << 16 | stat[9] << 24);
}

std::string text(const Estring& s) {
    return s.c_str();
}

// Passed as --size; the expectations below want kSize customers and 5×kSize orders, that is 40 and
// 200.
constexpr int kSize = 40;

// One generated demo shared by the tests of the suite.
class DemoDataTest : public ::testing::Test {
  protected:
    // The demo runs once per suite. Its output, exit code and directory live in statics that every
    // test reads. If kvxdemo is missing, this still runs, and SetUp then skips each test.
    static void SetUpTestSuite() {
        dir_ = new std::string(makeTempDir());
        RunResult run = runDemo(*dir_ + " --size " + std::to_string(kSize));
        output_ = new std::string(run.out);
        exitCode_ = run.exitCode;
        // The owner name is printed between the quotes of its line.
        owner_ = new std::string;
        // Takes the text after `owner name "` up to the next quote. With no closing quote, find
        // gives npos and substr takes the rest of the output.
        size_t at = run.out.find("owner name \"");
        if (at != std::string::npos) {
            at += std::strlen("owner name \"");
            *owner_ = run.out.substr(at, run.out.find('"', at) - at);
        }
    }
    // remove_all with an error code, so a failed cleanup does not throw from teardown.
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(*dir_, ignored);
        delete dir_;
        delete output_;
        delete owner_;
    }

    void SetUp() override {
        // Checked before the exit-code assertion, so an unbuilt demo yields skipped tests, not
        // failures.
        if (access("./kvxdemo", X_OK) != 0 || access("./libbtrcalls.so", R_OK) != 0)
            GTEST_SKIP() << "kvxdemo or libbtrcalls.so not built in the build directory";
        ASSERT_EQ(exitCode_, 0) << *output_;
        const Estring dir = dir_->c_str();
        ASSERT_EQ(fileDdf_.open(addTrailingBackslash(dir) + "file.ddf"), 0);
        ASSERT_EQ(fieldDdf_.open(addTrailingBackslash(dir) + "field.ddf"), 0);
        ASSERT_EQ(indexDdf_.open(addTrailingBackslash(dir) + "index.ddf"), 0);
        // The process-wide dictionaryFiles() is pointed at this demo's three files. TearDown
        // restores the saved value, so other suites see what they had before.
        saved_ = dictionaryFiles();
        dictionaryFiles() = DictionaryFiles{&fileDdf_, &fieldDdf_, &indexDdf_};
    }
    void TearDown() override { dictionaryFiles() = saved_; }

    // file.ddf records in key 0 (file id) order.
    std::vector<std::vector<unsigned char>> fileRecords() {
        std::vector<std::vector<unsigned char>> records;
        unsigned char key[BtrieveFile::kKeyLength] = {};
        std::vector<unsigned char> record(ddf::kFileRecordSize);
        // The data length is reset before every read, because after a read dataLength() holds that
        // record's length, as the every-type test relies on.
        fileDdf_.setDataLength(ddf::kFileRecordSize);
        // Reading stops on the first nonzero status, so the end of the file and any error both
        // simply end the list.
        for (uint16_t s = fileDdf_.getFirst(key, record.data(), 0); s == 0;
             s = fileDdf_.getNext(key, record.data(), 0)) {
            records.push_back(record);
            fileDdf_.setDataLength(ddf::kFileRecordSize);
        }
        return records;
    }

    std::vector<unsigned char> fileRecord(const char* name) {
        for (auto& record : fileRecords()) {
            // A linear search by the fixed-width name. Callers detect "not found" by the empty
            // vector.
            if (fromFixed(record.data() + ddf::kFileNameOffset, ddf::kFileNameWidth) == name)
                return record;
        }
        return {};
    }

    // Locations are relative names meant beside the dictionary.
    Estring pathOf(const std::vector<unsigned char>& record) {
        // The record's location field is joined to the temporary directory, never used as an
        // absolute path.
        return addTrailingBackslash(dir_->c_str()) +
               fromFixed(record.data() + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
    }

    static std::string* dir_;
    static std::string* output_;
    static std::string* owner_;
    static int exitCode_;
    BtrieveFile fileDdf_;
    BtrieveFile fieldDdf_;
    BtrieveFile indexDdf_;
    DictionaryFiles saved_;
};

std::string* DemoDataTest::dir_ = nullptr;
std::string* DemoDataTest::output_ = nullptr;
std::string* DemoDataTest::owner_ = nullptr;
int DemoDataTest::exitCode_ = -1;

// Each file must load its definition and match its row for record count, field count and
// highestIndex. The names list also checks the file-id order, including Suppliers.
TEST_F(DemoDataTest, EveryFileLoadsItsDefinitionAndHoldsTheExpectedRecords) {
    struct Expected {
        uint32_t records;
        int fields;
        int highestIndex;
    };
    const std::map<std::string, Expected> expected = {
        {"Files", {9, 5, 1}},          {"Fields", {83, 8, 4}},         {"Indexes", {39, 5, 2}},
        {"Customers", {kSize, 12, 2}}, {"Orders", {5 * kSize, 10, 3}}, {"Products", {96, 7, 1}},
        {"All Types", {24, 27, 4}},    {"Payroll", {20, 5, 2}},
    };
    std::vector<std::string> names;
    for (const auto& record : fileRecords()) {
        const std::string name =
            text(fromFixed(record.data() + ddf::kFileNameOffset, ddf::kFileNameWidth));
        names.push_back(name);
        // Suppliers is listed in file.ddf but has no data file yet.
        if (name == "Suppliers") continue;  // does not exist yet (below)
        SCOPED_TRACE(name);
        const Estring path = pathOf(record);
        BtrieveFile file;
        // Only Payroll is opened with "+" and the printed owner name appended to its path.
        const Estring owner = name == "Payroll" ? Estring("+") + owner_->c_str() : Estring();
        ASSERT_EQ(file.open(path + owner), 0) << path.c_str();
        DictionaryDef definition(record.data(), path, &file);
        ASSERT_TRUE(definition.loaded) << lastDictionaryMessageHeading().c_str();
        ASSERT_EQ(expected.count(name), 1u);
        const Expected& want = expected.at(name);
        EXPECT_EQ(recordCount(file), want.records);
        EXPECT_EQ(definition.fields.count(), want.fields);
        EXPECT_EQ(definition.highestIndex, want.highestIndex);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Files", "Fields", "Indexes", "Customers", "Orders",
                                               "Products", "All Types", "Payroll", "Suppliers"}));
}

// Each case names a segment by key number and position, the field it must be, the flag bits that
// must be set and the bits that must be clear. A zero mask makes that half of the check pass
// trivially.
TEST_F(DemoDataTest, FilesCarryTheKeysTheirDictionarySays) {
    struct Segment {
        const char* file;
        int index;
        int segment;
        const char* field;
        uint16_t flagsSet;
        uint16_t flagsClear;
    } cases[] = {
        {"Customers", 0, 0, "Customer_No", 0, 0x01},
        {"Customers", 1, 0, "Name", 0x01 | 0x400, 0},
        {"Customers", 2, 1, "City", 0x01 | 0x400, 0},
        {"Orders", 0, 0, "Order_No", 0, 0x01},
        {"Orders", 1, 1, "Order_Date", 0x01 | 0x40, 0},
        {"Orders", 2, 0, "Order_Date", 0x40, 0},
        {"Products", 0, 0, "Product_Code", 0x400, 0x01},
        {"All Types", 2, 0, "Sequence", 0, 0x01},
        {"All Types", 3, 0, "Day", 0x40, 0},
        {"All Types", 3, 1, "Small", 0x01, 0x40},
        {"All Types", 4, 0, "Packed", 0x01, 0},
        {"Fields", 4, 2, "Decimals", 0x01, 0},
    };
    for (const Segment& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.file << " index " << c.index << " segment " << c.segment);
        const auto record = fileRecord(c.file);
        ASSERT_FALSE(record.empty());
        BtrieveFile file;
        ASSERT_EQ(file.open(pathOf(record)), 0);
        DictionaryDef definition(record.data(), pathOf(record), &file);
        ASSERT_TRUE(definition.loaded);
        // indexes is indexed by key number and peek by segment position; a missing segment gives
        // null.
        const FieldDef* segment = definition.indexes[c.index].peek(c.segment);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(text(segment->name), c.field);
        EXPECT_EQ(segment->flags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(segment->flags & c.flagsClear, 0);
    }
}

// The every-type file must contain each type code 0 to 19. Every field of every record must
// survive fieldToText then textToField, except five types that show empty text and refuse
// conversion.
TEST_F(DemoDataTest, EveryTypeFileRoundTripsEachFieldThroughItsText) {
    const auto record = fileRecord("All Types");
    ASSERT_FALSE(record.empty());
    BtrieveFile file;
    ASSERT_EQ(file.open(pathOf(record)), 0);
    DictionaryDef definition(record.data(), pathOf(record), &file);
    ASSERT_TRUE(definition.loaded);

    std::vector<bool> typeSeen(20, false);
    for (int i = 0; i < definition.fields.count(); ++i) {
        const int type = definition.fields.peek(i)->type;
        // Codes of 20 and above are ignored here; only 0 to 19 must appear.
        if (type < 20) typeSeen[static_cast<size_t>(type)] = true;
    }
    for (int type = 0; type < 20; ++type)
        EXPECT_TRUE(typeSeen[static_cast<size_t>(type)]) << "type " << type;
    EXPECT_EQ(file.fileFlags() & 0x01, 0x01);  // the Note makes records variable-length

    std::vector<unsigned char> buffer(32768);
    unsigned char key[BtrieveFile::kKeyLength] = {};
    int records = 0;
    file.setDataLength(static_cast<uint16_t>(buffer.size()));
    // Steps through the records in physical order, not by any key.
    for (uint16_t s = file.stepFirst(key, buffer.data()); s == 0;
         s = file.stepNext(key, buffer.data())) {
        ++records;
        const int length = file.dataLength();
        for (int i = 0; i < definition.fields.count(); ++i) {
            const FieldDef& field = *definition.fields.peek(i);
            SCOPED_TRACE(::testing::Message()
                         << "record " << records << " field " << field.name.c_str());
            const Estring shown = fieldToText(field, buffer.data(), false);
            // The conversion writes into a copy, so later fields still read the record as stored.
            std::vector<unsigned char> copy(buffer);
            const bool converted = textToField(field, copy.data(), shown.c_str());
            switch (field.type) {
                case kTypeMoney:
                case kTypeNumeric:
                case kTypeLvar:
                case kTypeNumericSTS:
                case kTypeNumericSA:
                    EXPECT_TRUE(shown.isEmpty());
                    EXPECT_FALSE(converted);
                    break;
                default:
                    EXPECT_FALSE(shown.isEmpty());
                    EXPECT_TRUE(converted) << shown.c_str();
                    // The round trip must reproduce exactly the same text, not just convert
                    // without error.
                    EXPECT_EQ(text(fieldToText(field, copy.data(), false)), text(shown));
                    break;
            }
        }
        // The Note is the record's end: fixed part, its text and its NUL.
        const FieldDef* note = definition.fields.findByName("Note");
        ASSERT_NE(note, nullptr);
        // Worked as: the Note's offset plus its string length plus one for the terminating NUL.
        EXPECT_EQ(length, note->position +
                              static_cast<int>(std::strlen(
                                  reinterpret_cast<const char*>(buffer.data() + note->position))) +
                              1);
        // Reset before the next step so a longer record is not cut to this one's length.
        file.setDataLength(static_cast<uint16_t>(buffer.size()));
    }
    EXPECT_EQ(records, 24);
}

// Opening Payroll with no owner and with a wrong owner both give status 51; only the printed
// eight-character name opens it.
TEST_F(DemoDataTest, PayrollNeedsItsPrintedOwnerName) {
    const auto record = fileRecord("Payroll");
    ASSERT_FALSE(record.empty());
    ASSERT_EQ(owner_->size(), 8u) << *output_;
    const Estring path = pathOf(record);
    BtrieveFile file;
    EXPECT_EQ(file.open(path), 51);
    EXPECT_EQ(file.open(path + "+wrong"), 51);
    EXPECT_EQ(file.open(path + "+" + owner_->c_str()), 0);
    EXPECT_EQ(recordCount(file), 20u);
}

// Before creation the open gives status 12. After createFile from the dictionary alone, the file
// opens and its definition loads with key numbers 0 and 2 kept.
TEST_F(DemoDataTest, SuppliersDoesNotExistUntilCreatedFromTheDictionary) {
    const auto record = fileRecord("Suppliers");
    ASSERT_FALSE(record.empty());
    const Estring path = pathOf(record);
    BtrieveFile file;
    ASSERT_EQ(file.open(path), 12);

    // What the program does after "File does not exist, create it?".
    DictionaryDef fromDictionary(record.data(), path, nullptr);
    ASSERT_TRUE(fromDictionary.loaded);
    ASSERT_EQ(fromDictionary.createFile(false), 0);
    ASSERT_EQ(file.open(path), 0);
    DictionaryDef fromFile(record.data(), path, &file);
    ASSERT_TRUE(fromFile.loaded);
    // Index numbers 0 and 2 survive the gap at 1.
    EXPECT_EQ(fromFile.highestIndex, 2);
    EXPECT_EQ(fromFile.indexes[1].count(), 0);
    ASSERT_EQ(fromFile.indexes[2].count(), 1);
    EXPECT_EQ(text(fromFile.indexes[2].peek(0)->name), "Name");
    file.close();
    std::error_code ignored;
    // The data file and its side files are removed, so a rerun finds Suppliers missing again.
    for (const char* suffix : {"", "-wal", "-shm", "-btrlock"})
        std::filesystem::remove(std::string(path.c_str()) + suffix, ignored);
}

// A second demo with size 3 and a given owner name. Its first customer must equal the first
// customer of the 40-customer demo, so the generated records do not depend on --size.
TEST_F(DemoDataTest, AGivenOwnerNameAndTheSameSeedGiveTheSameCustomers) {
    const std::string other = makeTempDir();
    RunResult run = runDemo(other + " --size 3 --owner Demo1");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("owner name \"Demo1\""), std::string::npos) << run.out;

    BtrieveFile payroll;
    EXPECT_EQ(payroll.open(Estring(other.c_str()) + "/payroll.dat+Demo1"), 0);

    // Customer 1 of a small and a bigger demo are the same record.
    std::vector<unsigned char> a(512), b(512);
    for (auto [dir, bytes] : {std::pair{*dir_, &a}, std::pair{other, &b}}) {
        BtrieveFile customers;
        ASSERT_EQ(customers.open(Estring(dir.c_str()) + "/customer.dat"), 0);
        unsigned char key[BtrieveFile::kKeyLength] = {};
        customers.setDataLength(static_cast<uint16_t>(bytes->size()));
        ASSERT_EQ(customers.getFirst(key, bytes->data(), 0), 0);
    }
    EXPECT_EQ(a, b);
    // Payroll stays open until after the comparison and is closed before its directory is removed.
    payroll.close();
    std::error_code ignored;
    std::filesystem::remove_all(other, ignored);
}

TEST(DemoArguments, BadArgumentsGiveUsage) {
    if (access("./kvxdemo", X_OK) != 0) GTEST_SKIP() << "kvxdemo not built";
    // Each set is refused: no directory, a size of 0, a size that is not a number, an
    // eleven-character owner name, and two directories. Every one must exit with 2 and print
    // usage.
    for (const char* args :
         {"", "--size 0 /tmp/x", "/tmp/x --size many", "/tmp/x --owner toolongname", "a b"}) {
        SCOPED_TRACE(args);
        RunResult run = runDemo(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.out.find("usage: kvxdemo"), std::string::npos);
    }
}

}  // namespace
}  // namespace kvx
