// kvxutil run as a subprocess against the record manager: importing each legacy
// fixture (counts, record bytes, key order, distinct values), refusals that leave
// nothing behind, save/load round trips, malformed unload files, usage errors.
// The results are read back through the engine's C entry.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "tests/tools/FixtureFiles.h"
#include "tests/tools/LegacyFileBuilder.h"
#include "tools/kvxutil/Engine.h"
#include "tools/kvxutil/LegacyReader.h"

// Declares the process environment so that posix_spawn hands the test's own variables to the tool;
// the owner test relies on this when it sets KVX_OWNER just before a run.
extern char** environ;

namespace kvx {
namespace {

using test::fixturePath;
using test::readWholeFile;
using Bytes = std::vector<uint8_t>;

// Outcome of one tool run: exitCode stays -1 when the spawn itself fails, and out and err hold
// everything the tool wrote to stdout and stderr.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as raw bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ToolTest : public testing::Test {
  protected:
    // Skips rather than fails when the tool or the engine library is missing from the working
    // directory, so the tests must run from the build directory; otherwise each test gets its own
    // fresh temporary directory and a loaded engine.
    void SetUp() override {
        if (::access("./kvxutil", X_OK) != 0 || ::access("./libbtrcalls.so", R_OK) != 0)
            GTEST_SKIP() << "kvxutil or libbtrcalls.so not built in the build directory";
        // mkdtemp rewrites the trailing X characters in place, so the template must be a writable
        // array and not a string literal.
        char dirTemplate[] = "/tmp/kvxutil-test-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        dir_ = dirTemplate;
        Estring reason;
        // The engine is loaded in-process so results can be read back without going through the
        // tool under test.
        ASSERT_TRUE(engine_.load(reason)) << reason.c_str();
    }

    // dir_ is still empty when SetUp skipped before creating the directory, so there is nothing to
    // remove; the exit status of rm is deliberately ignored.
    void TearDown() override {
        if (dir_.empty()) return;
        std::string command = "rm -rf '" + dir_ + "'";
        int ignored = std::system(command.c_str());
        (void)ignored;
    }

    // Names starting with a dot, such as the capture files of run, are left out by entries().
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs ./kvxutil with args; stdin is /dev/null so no owner prompt can wait.
    RunResult run(std::vector<std::string> args) {
        // argv[0] is the program path; args is taken by value, so the pointers from data() stay
        // valid until the spawn has copied them.
        args.insert(args.begin(), "./kvxutil");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Capture files sit in the test directory under dot names, so entries() never lists them,
        // and they are unlinked after reading.
        std::string outPath = path(".out"), errPath = path(".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        RunResult result;
        // When the spawn fails, exitCode stays -1 and the capture files read back empty.
        if (posix_spawn(&pid, "./kvxutil", &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A death by signal is reported as 128 plus the signal number, so a crash on signal 11
            // gives 139 and can never be mistaken for a normal exit code.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = slurp(outPath);
        result.err = slurp(errPath);
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        return result;
    }

    // All records in physical order (Step) or in the order of key k (Get).
    std::vector<Bytes> walk(const std::string& file, int key = -1) {
        // Records a failure and returns an empty list when the file will not open.
        EngineFile f(engine_);
        std::vector<Bytes> records;
        int status = f.open(file.c_str(), Estring(), BTR_MODE_READ_ONLY);
        EXPECT_EQ(status, 0) << file;
        if (status != 0) return records;
        Bytes record;
        // A negative key walks with Step operations (physical order); a key number walks with Get
        // operations along that key.
        int first = key >= 0 ? BTR_GET_FIRST : BTR_STEP_FIRST;
        int next = key >= 0 ? BTR_GET_NEXT : BTR_STEP_NEXT;
        // Reads until the first non-zero status and keeps each record in the order delivered.
        for (status = f.read(first, key, record); status == 0; status = f.read(next, key, record))
            records.push_back(record);
        // End of file is the only acceptable way for the walk to stop; any other status fails the
        // test.
        EXPECT_EQ(status, BTR_STATUS_END_OF_FILE);
        return records;
    }

    // True only when both open and stat return 0; the && keeps stat from being called on a file
    // that failed to open.
    bool statOf(const std::string& file, FileDescription& d, StatFigures& figures) {
        EngineFile f(engine_);
        return f.open(file.c_str(), Estring(), BTR_MODE_READ_ONLY) == 0 && f.stat(d, figures) == 0;
    }

    // Lists the visible names in the test directory, sorted so comparisons do not depend on
    // readdir order; an unreadable directory gives an empty list.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir_.c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        if (d) ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Empty until SetUp has created the directory; TearDown uses this to tell whether anything
    // needs removing.
    std::string dir_;
    // One engine instance serves both the read-back helpers and the direct C entry calls of the
    // owner test.
    EngineLibrary engine_;
};

// An order-preserving encoding of a key, written for this test from the key
// rules (strings through their collating sequence, integers big-endian with the
// sign flipped), to check the order Get First/Get Next delivers.
Bytes encodeKey(const KeyDescription& key, const FileDescription& d, const Bytes& record) {
    Bytes out;
    // Segment encodings are concatenated in key order, so an earlier segment decides the
    // comparison before any later one.
    for (const SegmentDescription& s : key.segments) {
        // Segment positions are 1-based, hence the -1.
        const uint8_t* p = record.data() + s.position - 1;
        Bytes part;
        // Types 0 and 11 are compared byte by byte, like strings.
        if (s.type == 0 || s.type == 11) {
            int n = s.length;
            // Type 11 stops at the first zero byte, or at the full segment length if there is
            // none.
            if (s.type == 11) n = static_cast<int>(std::find(p, p + s.length, 0) - p);
            for (int i = 0; i < n; ++i) {
                uint8_t c = p[i];
                // With flag 0x20 each byte is replaced through the collating sequence numbered
                // acsNumber in the file description.
                if (s.flags & 0x20) {
                    c = d.collatingSequences[s.acsNumber][9 + c];
                } else if ((s.flags & 0x400) && c >= 'a' && c <= 'z') {
                    c = static_cast<uint8_t>(c - 32);
                }
                part.push_back(c);
            }
            // The two appended zero bytes keep "ab" below "abc" even when later segments follow:
            // after "ab" the comparison meets 0 against 'c', not the next segment's bytes.
            if (s.type == 11) part.insert(part.end(), {0, 0});
        } else {
            // Other types are stored low byte first; reversing them makes byte order match numeric
            // order.
            for (int i = s.length - 1; i >= 0; --i) part.push_back(p[i]);
            // Flipping the top bit of types 1 and 15 puts negative values first: -1 stored as FF
            // FF becomes 7F FF, and 1 stored as 01 00 becomes 80 01.
            if (s.type == 1 || s.type == 15) part[0] ^= 0x80;
        }
        // Inverting every byte of a segment reverses the order that segment imposes.
        if (s.flags & 0x40) {
            for (uint8_t& b : part) b = static_cast<uint8_t>(~b);
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Fixtures the tool is expected to convert; the refusal cases below are built by damaging copies
// of some of them.
const char* const kImportable[] = {"MBBSEMU.DAT", "VARIABLE.DAT", "MBMGEPLT.DAT",
                                   "GALTELA.DAT", "WGSMENU2.DAT", "MULTIACS.DAT"};

TEST_F(ToolTest, EachFixtureImportsWithItsRecordsKeysAndOrder) {
    KVX_REQUIRE_FIXTURES();
    for (const char* name : kImportable) {
        SCOPED_TRACE(name);
        // The legacy file is parsed in-process, independently of the tool, to get the expected
        // counts, description, distinct values and records.
        Bytes bytes = readWholeFile(fixturePath(name));
        LegacyFile legacy;
        Estring reason;
        ASSERT_TRUE(readLegacyFile(bytes.data(), bytes.size(), legacy, reason)) << reason.c_str();

        RunResult r = run({"import", fixturePath(name), path(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The tool's summary must state the declared record count followed by " records".
        EXPECT_NE(r.out.find(std::to_string(legacy.declaredRecords) + " records"),
                  std::string::npos)
            << r.out;

        FileDescription d;
        StatFigures figures;
        // Reading the imported file's description back checks that the record length, page size,
        // flags and key count all carry over.
        ASSERT_TRUE(statOf(path(name), d, figures));
        EXPECT_EQ(figures.recordCount, legacy.declaredRecords);
        EXPECT_EQ(d.recordLength, legacy.description.recordLength);
        EXPECT_EQ(d.pageSize, legacy.description.pageSize);
        EXPECT_EQ(d.fileFlags, legacy.description.fileFlags);
        ASSERT_EQ(d.keys.size(), legacy.description.keys.size());
        // The legacy index's own count of distinct values checks the collation.
        EXPECT_EQ(figures.distinctValues, legacy.distinctValues);

        // Compared with the legacy records byte for byte, in the same order.
        std::vector<Bytes> physical = walk(path(name));
        EXPECT_EQ(physical, legacy.records);  // same bytes, original physical order

        for (const KeyDescription& key : d.keys) {
            SCOPED_TRACE(key.keyNumber);
            std::vector<Bytes> ordered = walk(path(name), key.keyNumber);
            EXPECT_EQ(ordered.size(), physical.size());
            // Keys never decrease; equal keys keep their insertion (physical) order.
            std::multimap<Bytes, size_t> places;
            for (size_t i = 0; i < physical.size(); ++i) places.emplace(physical[i], i);
            Bytes previousKey;
            size_t previousPlace = 0;
            for (size_t i = 0; i < ordered.size(); ++i) {
                auto at = places.find(ordered[i]);
                // Every record delivered along the key must have a physical counterpart; erasing
                // the match stops one record from being counted twice.
                ASSERT_NE(at, places.end());
                size_t place = at->second;
                places.erase(at);
                Bytes k = encodeKey(key, d, ordered[i]);
                if (i > 0) {
                    // Encodings compare as byte vectors; ASSERT stops this key at its first
                    // out-of-order entry.
                    ASSERT_LE(previousKey, k) << "entry " << i;
                    // Equal keys must keep physical order, so two records sharing a key must
                    // appear in their physical order.
                    if (previousKey == k) {
                        EXPECT_LT(previousPlace, place) << "entry " << i;
                    }
                }
                previousKey = k;
                previousPlace = place;
            }
        }
        // The stat output must contain the record count and key count as whole lines.
        RunResult stat = run({"stat", path(name)});
        EXPECT_EQ(stat.exitCode, 0) << stat.err;
        EXPECT_NE(stat.out.find("Records: " + std::to_string(legacy.declaredRecords) + "\n"),
                  std::string::npos);
        EXPECT_NE(stat.out.find("Keys: " + std::to_string(d.keys.size()) + "\n"),
                  std::string::npos);
        // A zero exit from check means the tool's invariant checks pass on the fresh import.
        RunResult check = run({"check", path(name)});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

// MBBSEMU.DB holds the reference conversion of MBBSEMU.DAT, one blob per record in column data of
// table data_t; ordered by id, it must equal the physical walk.
TEST_F(ToolTest, ImportedRecordsEqualTheOracleConversion) {
    KVX_REQUIRE_FIXTURES();
    ASSERT_EQ(run({"import", fixturePath("MBBSEMU.DAT"), path("m.dat")}).exitCode, 0);
    std::vector<Bytes> records = walk(path("m.dat"));
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(fixturePath("MBBSEMU.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Prepared once and stepped until the rows run out; any result other than SQLITE_ROW ends the
    // loop.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT data FROM data_t ORDER BY id", -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<Bytes> oracle;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 0));
        // The byte count is read after the blob pointer; an empty blob yields an empty record.
        oracle.emplace_back(blob, blob + sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(records, oracle);
}

// Each case overwrites a few bytes of a fixture copy at a fixed offset and expects the named
// reason. Exit code 1, a pointer to the maintenance utility, no destination and an unchanged
// source are required for every case.
TEST_F(ToolTest, RefusedFilesLeaveNoDestination) {
    KVX_REQUIRE_FIXTURES();
    struct Case {
        const char* fixture;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"MBBSEMU.DAT", 0x106, {0x08, 0x00}, "data compression"},
        {"VARIABLE.DAT", 0x106, {0x01, 0x08}, "variable-tail allocation tables"},
        {"MBBSEMU.DAT", 0x1C, {0x09, 0x00}, "counts 9 records but 4 were found"},
        {"MBBSEMU.DAT", 0x22, {0xFF, 0xFF}, "inconsistent"},
        {"GALTELA.DAT", 0x104A, {0x00, 0x07}, "format version 7.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Bytes bytes = readWholeFile(fixturePath(c.fixture));
        // The case bytes must fit inside the fixture; the copy replaces them in place.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
        // The temporary stream is flushed and closed at the end of this statement, before the tool
        // runs; each case overwrites the previous src.dat.
        std::ofstream(path("src.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        RunResult r = run({"import", path("src.dat"), path("dest.dat")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("maintenance utility"), std::string::npos) << r.err;
        // Only the source may remain, so neither the destination nor a visible partial file
        // survives a refusal.
        EXPECT_EQ(entries(), std::vector<std::string>{"src.dat"});
        EXPECT_EQ(readWholeFile(path("src.dat")), bytes);  // the source is never written
    }
}

TEST_F(ToolTest, ExistingDestinationIsReplacedOnlyWhenAsked) {
    KVX_REQUIRE_FIXTURES();
    // MBMGEPLT.DAT holds 22 records and MBBSEMU.DAT holds 4, so the walks below show which import
    // the file came from.
    ASSERT_EQ(run({"import", fixturePath("MBMGEPLT.DAT"), path("x.dat")}).exitCode, 0);
    RunResult again = run({"import", fixturePath("MBBSEMU.DAT"), path("x.dat")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--replace"), std::string::npos);
    // The refused import left the first file intact.
    EXPECT_EQ(walk(path("x.dat")).size(), 22u);
    ASSERT_EQ(run({"import", "--replace", fixturePath("MBBSEMU.DAT"), path("x.dat")}).exitCode, 0);
    EXPECT_EQ(walk(path("x.dat")).size(), 4u);
    EXPECT_EQ(run({"check", path("x.dat")}).exitCode, 0);
    // A directory destination takes the source's name.
    ASSERT_EQ(run({"import", fixturePath("GALTELA.DAT"), dir_}).exitCode, 0);
    EXPECT_EQ(walk(path("GALTELA.DAT")).size(), 73u);
}

TEST_F(ToolTest, SaveAndLoadRoundTripInKeyAndPhysicalOrder) {
    KVX_REQUIRE_FIXTURES();
    ASSERT_EQ(run({"import", fixturePath("VARIABLE.DAT"), path("v.dat")}).exitCode, 0);
    // Description of an empty copy with the same layout as VARIABLE.DAT: 8-byte records, variable,
    // key 0 allowing duplicates at position 5, key 1 at position 7, each a 2-byte integer.
    std::ofstream(path("v.txt"))
        << "record 8\nvariable\nkey 0 dup\nsegment 5 2 integer\nkey 1\nsegment 7 2 integer\n";
    // -1 saves in physical order without --key; 0 and 1 save in that key's order.
    for (int key : {-1, 0, 1}) {
        SCOPED_TRACE(key);
        std::vector<std::string> save = {"save", path("v.dat"), path("v.sav")};
        if (key >= 0) save.insert(save.end(), {"--key", std::to_string(key)});
        RunResult saved = run(save);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        EXPECT_NE(saved.out.find("saved 1024 records"), std::string::npos);

        // --replace is needed because the previous pass left copy.dat behind; each pass therefore
        // loads into an empty file.
        ASSERT_EQ(run({"create", "--replace", path("copy.dat"), path("v.txt")}).exitCode, 0);
        RunResult loaded = run({"load", path("copy.dat"), path("v.sav")});
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_NE(loaded.out.find("loaded 1024 records"), std::string::npos);
        // Loading inserts in the file's order, so a physical walk of the copy
        // repeats the order the records were saved in.
        EXPECT_EQ(walk(path("copy.dat")), walk(path("v.dat"), key));
        // Key 1 order must also match, confirming the indexes were rebuilt on load.
        EXPECT_EQ(walk(path("copy.dat"), 1), walk(path("v.dat"), 1));
        EXPECT_EQ(run({"check", path("copy.dat")}).exitCode, 0);
    }
}

TEST_F(ToolTest, LoadStopsAtAMalformedItemAndAcceptsCtrlZ) {
    // One 4-byte integer key with no dup option, so every record must be unique.
    std::ofstream(path("d.txt")) << "record 4\nkey\nsegment 1 4 integer\n";
    ASSERT_EQ(run({"create", path("f.dat"), path("d.txt")}).exitCode, 0);
    // Each item is the length, a comma, 4 record bytes and CR LF, 8 bytes in all; two items plus
    // the trailing 0x1A make 17. The length is given explicitly because the literal contains zero
    // bytes.
    std::ofstream(path("good.sav"), std::ios::binary)
        << std::string("4,\x01\0\0\0\r\n4,\x02\0\0\0\r\n\x1a", 17);
    RunResult good = run({"load", path("f.dat"), path("good.sav")});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find("loaded 2 records"), std::string::npos);

    // The second item lacks its comma, so the data is 3 × 8 − 1 = 23 bytes.
    std::ofstream(path("bad.sav"), std::ios::binary)
        << std::string("4,\x03\0\0\0\r\n4\x04\0\0\0\r\n4,\x05\0\0\0\r\n", 23);
    RunResult bad = run({"load", path("f.dat"), path("bad.sav")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("item 2: the record length is not a decimal number followed by a comma"),
              std::string::npos)
        << bad.err;
    // Items before the malformed one stay loaded: 1 here, so the file holds 2 + 1 = 3 records.
    EXPECT_NE(bad.out.find("loaded 1 records"), std::string::npos) << bad.out;
    EXPECT_EQ(walk(path("f.dat")).size(), 3u);

    // Reloading good.sav repeats key 1 on a unique key, so the first item fails with the engine's
    // duplicate status.
    RunResult duplicate = run({"load", path("f.dat"), path("good.sav")});
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_NE(duplicate.err.find("item 1: insert failed: status 5 (Duplicate Key Value)"),
              std::string::npos)
        << duplicate.err;
}

// A FILE.DDF record: Xf$Id, Xf$Name, Xf$Loc, Xf$Flags, reserved (97 bytes).
Bytes fileDdfRecord(int id, const char* name, const char* location) {
    // 97 bytes: id in the low byte of the first two, name space-padded in bytes 2-21, location
    // space-padded in bytes 22-85, zeros after. Names must fit 20 bytes and locations 64.
    Bytes r(97, 0);
    r[0] = static_cast<uint8_t>(id);
    std::memset(r.data() + 2, ' ', 20);
    std::memcpy(r.data() + 2, name, std::strlen(name));
    std::memset(r.data() + 22, ' ', 64);
    std::memcpy(r.data() + 22, location, std::strlen(location));
    return r;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    // Creates or truncates the file and writes the bytes as given.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST_F(ToolTest, DictionaryDirectoryImportsWithItsDataFiles) {
    std::string source = path("src");
    ::mkdir(source.c_str(), 0700);
    ::mkdir((source + "/Data").c_str(), 0700);
    // FILE.DDF lists itself, CUSTOMERS under a drive-letter path, and a file that does not exist.
    std::vector<Bytes> files = {fileDdfRecord(1, "FILE", "FILE.DDF"),
                                fileDdfRecord(2, "CUSTOMERS", "C:\\DATA\\CUST.DAT"),
                                fileDdfRecord(3, "GONE", "MISSING.DAT")};
    std::vector<Bytes> fields;
    for (int i = 1; i <= 3; ++i) fields.push_back(Bytes(32, static_cast<uint8_t>(i)));
    std::vector<Bytes> customers;
    // 30 customer records of 40 bytes filled with 200 down to 171, so no two are alike.
    for (int i = 0; i < 30; ++i) customers.push_back(Bytes(40, static_cast<uint8_t>(200 - i)));
    // Source names differ in case from one another and from the destination names checked below.
    writeFile(source + "/file.ddf",
              test::buildPre6File(97, {{0, 2, 0x100, 1}, {2, 20, 0x500, 0}}, files, {}, 1024));
    writeFile(source + "/FIELD.DDF", test::buildPre6File(32, {{0, 2, 0x100, 14}}, fields));
    writeFile(source + "/Data/Cust.dat",
              test::buildPre6File(40, {{0, 1, 0x101, 14}}, customers, {2, 7}));

    std::string dest = path("dest");
    RunResult r = run({"import", source, dest});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A listed file that is absent is only noted on stderr; the import still succeeds.
    EXPECT_NE(r.err.find("MISSING.DAT"), std::string::npos) << r.err;  // named, not there: a note
    EXPECT_EQ(walk(dest + "/file.ddf"), files);    // locations inside kept as they are
    EXPECT_EQ(walk(dest + "/field.ddf"), fields);  // dictionary names as the program opens them
    EXPECT_EQ(walk(dest + "/Data/Cust.dat"), customers);
    EXPECT_EQ(run({"import", source, dest}).exitCode, 1);  // exists now: refused without --replace

    // One damaged data file: nothing at all is written.
    Bytes damaged = readWholeFile(source + "/Data/Cust.dat");
    // 99 disagrees with the 30 records actually stored.
    damaged[0x1C] = 99;  // the record count
    writeFile(source + "/Data/Cust.dat", damaged);
    std::string second = path("second");
    RunResult refused = run({"import", source, second});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
    struct stat st {};
    // stat must fail: the destination directory was never created.
    EXPECT_NE(::stat(second.c_str(), &st), 0);
}

TEST_F(ToolTest, CheckFindsBrokenInvariants) {
    KVX_REQUIRE_FIXTURES();
    ASSERT_EQ(run({"import", fixturePath("MBBSEMU.DAT"), path("m.dat")}).exitCode, 0);
    EXPECT_EQ(run({"check", path("m.dat")}).exitCode, 0);
    // Damage the storage behind the engine's back: one index entry goes, one
    // counter lies.
    sqlite3* db = nullptr;
    // The imported file is opened directly as an SQLite database, bypassing the engine.
    ASSERT_EQ(sqlite3_open(path("m.dat").c_str(), &db), SQLITE_OK);
    // Removes one entry from key 1's table, corrupts a stored key in btr_index_4 (key 3 by the
    // message below), and makes record_count claim 7 instead of 4.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "DELETE FROM btr_index_2 WHERE pos = 3;"  // key 1's table in a fresh file
                     "UPDATE btr_index_4 SET k = x'00' WHERE pos = 2;"
                     "UPDATE btr_file SET record_count = 7;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // check must report every damage, each as its own line on stdout, and exit 1.
    RunResult r = run({"check", path("m.dat")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("record_count is 7 but btr_record holds 4 rows"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("record at position 3 has 0 index entries, expected 1"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("entry_count is 4 but the index holds 3 entries"), std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("key 3: the index entry of the record at position 2 does not hold its key"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("found problems"), std::string::npos);

    std::ofstream(path("not-ours.dat")) << "just text";
    // A file that is not in the engine's format also fails check.
    EXPECT_EQ(run({"check", path("not-ours.dat")}).exitCode, 1);
}

TEST_F(ToolTest, OwnerNameComesFromTheEnvironment) {
    std::ofstream(path("d.txt")) << "record 4\nkey\nsegment 1 4 integer\n";
    // Creates an empty file to receive an owner name.
    ASSERT_EQ(run({"create", path("o.dat"), path("d.txt")}).exitCode, 0);
    {
        // Set Owner through the C entry: the name in both buffers, mode 0.
        uint8_t block[BTR_POSITION_BLOCK_SIZE] = {};
        char name[255] = {};
        std::snprintf(name, sizeof(name), "%s", path("o.dat").c_str());
        unsigned int length = 0;
        // Opens with the path passed as the key buffer and a data length of 0.
        ASSERT_EQ(engine_.call(BTR_OPEN, block, nullptr, &length, name, sizeof(name), 0), 0);
        // "secret1" with its terminating zero fits the 9-byte buffers.
        char data[9] = "secret1", key[9] = "secret1";
        length = sizeof(data);
        EXPECT_EQ(engine_.call(BTR_SET_OWNER, block, data, &length, key, sizeof(key), 0), 0);
        EXPECT_EQ(engine_.call(BTR_CLOSE, block, nullptr, &length, nullptr, 0, 0), 0);
    }
    // Without KVX_OWNER, and with stdin on /dev/null, the tool cannot obtain the owner name and
    // must name the variable.
    RunResult without = run({"stat", path("o.dat")});
    EXPECT_EQ(without.exitCode, 1);
    EXPECT_NE(without.err.find("KVX_OWNER"), std::string::npos) << without.err;
    ::setenv("KVX_OWNER", "secret1", 1);
    RunResult with = run({"stat", path("o.dat")});
    ::unsetenv("KVX_OWNER");
    EXPECT_EQ(with.exitCode, 0) << with.err;
    // No records were ever inserted, so stat reports 0.
    EXPECT_NE(with.out.find("Records: 0"), std::string::npos);
}

TEST_F(ToolTest, UsageErrorsAndFailuresHaveTheirExitCodes) {
    // Exit code 2 marks usage errors, 1 marks failures, and 0 marks success.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"stat"}, 2, "stat needs one FILE"},
        {{"save", "a"}, 2, "save needs FILE OUT"},
        {{"save", "a", "b", "--key", "x"}, 2, "--key needs a key number"},
        {{"import", "a"}, 2, "import needs SOURCE DEST"},
        {{"stat", "/nonexistent/file.dat"},
         1,
         "cannot open /nonexistent/file.dat: status 12 (File Not Found)"},
        {{"import", "/nonexistent", "x"}, 1, "does not exist"},
        {{"import", dir_, path("x")}, 1, "no FILE.DDF"},
        {{"stat", fixturePath("MBBSEMU.DAT")}, 1, "can be converted with kvxutil import"},
        {{"--version"}, 0, ""},
    };
    // An empty expected message always matches, so the --version case checks only the exit code.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Help goes to stdout and includes the description syntax used by create.
    RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("segment POS LEN TYPE"), std::string::npos);
}

}  // namespace
}  // namespace kvx
