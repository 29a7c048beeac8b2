// The kvx program end to end in a real terminal: a private tmux server runs
// it on a test dictionary with a data file named on the command line; the
// test scrolls, pages, goes sideways, deletes a record and leaves with Alt-X.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary/FieldTypes.h"
#include "tests/tui/TmuxDriver.h"
#include "tests/viewer/ViewerFixture.h"

#ifndef KVX_PROGRAM
#error "KVX_PROGRAM must name the kvx program"
#endif

namespace kvx::viewertest {
namespace {

using tmuxtest::TmuxSession;

TEST(ViewerTmuxTest, BrowseScrollDeleteAndLeaveWithAltX) {
    if (!tmuxtest::tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed: the terminal test cannot run";
    ViewerFiles files;
    ASSERT_TRUE(files.ok());
    std::vector<RecordTexts> records;
    for (int i = 1; i <= 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name%03d", i);
        records.push_back({std::to_string(i), name, "END" + std::to_string(i)});
    }
    ASSERT_EQ(
        files.addFile(
            "Stock", {{"Id", kTypeInteger, 4}, {"Name", kTypeString, 90}, {"Tail", kTypeString, 8}},
            true, records),
        0);
    const std::string path = files.dataPath();
    files.closeFile();

    TmuxSession session(std::string(KVX_PROGRAM) + " -d " +
                            tmuxtest::shellQuote(files.directory().c_str()) + " " +
                            tmuxtest::shellQuote(path),
                        80, 25);
    if (!session.started()) GTEST_SKIP() << "tmux cannot start a session here";
    ASSERT_TRUE(session.waitFor(" Stock ")) << session.capture();
    ASSERT_TRUE(session.waitFor("Name001")) << session.capture();
    EXPECT_NE(session.capture().find("F1=Help  ESC=Back"), std::string::npos);

    auto step = [&session](const char* keys, const std::string& expected) {
        session.sendKeys(keys);
        ASSERT_TRUE(session.waitFor(expected)) << "after " << keys << ":\n" << session.capture();
    };
    // 18 rows per page on 25 lines: Page Down shows records 19 to 36.
    step("NPage", "Name036");
    EXPECT_EQ(session.capture().find("Name018"), std::string::npos) << session.capture();
    step("Down", "Name036");
    step("C-End", "END19");
    EXPECT_EQ(session.capture().find("Name019"), std::string::npos) << session.capture();
    step("C-Home", "Name019");
    // The cursor is on record 20 (second row): delete it.
    step("DC", "Are you sure you want to delete this record?");
    step("Enter", "Name037");
    EXPECT_EQ(session.capture().find("Name020"), std::string::npos) << session.capture();
    EXPECT_NE(session.capture().find("Name019"), std::string::npos) << session.capture();
    // Escape goes back to the file list; Enter there opens the file again.
    step("Escape", "file.ddf");
    EXPECT_EQ(session.capture().find("F1=Help  ESC=Back"), std::string::npos) << session.capture();
    step("Enter", "F1=Help  ESC=Back");
    ASSERT_TRUE(session.waitFor("Name001")) << session.capture();
    step("M-x", "EXIT=0");

    BtrieveFile check;
    ASSERT_EQ(check.open(path.c_str()), 0);
    int count = 0;
    std::vector<unsigned char> data(4096);
    char key[256] = {};
    check.setDataLength(4096);
    for (int status = check.stepFirst(key, data.data()); status == 0;
         status = check.stepNext(key, data.data())) {
        ++count;
        check.setDataLength(4096);
    }
    EXPECT_EQ(count, 59);
}

}  // namespace
}  // namespace kvx::viewertest
