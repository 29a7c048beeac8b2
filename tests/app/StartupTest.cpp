// The start-up flow on the in-memory console with a real dictionary: the
// command line, the background and banner, the dictionary search and its
// retry dialog, the command-line file looked up in file.ddf, the unknown-file
// window, the create offer and the owner prompt, and the exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DictionaryOpen.h"
#include "app/MainFlow.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryWriter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dictionary/DictionaryFixture.h"
#include "tui/Colours.h"

namespace kvx::apptest {
namespace {

// One command line and the two values parseCommandLine should leave for it; an empty string means
// the field stays empty.
struct ParseCase {
    std::vector<const char*> arguments;  // after the program name
    const char* dataFile;
    const char* dictionary;
};

TEST(CommandLineTest, SwitchesAndPlainArguments) {
    // The table expects the following. A lowercase "-d" or "/d" takes the next argument as the
    // dictionary, and letters after the d, as in "-dxyz", make no difference. "-D", "-q", "/q" and
    // a lone "-" are skipped. "-d" with nothing after it leaves the dictionary empty. Of several
    // plain arguments the last one is the data file, and "/data/cust.dat" is that file even though
    // it starts with "/d".
    const ParseCase cases[] = {
        {{}, "", ""},
        {{"-d", "x"}, "", "x"},
        {{"/d", "x"}, "", "x"},
        {{"-D", "x"}, "x", ""},
        {{"-dxyz", "x"}, "", "x"},
        {{"cust", "-d"}, "cust", ""},
        {{"one", "two"}, "two", ""},
        {{"-q", "one", "-d", "dir", "two"}, "two", "dir"},
        {{"-", "file"}, "file", ""},
        {{"/data/cust.dat"}, "/data/cust.dat", ""},
        {{"/dxyz", "x", "/q"}, "", "x"},
    };
    for (const ParseCase& c : cases) {
        // The program name goes first so the parser sees the same layout main receives.
        std::vector<const char*> argv{"kvx"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        // The arguments are joined into one trace line, so a failing expectation names its case.
        for (const char* a : c.arguments) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_STREQ(line.dataFile.c_str(), c.dataFile);
        EXPECT_STREQ(line.dictionaryDirectory.c_str(), c.dictionary);
    }
}

// Runs the main flow with a script of idle steps: each time the program waits
// with no input left, the next step looks at the screen and types; once the
// steps are used up, Escape is typed (at most 20 times) until the flow ends.
class StartupTest : public ::testing::Test {
  protected:
    using Step = std::function<void(MemoryConsole&)>;

    // The two variables are cleared so the runner's environment cannot steer the dictionary
    // search. Only one test sets DDFPATH, and it clears it itself.
    void SetUp() override {
        unsetenv("KVX_ENGINE");
        unsetenv("DDFPATH");
        ASSERT_TRUE(dictionary.ok());
        // A known fill gives the snapshot taken before each run a fixed content, so the tests can
        // check that the flow puts the screen back.
        console.fill('.', 0x07);
    }
    // The three dictionary files are closed after every test so the next run opens them again.
    void TearDown() override {
        fileDdf.close();
        fieldDdf.close();
        indexDdf.close();
    }

    // Returns the flow's exit code. stepsUsed records how many scripted steps the flow asked for,
    // so a flow that ends early or waits for extra input shows up as a wrong count.
    int run(std::vector<const char*> arguments, std::vector<Step> steps) {
        std::vector<const char*> argv{"kvx"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        size_t next = 0;
        int escapes = 0;
        // The handler captures next, escapes and steps by reference, which is why it is removed
        // before run returns and those locals go away.
        console.setIdleHandler([&](MemoryConsole& c) {
            if (next < steps.size()) {
                steps[next++](c);
            } else if (escapes++ < 20) {
                // After 20 Escapes the handler types nothing more, so a flow that ignores Escape
                // gets no further input from it.
                typeKeys(c, {key::Escape});
            }
        });
        // The snapshot is taken just before the flow starts, after any screen set-up done by the
        // fixture.
        before = console.snapshot();
        int code = runMainFlow(static_cast<int>(argv.size()), argv.data());
        console.setIdleHandler(nullptr);
        stepsUsed = next;
        return code;
    }

    // The texts and keys are copied into the closure because the step runs later, when the flow
    // goes idle. The keys are typed even when a text is missing, so the flow can still move on.
    static Step expectText(std::vector<std::string> texts, std::vector<int> keys) {
        return [texts, keys](MemoryConsole& c) {
            for (const std::string& t : texts)
                EXPECT_TRUE(c.findText(t)) << "missing: " << t << "\n" << c.screenText();
            typeKeys(c, keys);
        };
    }

    // The dictionary directory as a std::string, so it can be joined into expected window titles.
    std::string dir() const { return dictionary.directory().c_str(); }

    fixtures::DictionaryFixture dictionary;
    ScratchDirectory scratch;
    MemoryConsole console{80, 25};
    // Declared after console so the console exists before use is constructed with it.
    ScopedConsole use{console};
    std::vector<unsigned char> before;
    size_t stepsUsed = 0;
};

TEST_F(StartupTest, BannerAndFileListThenEscapeEndsWithZeroAndRestoresTheScreen) {
    dictionary.addFile(1, "Orders", "orders.dat");
    // The list window's title: the dictionary path to file.ddf with one space on each side.
    std::string title = " " + dir() + "/file.ddf ";
    int code = run({"-d", dictionary.directory().c_str()}, {[&](MemoryConsole& c) {
                       int x = 0;
                       int y = 0;
                       EXPECT_TRUE(c.findText("Kestrova v1.00.152", &x, &y));
                       EXPECT_EQ(y, 0);
                       // The banner text is 18 characters long, so centring it in 80 columns puts
                       // it at column (80 - 18) / 2 = 31.
                       EXPECT_EQ(x, (80 - 18) / 2);
                       // Both banner rows carry the banner attribute out to the last column. Row 2
                       // begins the background fill.
                       EXPECT_EQ(c.attrAt(0, 0), 0x3F);
                       EXPECT_EQ(c.attrAt(79, 1), 0x3F);
                       EXPECT_EQ(c.charAt(0, 2), 0xB0);
                       EXPECT_EQ(c.attrAt(0, 2), 0x13);
                       EXPECT_FALSE(c.cursorVisible());
                       // ASSERT because the x and y used below come from this search.
                       ASSERT_TRUE(c.findText(title, &x, &y)) << c.screenText();
                       EXPECT_EQ(y, 5);
                       EXPECT_EQ(c.attrAt(x, y), 0x2E);
                       EXPECT_TRUE(c.findText("Orders                orders.dat"));
                       typeKeys(c, {key::Escape});
                   }});
    // A single Escape in the list ends the flow with 0. The screen matches the snapshot, and the
    // cursor is shown again at row 24, column 0.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 1u);
    EXPECT_EQ(console.snapshot(), before);
    EXPECT_TRUE(console.cursorVisible());
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorColumn(), 0);
}

TEST_F(StartupTest, MissingDictionaryShowsTheRetryDialogAndEscapeEndsWithOne) {
    // A path inside the scratch directory that is never created.
    std::string missing = scratch.file("nothing-here");
    // Only the first 12 characters of the path are looked for in the Enter Path field. Escape in
    // the retry dialog ends the flow with exit code 1.
    int code = run({"-d", missing.c_str()},
                   {expectText({"Error opening dictionary files", "12: File Not Found",
                                "Enter Path: " + missing.substr(0, 12)},
                               {key::Escape})});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(stepsUsed, 1u);
    EXPECT_EQ(console.snapshot(), before);
}

TEST_F(StartupTest, TypedDirectoryInTheRetryDialogOpensTheDictionary) {
    dictionary.addFile(1, "Orders", "orders.dat");
    std::string typed = dir();
    // The dictionary is first looked for in a wrong directory. The first step types the real one
    // into the retry dialog, and the second step finds the list opened from it.
    int code = run({"-d", scratch.file("wrong").c_str()},
                   {[&](MemoryConsole& c) {
                        EXPECT_TRUE(c.findText("Error opening dictionary files"));
                        c.pushDelay(1);
                        c.pushText((typed + "\n").c_str());
                    },
                    expectText({"Orders", "/file.ddf "}, {key::Escape})});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 2u);
}

TEST_F(StartupTest, DictionaryFoundThroughDdfPathAndDashDValuesAreSearchedLikeIt) {
    dictionary.addFile(1, "Orders", "orders.dat");
    // The list holds a missing directory first and the real one second, separated by ';'. The
    // title must show the second.
    std::string list = scratch.file("a") + ";" + dir();
    setenv("DDFPATH", list.c_str(), 1);
    EXPECT_EQ(run({}, {expectText({" " + dir() + "/file.ddf "}, {key::Escape})}), 0);
    // DDFPATH is cleared before the second run, so only the same list given to -d can find the
    // dictionary.
    unsetenv("DDFPATH");
    EXPECT_EQ(run({"-d", list.c_str()}, {expectText({" " + dir() + "/file.ddf "}, {key::Escape})}),
              0);
}

TEST_F(StartupTest, DefaultSearchFindsTheDictionaryInParentDdf) {
    // The dictionary sits in ddf and the flow starts in its sibling work. With neither -d nor
    // DDFPATH, the default search has to reach ../ddf.
    std::string ddf = scratch.file("ddf");
    std::string work = scratch.file("work");
    std::filesystem::create_directories(ddf);
    std::filesystem::create_directories(work);
    {
        // The writer lives in its own block, so it is destroyed before the flow opens the
        // dictionary.
        DictionaryWriter writer;
        ASSERT_EQ(writer.create(ddf.c_str()), 0);
        ASSERT_EQ(writer.addFile(1, "Parts", "parts.dat"), 0);
    }
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    int code = run({}, {expectText({" " + ddf + "/file.ddf ", "Parts"}, {key::Escape})});
    // The working directory is put back so later tests are not run from work.
    std::filesystem::current_path(previous);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 1u);
}

struct LookupCase {
    const char* argument;
    const char* location;  // of the Customer definition
    const char* opened;    // the name the create offer shows
};

// The table shows how an argument is matched. When it has no extension, ".dat" is added, giving
// the name the create offer shows. The argument's directory can be kept in that name
// ("c:\\data\\cust" becomes "c:\\data\\cust.dat") while the definition's location is just
// "CUST.DAT", compared without regard to case.
TEST_F(StartupTest, CommandLineFileIsLookedUpByItsLocation) {
    // Each case builds a fresh dictionary with Customer between two other definitions. The ids
    // keep counting across cases (1 to 15).
    const LookupCase cases[] = {
        {"cust", "cust.dat", "cust.dat"},
        {"cust.btr", "cust.btr", "cust.btr"},
        {"c:\\data\\cust", "CUST.DAT", "c:\\data\\cust.dat"},
        {"c:\\data\\cust", "c:\\data\\cust.dat", "c:\\data\\cust.dat"},
        {"../data/cust", "cust.dat", "../data/cust.dat"},
    };
    int16_t id = 1;
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.argument);
        fixtures::DictionaryFixture fresh;
        fresh.addFile(id++, "Accounts", "acct.dat");
        fresh.addFile(id++, "Customer", c.location);
        fresh.addFile(id++, "Orders", "orders.dat");
        ASSERT_TRUE(fresh.ok());
        // The matched file does not exist, so the create offer appears first. Escape declines it,
        // and the second step finds Customer on row 6 drawn with colourTable[15].
        int code = run({"-d", fresh.directory().c_str(), c.argument},
                       {expectText({"File does not exist, create it?", c.opened}, {key::Escape}),
                        [](MemoryConsole& con) {
                            // Back in the file list, on the file that matched.
                            int x = 0;
                            int y = 0;
                            EXPECT_TRUE(con.findText("Customer", &x, &y));
                            EXPECT_EQ(y, 6);
                            EXPECT_EQ(con.attrAt(x, y), colourTable[15]);
                            typeKeys(con, {key::Escape});
                        }});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(stepsUsed, 2u);
        // TearDown runs once for the whole loop, so the dictionary files are closed after each
        // case before the next fresh dictionary is opened.
        fileDdf.close();
        fieldDdf.close();
        indexDdf.close();
    }
}

TEST_F(StartupTest, UnknownFileAsksForADefinitionAndOpensTheArgumentWithIt) {
    dictionary.addFile(1, "Orders", "orders.dat");
    // An absolute path to a file that has no definition in the dictionary.
    std::string argument = scratch.file("nothere");
    int code =
        run({"-d", dictionary.directory().c_str(), argument.c_str()},
            {[&](MemoryConsole& c) {
                 int x = 0;
                 int y = 0;
                 std::string text = "Unknown file: " + argument;
                 EXPECT_TRUE(c.findText(text, &x, &y)) << c.screenText();
                 // The unknown-file message sits on row 21 with attribute 0x4F, and the request to
                 // choose a definition sits on row 22 below it.
                 EXPECT_EQ(y, 21);
                 EXPECT_EQ(c.attrAt(x, y), 0x4F);
                 EXPECT_TRUE(c.findText("Choose a definition for the file", &x, &y));
                 EXPECT_EQ(y, 22);
                 // Enter picks the definition under the cursor, Orders, which is the only one. The
                 // argument had no extension, so the create offer shows it with ".dat" added.
                 typeKeys(c, {key::Enter});
             },
             expectText({"File does not exist, create it?", argument + ".dat"}, {key::Escape}),
             [](MemoryConsole& c) {
                 // After the create offer is declined, the unknown-file message is no longer on
                 // the screen.
                 EXPECT_FALSE(c.findText("Unknown file"));
                 typeKeys(c, {key::Escape});
             }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 3u);
}

TEST_F(StartupTest, EscapeInTheFileListAfterAnUnknownFileEndsTheProgram) {
    dictionary.addFile(1, "Orders", "orders.dat");
    // Escape in the definition list, while the unknown-file message is up, ends the program with 0
    // after one step.
    int code = run({"-d", dictionary.directory().c_str(), "nothere"},
                   {expectText({"Unknown file: nothere"}, {key::Escape})});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 1u);
}

TEST_F(StartupTest, LongNamesStayInsideTheirWindows) {
    dictionary.addFile(1, "Orders", "orders.dat");
    // The name's 90 x's make it longer than the message window is wide.
    std::string name = "/" + std::string(90, 'x') + "/nothere.dat";
    int code = run({"-d", dictionary.directory().c_str(), name.c_str()}, {[&](MemoryConsole& c) {
                       int x = 0;
                       int y = 0;
                       // The message is cut with "..." at the front and keeps the end of the name.
                       ASSERT_TRUE(c.findText("Unknown file: ...", &x, &y)) << c.screenText();
                       EXPECT_TRUE(c.findText("xxxx/nothere.dat"));
                       // The window's frame is expected at columns 10 and 69 on the message row.
                       EXPECT_EQ(c.charAt(10, y), 0xBA);  // the window's frame is intact
                       EXPECT_EQ(c.charAt(69, y), 0xBA);
                       typeKeys(c, {key::Escape});
                   }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(console.snapshot(), before);
}

TEST_F(StartupTest, CreateOfferMakesTheMissingFileFromItsDefinition) {
    // The location is in the scratch directory and does not exist yet. Enter accepts the create
    // offer.
    std::string location = scratch.file("newcust.dat");
    dictionary.addCustomerFile(location.c_str());
    ASSERT_TRUE(dictionary.ok());
    int code = run({"-d", dictionary.directory().c_str(), location.c_str()},
                   {expectText({"File does not exist, create it?", location}, {key::Enter})});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(location));
    BtrieveFile created;
    EXPECT_EQ(created.open(location.c_str()), 0);
    // The created file is opened to check that its record length comes from the Customer
    // definition.
    EXPECT_EQ(created.dataLength(), fixtures::CustomerLayout::kRecordExtent);
}

TEST_F(StartupTest, AfterTheCommandLineFileIsLeftTheListShowsAndItIsNotReopened) {
    // Here the file is created before the run, so the flow opens it straight away instead of
    // offering to create it.
    std::string location = scratch.file("cust.dat");
    std::vector<unsigned char> record = dictionary.addCustomerFile(location.c_str());
    ASSERT_TRUE(dictionary.ok());
    {
        // The definition is built from the record addCustomerFile returned. It sits in a block so
        // it is gone before the flow runs.
        DictionaryDef definition(record.data(), location.c_str(), nullptr);
        ASSERT_TRUE(definition.loaded);
        ASSERT_EQ(definition.createFile(false), 0);
    }
    // The first step sees the viewer, with " Customer " and without the list's help line. Escape
    // leads to the list, and a second Escape ends the flow. Exactly two steps show the file was
    // not opened a second time.
    int code = run({"-d", dictionary.directory().c_str(), location.c_str()},
                   {[](MemoryConsole& c) {
                        // The viewer over the whole screen below the banner.
                        EXPECT_FALSE(c.findText(" Alt-O=Open Options ")) << c.screenText();
                        EXPECT_TRUE(c.findText(" Customer ")) << c.screenText();
                        typeKeys(c, {key::Escape});
                    },
                    [](MemoryConsole& c) {
                        EXPECT_TRUE(c.findText(" Alt-O=Open Options ")) << c.screenText();
                        typeKeys(c, {key::Escape});
                    }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 2u);
}

TEST_F(StartupTest, FailedCreateIsReportedOnceAndThenTheOpenError) {
    // The parent directory does not exist, so creating the file fails.
    std::string location = scratch.file("no-such-dir/newcust.dat");
    dictionary.addCustomerFile(location.c_str());
    ASSERT_TRUE(dictionary.ok());
    // Accepting the offer gives one create error, then an open error with status 12, then the list
    // with Customer. The file must still not exist at the end.
    int code = run({"-d", dictionary.directory().c_str(), location.c_str()},
                   {expectText({"File does not exist, create it?"}, {key::Enter}),
                    expectText({"Error creating file"}, {key::Enter}),
                    expectText({"Error opening ", "12: File Not Found"}, {key::Enter}),
                    expectText({"Customer"}, {key::Escape})});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 4u);
    EXPECT_FALSE(std::filesystem::exists(location));
}

class OwnerTest : public StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        // A numbered file with 3 records is given the owner name "secret" (mode 0) and registered
        // in the dictionary as Owned.
        location = scratch.file("owned.btr");
        ASSERT_EQ(createNumberedFile(location, 3, defaultName), 0);
        BtrieveFile file;
        ASSERT_EQ(file.open(location.c_str()), 0);
        ASSERT_EQ(file.setOwner("secret", 0), 0);
        dictionary.addFile(1, "Owned", location.c_str());
        ASSERT_TRUE(dictionary.ok());
    }
    // True when either owner name typed in the tests appears anywhere on the screen.
    static bool clearOwnerShown(MemoryConsole& c) {
        return c.findText("secret") || c.findText("wrong");
    }

    std::string location;
};

TEST_F(OwnerTest, PromptAsksAgainUntilTheOwnerNameOpensTheFile) {
    // Accumulated across all three steps, so the typed owner name showing at any point fails the
    // test.
    bool ownerShown = false;
    Step prompt = [&](MemoryConsole& c) {
        EXPECT_TRUE(c.findText(" Owner requried "));
        EXPECT_TRUE(c.findText("An owner name is required to access the file"));
        EXPECT_TRUE(c.findText(location));
        EXPECT_TRUE(c.findText("Owner Name:"));
    };
    // "wrong" plus Enter is refused, and the prompt comes back. "secret" plus a newline opens the
    // file. The third step finds neither an open error nor the prompt.
    int code = run({"-d", dictionary.directory().c_str(), location.c_str()},
                   {[&](MemoryConsole& c) {
                        prompt(c);
                        c.pushDelay(1);
                        c.pushText("wrong");
                        c.pushDelay(1);
                        ownerShown = ownerShown || clearOwnerShown(c);
                        typeKeys(c, {key::Enter});
                    },
                    [&](MemoryConsole& c) {
                        prompt(c);
                        ownerShown = ownerShown || clearOwnerShown(c);
                        c.pushDelay(1);
                        c.pushText("secret\n");
                    },
                    [&](MemoryConsole& c) {
                        EXPECT_FALSE(c.findText("Error opening"));
                        EXPECT_FALSE(c.findText("Owner requried"));
                        ownerShown = ownerShown || clearOwnerShown(c);
                        typeKeys(c, {key::Escape});
                    }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 3u);
    EXPECT_FALSE(ownerShown);
}

TEST_F(OwnerTest, EscapeInThePromptReportsTheOpenError) {
    // Escape at the owner prompt is reported as an open error with status 51, showing the first 40
    // characters of the location. Enter dismisses it, and the list with Owned follows.
    int code = run({"-d", dictionary.directory().c_str(), location.c_str()},
                   {expectText({" Owner requried "}, {key::Escape}),
                    expectText({"Error opening " + location.substr(0, 40), "51: "}, {key::Enter}),
                    expectText({"Owned"}, {key::Escape})});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsUsed, 3u);
}

}  // namespace
}  // namespace kvx::apptest
