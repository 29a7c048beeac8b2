// StdFile: line reading rules, buffered writing, text mode, open actions,
// positions, error values and share modes between open files and processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/StdFile.h"

using kvx::Estring;
using kvx::StdFile;
using namespace std::string_literals;

namespace {

// Each test gets its own fresh directory under /tmp, removed with everything in it afterwards, so
// files named alike in different tests never meet.
class StdFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX of pattern in place, which is why dir_ is copied
        // from pattern only after the call succeeds.
        char pattern[] = "/tmp/kvx-stdfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The single quotes keep the shell from splitting the path, and a nonzero exit from rm
        // fails the test in TearDown.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    Estring path(const char* name) const { return Estring((dir_ + "/" + name).c_str()); }
    void put(const char* name, const std::string& bytes) const {
        std::ofstream(path(name).c_str(), std::ios::binary) << bytes;
    }
    std::string contents(const char* name) const {
        std::ifstream in(path(name).c_str(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Returns -1 when stat fails, so a missing file never compares equal to a real size such as 0.
    static int64_t diskSize(const Estring& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
    }

    std::string dir_;
};

// One input file, the capacity handed to readLine, and the lines it should yield.
struct LineCase {
    std::string bytes;
    int capacity;
    std::vector<std::string> lines;  // every line read before end of file
};

TEST_F(StdFileTest, ReadLineRules) {
    // The s suffix makes each literal a std::string of its full length, so the NUL in "a\0b\n"
    // reaches the file; without it the string would stop at "a". With capacity 4 each piece holds
    // at most 3 characters plus the terminator, so "abcdefgh" comes back as "abc", "def", "gh".
    // Both carriage returns before the line feed in "trail\r\r\n" are dropped, an empty file
    // yields no line at all, and capacity 2 leaves room for one character per piece.
    const LineCase cases[] = {
        {"abc\r\nxyz"s, 80, {"abc", "xyz"}},               // last line without line feed
        {"\r\n\nx\n"s, 80, {"", "", "x"}},                 // empty lines are lines
        {"abcdefgh\nij"s, 4, {"abc", "def", "gh", "ij"}},  // pieces of capacity - 1
        {"a\0b\n"s, 80, {"a", "b"}},                       // NUL ends a line too
        {""s, 80, {}},
        {"trail\r\r\n"s, 80, {"trail"}},
        {"ab"s, 2, {"a", "b"}},
    };
    for (const auto& c : cases) {
        const std::string& bytes = c.bytes;
        put("lines.txt", bytes);
        // The file object lives inside the loop body, so it is closed before the next case
        // rewrites lines.txt.
        StdFile file(path("lines.txt"), 1, StdFile::kDenyWrite);
        ASSERT_EQ(file.error(), 0) << bytes;
        std::vector<std::string> got;
        // 80 bytes fits the largest capacity in the table, so readLine is never told more room
        // than the buffer has.
        char line[80];
        int result;
        while ((result = file.readLine(line, c.capacity)) == 0) got.push_back(line);
        EXPECT_EQ(result, StdFile::kEndOfFile) << bytes;
        EXPECT_EQ(got, c.lines) << bytes;
        // A further read after the end must still report kEndOfFile, not an error or another empty
        // line.
        EXPECT_EQ(file.readLine(line, c.capacity), StdFile::kEndOfFile) << bytes;
    }
}

TEST_F(StdFileTest, ReadLineOfAnyLengthIntoEstring) {
    // 10000 characters is far beyond the 80-byte buffer above, so the Estring overload must grow
    // to fit; the carriage return before the line feed is still stripped.
    std::string longLine(10000, 'q');
    put("long.txt", longLine + "\r\nshort\n");
    StdFile file(path("long.txt"), 1, StdFile::kDenyNone);
    Estring line;
    ASSERT_EQ(file.readLine(line), 0);
    EXPECT_EQ(line.length(), 10000);
    ASSERT_EQ(file.readLine(line), 0);
    EXPECT_STREQ(line.c_str(), "short");
    EXPECT_EQ(file.readLine(line), StdFile::kEndOfFile);
}

TEST_F(StdFileTest, BufferedWritesOfFullBlocksThenRestAtClose) {
    Estring p = path("out.bin");
    std::string data(10000, 'x');
    // A repeating a..z pattern, so a misplaced or repeated block changes the contents and fails
    // the final comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    StdFile file(p, 6, StdFile::kDenyWrite);
    ASSERT_EQ(file.error(), 0);
    ASSERT_EQ(file.write(data.data(), 10000), 0);
    EXPECT_EQ(diskSize(p), 8192);  // two full buffers went out
    EXPECT_EQ(file.tell(), 10000);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(diskSize(p), 10000);  // the last 1808 bytes at close
    EXPECT_EQ(contents("out.bin"), data);
}

TEST_F(StdFileTest, TextModeWritesCrLf) {
    struct {
        int flags;
        const char* expected;
    } cases[] = {
        {6 | StdFile::kTextMode, "a\r\nb"}, {6, "a\nb"}, {6 | StdFile::kTextMode, "\r\n\r\nz\r\n"}};
    const char* inputs[] = {"a\nb", "a\nb", "\n\nz\n"};
    // inputs[i] pairs with cases[i]; the inner block closes the file, and with it flushes the
    // buffer, before contents() reads what reached the disk.
    for (int i = 0; i < 3; ++i) {
        {
            StdFile file(path("t.txt"), cases[i].flags, StdFile::kDenyWrite);
            ASSERT_EQ(file.writeString(inputs[i]), 0);
        }
        EXPECT_EQ(contents("t.txt"), cases[i].expected) << i;
    }
}

TEST_F(StdFileTest, OpenActionsAndErrors) {
    // A read open of a missing file fails with ENOENT and leaves nothing open.
    StdFile missing(path("nope"), 1, StdFile::kDenyWrite);
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(missing.isOpen());
    StdFile missingWrite(path("nope"), 2, StdFile::kDenyNone);  // no create flag
    EXPECT_EQ(missingWrite.error(), ENOENT);

    put("f.txt", "hello");
    { StdFile keep(path("f.txt"), 1, StdFile::kDenyNone); }
    EXPECT_EQ(contents("f.txt"), "hello");  // read only leaves it
    {
        StdFile append(path("f.txt"), 2 | StdFile::kAppend, StdFile::kDenyNone);
        ASSERT_EQ(append.error(), 0);
        // The append open starts at the end, so tell() equals the 5 bytes of "hello".
        EXPECT_EQ(append.tell(), 5);
        append.writeString(" world");
    }
    EXPECT_EQ(contents("f.txt"), "hello world");
    { StdFile replace(path("f.txt"), 7, StdFile::kDenyWrite); }
    EXPECT_EQ(contents("f.txt"), "");  // write without append replaces

    // A default-constructed StdFile has no file: close() succeeds with nothing to do, while flush,
    // read and write answer kNoFile and readByte answers -1.
    StdFile closed;
    EXPECT_EQ(closed.close(), 0);
    EXPECT_EQ(closed.flush(), StdFile::kNoFile);
    char b[4];
    EXPECT_EQ(closed.read(b, 4), StdFile::kNoFile);
    EXPECT_EQ(closed.write("x", 1), StdFile::kNoFile);
    EXPECT_EQ(closed.readByte(), -1);
    // error() reports kNoFile here as well, not 0.
    EXPECT_EQ(closed.error(), StdFile::kNoFile);
}

TEST_F(StdFileTest, ReadCountsAndEndOfFile) {
    put("r.bin", std::string(5000, 'r'));
    StdFile file(path("r.bin"), 1, StdFile::kDenyNone);
    EXPECT_EQ(file.size(), 5000);
    std::string buf(6000, 0);
    int copied = -1;
    EXPECT_EQ(file.read(buf.data(), 6000, &copied), 0);  // short but something copied
    EXPECT_EQ(copied, 5000);
    EXPECT_EQ(file.read(buf.data(), 10, &copied), StdFile::kEndOfFile);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(file.readByte(), -1);
    // Reading past the end gave kEndOfFile and -1 without recording an error.
    EXPECT_EQ(file.error(), 0);
}

TEST_F(StdFileTest, WritingAfterReadingToTheEnd) {
    put("rw.txt", "0123456789");
    // With kAppend the open starts at byte 10, so reading a byte hits the end at once and the
    // write then extends the file to 12 bytes.
    StdFile file(path("rw.txt"), 3 | StdFile::kAppend, StdFile::kDenyWrite);
    ASSERT_EQ(file.error(), 0);
    EXPECT_EQ(file.tell(), 10);
    EXPECT_EQ(file.readByte(), -1);
    EXPECT_EQ(file.writeString("AB"), 0);
    EXPECT_EQ(file.tell(), 12);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(contents("rw.txt"), "0123456789AB");

    // Written bytes are flushed before reading resumes.
    StdFile rw(path("rw2.txt"), 7, StdFile::kDenyWrite);
    // "xyz" stays in the write buffer until the read below forces it out; the position is then 3,
    // the end, so the read returns kEndOfFile.
    rw.writeString("xyz");
    char c;
    EXPECT_EQ(rw.read(&c, 1), StdFile::kEndOfFile);
    EXPECT_EQ(contents("rw2.txt"), "xyz");
}

TEST_F(StdFileTest, FullDiskIsShortWrite) {
    // /dev/full accepts the open but fails every write, so buffered data can never reach it.
    StdFile full("/dev/full", 6, StdFile::kDenyNone);
    ASSERT_EQ(full.error(), 0);
    std::string data(5000, 'z');
    EXPECT_EQ(full.write(data.data(), 5000), StdFile::kShortWrite);  // the first full buffer fails
    // The 5000 bytes are one full 4096-byte buffer plus 904 left over; close fails on those 904
    // too but still closes the file, as isOpen shows.
    EXPECT_EQ(full.close(), StdFile::kShortWrite);
    EXPECT_FALSE(full.isOpen());
}

// One pair of opens on the same file: flags and share mode for each, and whether the second open
// should succeed.
struct ShareCase {
    int firstFlags, firstShare, secondFlags, secondShare;
    bool secondOpens;
};

TEST_F(StdFileTest, ShareModesBetweenOpenFiles) {
    put("s.dat", "x");
    // The second open succeeds only when the first's share mode allows the second's access and the
    // second's share mode denies no access the first already holds: a reader denying writes
    // refuses a later writer, and a later reader denying writes is refused beside an existing
    // writer.
    const ShareCase cases[] = {
        {1, StdFile::kDenyWrite, 1, StdFile::kDenyWrite, true},       // two readers
        {1, StdFile::kDenyWrite, 3 | 8, StdFile::kDenyNone, false},   // writer refused
        {3 | 8, StdFile::kDenyWrite, 1, StdFile::kDenyNone, true},    // reader beside writer
        {3 | 8, StdFile::kDenyWrite, 1, StdFile::kDenyWrite, false},  // would deny the writer
        {1, StdFile::kDenyReadWrite, 1, StdFile::kDenyNone, false},
        {1, StdFile::kDenyNone, 1, StdFile::kDenyReadWrite, false},  // reader already there
        {1, StdFile::kDenyNone, 3 | 8, StdFile::kDenyNone, true},
        {1, StdFile::kDenyRead, 2 | 8, StdFile::kDenyNone, true},  // write-only beside deny read
        {1, StdFile::kDenyRead, 1, StdFile::kDenyNone, false},
    };
    for (const auto& c : cases) {
        // first and second are destroyed at the end of each iteration, so no case sees a lock left
        // by the one before.
        StdFile first(path("s.dat"), c.firstFlags, c.firstShare);
        ASSERT_EQ(first.error(), 0);
        StdFile second(path("s.dat"), c.secondFlags, c.secondShare);
        EXPECT_EQ(second.isOpen(), c.secondOpens) << c.firstFlags << "/" << c.firstShare << " then "
                                                  << c.secondFlags << "/" << c.secondShare;
        // A refused open must report EACCES, not any other errno.
        EXPECT_EQ(second.error(), c.secondOpens ? 0 : EACCES);
    }
    // A refused replacing open leaves the content alone.
    StdFile reader(path("s.dat"), 1, StdFile::kDenyWrite);
    // This open is refused before anything is done to the file, so the one byte written earlier
    // survives.
    StdFile replacer(path("s.dat"), 6, StdFile::kDenyNone);
    EXPECT_FALSE(replacer.isOpen());
    EXPECT_EQ(contents("s.dat"), "x");
}

TEST_F(StdFileTest, ShareModeHoldsAgainstAnotherProcess) {
    put("p.dat", "x");
    StdFile holder(path("p.dat"), 1, StdFile::kDenyWrite);
    ASSERT_EQ(holder.error(), 0);
    // The child tries its opens from a separate process, while the parent still holds the file
    // with writes denied.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StdFile writer(path("p.dat"), 3 | 8, StdFile::kDenyNone);
        StdFile reader(path("p.dat"), 1, StdFile::kDenyNone);
        // _exit hands the result back as the exit status, since expectations failing in the child
        // would not reach the parent, and it keeps the child from returning into the fixture's
        // TearDown, which would delete the directory under the parent.
        _exit(!writer.isOpen() && writer.error() == EACCES && reader.isOpen() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(StdFileTest, DescriptorClosedOnExecUnlessInherited) {
    put("c.dat", "x");
    StdFile plain(path("c.dat"), 1, StdFile::kDenyNone);
    StdFile inherited(path("c.dat"), 1 | StdFile::kInherit, StdFile::kDenyNone);
    // The descriptors are private: find the ones open on the file.
    int closeOnExec = 0, kept = 0;
    // StdFile keeps its descriptors private, so each number from 3 to 1023 is probed; fcntl fails
    // on numbers that are not open.
    for (int fd = 3; fd < 1024; ++fd) {
        int fl = fcntl(fd, F_GETFD);
        if (fl < 0) continue;
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        char target[4096];
        // readlink adds no terminating NUL, hence the explicit length n when the string is built
        // below.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path("c.dat").c_str())
            continue;
        // Bumps whichever counter matches the close-on-exec bit of this descriptor.
        ++((fl & FD_CLOEXEC) ? closeOnExec : kept);
    }
    // Exactly one descriptor of each kind: the plain open sets close-on-exec, the kInherit open
    // does not.
    EXPECT_EQ(closeOnExec, 1);
    EXPECT_EQ(kept, 1);
}

}  // namespace
