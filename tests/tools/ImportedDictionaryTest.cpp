// A native dictionary directory (FILE.DDF, FIELD.DDF, INDEX.DDF and one data
// file named by a DOS location), converted with ./kvxutil import and then
// opened by the program's main flow on the in-memory console: the file list
// names the file, Enter opens the grid over the converted records in key order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/DictionaryOpen.h"
#include "app/MainFlow.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/LegacyFileBuilder.h"
#include "tui/InputEvent.h"
#include "tui/MemoryConsole.h"

extern char** environ;

namespace kvx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BuiltKey;

// Legacy key flags used below.
constexpr int kDup = 0x01;
constexpr int kModifiable = 0x02;
constexpr int kSegmented = 0x10;
constexpr int kExtendedType = 0x100;
constexpr int kCaseInsensitive = 0x400;
constexpr int kStringKey = 0;
constexpr int kIntegerKey = 1;

constexpr int16_t kCustomerFileId = 5;
constexpr int kCustomerLength = 32;  // Id (Integer 2), Name (String 20), City (String 10)

void putText(Bytes& record, size_t at, size_t width, const char* text) {
    std::memset(record.data() + at, ' ', width);
    std::memcpy(record.data() + at, text, std::min(width, std::strlen(text)));
}

Bytes fileRecord(int16_t id, const char* name, const char* location) {
    Bytes r(97, 0);
    test::putLe16(r, 0, id);
    putText(r, 2, 20, name);
    putText(r, 22, 64, location);
    return r;
}

Bytes fieldRecord(int16_t id, int16_t fileId, const char* name, int type, int offset, int size) {
    Bytes r(32, 0);
    test::putLe16(r, 0, id);
    test::putLe16(r, 2, fileId);
    putText(r, 4, 20, name);
    r[24] = static_cast<uint8_t>(type);
    test::putLe16(r, 25, offset);
    test::putLe16(r, 27, size);
    return r;
}

Bytes indexRecord(int16_t fileId, int16_t fieldId, int number, int segment, int flags) {
    Bytes r(10, 0);
    test::putLe16(r, 0, fileId);
    test::putLe16(r, 2, fieldId);
    test::putLe16(r, 4, number);
    test::putLe16(r, 6, segment);
    test::putLe16(r, 8, flags);
    return r;
}

Bytes customerRecord(int16_t id, const char* name, const char* city) {
    Bytes r(kCustomerLength, 0);
    test::putLe16(r, 0, id);
    putText(r, 2, 20, name);
    putText(r, 22, 10, city);
    return r;
}

// A pre-6.0 image whose keys may have several segments: segments lists every
// segment specification in order (kSegmented on all but a key's last), and
// the control record then counts keys, not segments.
Bytes buildFile(int recordLength, const std::vector<BuiltKey>& segments, int keyCount,
                const std::vector<Bytes>& records) {
    Bytes image = test::buildPre6File(recordLength, segments, records, {}, 1024);
    test::putLe16(image, 0x14, keyCount);
    return image;
}

BuiltKey integerSegment(int position0, int length, int flags) {
    return {position0, length, kExtendedType | flags, kIntegerKey};
}

BuiltKey stringSegment(int position0, int length, int flags) {
    return {position0, length, kExtendedType | kCaseInsensitive | flags, kStringKey};
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs ./kvxutil with args (stdin /dev/null, stderr into errPath); the exit code.
int runKvxutil(std::vector<std::string> args, const std::string& errPath) {
    args.insert(args.begin(), "./kvxutil");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    int code = -1;
    if (posix_spawn(&pid, "./kvxutil", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DictionaryNames {
    const char* fileDdf;
    const char* fieldDdf;
    const char* indexDdf;
};

// Writes the native dictionary and its data file into source. The location is
// the DOS path as stored; the data file lies at dataDir/dataName below source,
// the names in other letter cases than the location's.
void buildNativeDictionary(const std::string& source, const DictionaryNames& names,
                           const char* location, const char* dataDir, const char* dataName) {
    ASSERT_EQ(::mkdir(source.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((source + "/" + dataDir).c_str(), 0700), 0);

    // file.ddf: key 0 file id, key 1 name.
    std::vector<Bytes> files = {fileRecord(kCustomerFileId, "Customers", location)};
    ASSERT_TRUE(writeFile(
        source + "/" + names.fileDdf,
        buildFile(97, {integerSegment(0, 2, kModifiable), stringSegment(2, 20, kDup)}, 2, files)));

    // field.ddf: keys 0 field id, 1 file id, 2 name, 3 file id + name,
    // 4 file id + offset + decimals.
    std::vector<Bytes> fields = {fieldRecord(12, kCustomerFileId, "City", 0, 22, 10),
                                 fieldRecord(10, kCustomerFileId, "Id", 1, 0, 2),
                                 fieldRecord(11, kCustomerFileId, "Name", 0, 2, 20)};
    std::vector<BuiltKey> fieldKeys = {
        integerSegment(0, 2, kModifiable),
        integerSegment(2, 2, kDup),
        stringSegment(4, 20, kDup),
        integerSegment(2, 2, kDup | kSegmented),
        stringSegment(4, 20, kDup),
        integerSegment(2, 2, kDup | kSegmented),
        integerSegment(25, 2, kDup | kSegmented),
        integerSegment(29, 1, kDup),
    };
    ASSERT_TRUE(writeFile(source + "/" + names.fieldDdf, buildFile(32, fieldKeys, 5, fields)));

    // index.ddf: keys 0 file id, 1 field id, 2 file id + index number + segment.
    // (Index 1, on Name, case-insensitive with duplicates, comes last.)
    std::vector<Bytes> indexes = {indexRecord(kCustomerFileId, 10, 0, 0, 0),
                                  indexRecord(kCustomerFileId, 11, 1, 0, 0x20 | kDup)};
    std::vector<BuiltKey> indexKeys = {
        integerSegment(0, 2, kDup),
        integerSegment(2, 2, kDup),
        integerSegment(0, 2, kDup | kSegmented),
        integerSegment(4, 2, kDup | kSegmented),
        integerSegment(6, 2, kDup),
    };
    ASSERT_TRUE(writeFile(source + "/" + names.indexDdf, buildFile(10, indexKeys, 3, indexes)));

    // The data file: key 0 on Id, key 1 on Name; records stored out of key order.
    std::vector<Bytes> customers = {customerRecord(3, "Grace Hopper", "Arlington"),
                                    customerRecord(1, "Ada Lovelace", "London"),
                                    customerRecord(2, "Alan Turing", "Wilmslow")};
    ASSERT_TRUE(
        writeFile(source + "/" + dataDir + "/" + dataName,
                  buildFile(kCustomerLength, {integerSegment(0, 2, 0), stringSegment(2, 20, kDup)},
                            2, customers)));
}

struct ImportCase {
    DictionaryNames names;  // as the native directory holds them
    const char* location;   // stored in file.ddf
    const char* dataDir;    // on disk below the dictionary directory
    const char* dataName;
};

TEST(ImportedDictionaryTest, ConvertedDictionaryOpensInTheProgramAndShowsTheRecords) {
    if (::access("./kvxutil", X_OK) != 0 || ::access("./libbtrcalls.so", R_OK) != 0)
        GTEST_SKIP() << "kvxutil or libbtrcalls.so not built in the build directory";
    unsetenv("KVX_ENGINE");
    unsetenv("DDFPATH");

    const ImportCase cases[] = {
        {{"file.ddf", "field.ddf", "index.ddf"}, "C:\\Data\\CUSTOMER.dat", "DATA", "Customer.DAT"},
        // As copied from a DOS disk: every name in capitals.
        {{"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}, "c:\\data\\customer.dat", "DATA", "CUSTOMER.DAT"},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(std::string(c.names.fileDdf) + " " + c.location);
        apptest::ScratchDirectory scratch;
        ASSERT_FALSE(scratch.path().empty());
        std::string source = scratch.file("native");
        std::string dest = scratch.file("converted");
        buildNativeDictionary(source, c.names, c.location, c.dataDir, c.dataName);
        if (HasFatalFailure()) return;

        std::string errPath = scratch.file("import.err");
        ASSERT_EQ(runKvxutil({"import", source, dest}, errPath), 0) << slurp(errPath);

        MemoryConsole console{80, 25};
        ScopedConsole use{console};
        console.fill('.', 0x07);
        int steps = 0;
        bool listSeen = false;
        bool gridSeen = false;
        console.setIdleHandler([&](MemoryConsole& con) {
            ++steps;
            if (steps == 1) {
                // The file list: the dictionary name and the location as stored.
                listSeen = con.findText("Customers") && con.findText(c.location);
                EXPECT_TRUE(listSeen) << con.screenText();
                apptest::typeKeys(con, {key::Enter});
            } else if (steps == 2) {
                // The grid: title, headings and the field texts in key order.
                int x = 0;
                int yAda = -1, yAlan = -1, yGrace = -1;
                gridSeen = con.findText(" Customers ") && con.findText("Ada Lovelace", &x, &yAda) &&
                           con.findText("Alan Turing", &x, &yAlan) &&
                           con.findText("Grace Hopper", &x, &yGrace);
                EXPECT_TRUE(gridSeen) << con.screenText();
                for (const char* text : {"Id", "Name", "City", "London", "Wilmslow", "Arlington"})
                    EXPECT_TRUE(con.findText(text)) << "missing: " << text << "\n"
                                                    << con.screenText();
                EXPECT_LT(yAda, yAlan);
                EXPECT_LT(yAlan, yGrace);
                EXPECT_FALSE(con.findText("Error")) << con.screenText();
                apptest::typeKeys(con, {key::altLetter('x')});
            } else if (steps < 20) {
                apptest::typeKeys(con, {key::Escape});
            }
        });
        std::vector<std::string> arguments = {"kvx", "-d", dest};
        const char* argv[] = {arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str()};
        int code = runMainFlow(3, argv);
        console.setIdleHandler(nullptr);
        // The dictionary stays open after the flow (the program ends there).
        fileDdf.close();
        fieldDdf.close();
        indexDdf.close();
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(listSeen);
        EXPECT_TRUE(gridSeen);
        EXPECT_EQ(steps, 2) << console.screenText();
    }
}

}  // namespace
}  // namespace kvx
