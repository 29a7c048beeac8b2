// The main loop: command line, dictionary, file list, the command-line file
// looked up in file.ddf, and one data file opened per pass.
#include "app/MainFlow.h"

#include <cstring>

#include "app/BackgroundWindow.h"
#include "app/CommandLine.h"
#include "app/DataFileOpen.h"
#include "app/DictionaryOpen.h"
#include "app/FilePick.h"
#include "app/LockWaitWindow.h"
#include "app/PathText.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "expr/CalculatedFields.h"
#include "tui/Colours.h"
#include "tui/InputEvent.h"
#include "tui/MessageBox.h"
#include "tui/RawWindow.h"

namespace kvx {

namespace {

constexpr int kTitleAttr = 0x2E;

void showDictionaryMessage(const Estring& heading, const Estring& detail) {
    messageBox(heading, detail, MB_OK);
}

// Finds the file.ddf record whose location is the data file argument or its
// bare name (letter case and trailing blanks ignored) into record.
bool findDefinition(const Estring& dataFile, unsigned char* record) {
    Estring bare = bareName(dataFile);
    unsigned char key[BtrieveFile::kKeyLength + 1] = {};
    fileDdf.setDataLength(ddf::kFileRecordSize);
    int status = fileDdf.getFirst(key, record, 0);
    while (status == 0) {
        Estring location = fromFixed(record + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
        if (location == bare || location == dataFile) return true;
        fileDdf.setDataLength(ddf::kFileRecordSize);
        status = fileDdf.getNext(key, record, 0);
    }
    return false;
}

// The window under the file list naming a file the dictionary does not know.
RawWindow* openUnknownFileWindow(const FilePick& list, const Estring& typed) {
    RawWindow* window =
        new RawWindow(-1, list.getBottom() + 1, 60, 4, colourTable[2], colourTable[2]);
    // A long name keeps its end, so nothing is written beyond the window.
    const Estring label = "Unknown file: ";
    window->writeCentred(0, label + fitPathText(typed, window->clientWidth() - label.length()));
    window->writeCentred(1, "Choose a definition for the file");
    return window;
}

int runFileLoop(Estring dataFile) {
    int columns = 0;
    int rows = 0;
    getScreenSize(columns, rows);
    FilePick list(rows - 10);
    list.writeCentred(-1,
                      Estring(" ") + fitPathText(fileDdf.fileName(), list.clientWidth() - 2) + " ",
                      kTitleAttr);
    unsigned char record[ddf::kFileRecordSize + 1] = {};
    char key[BtrieveFile::kKeyLength + 1] = {};
    int resultKey = 0;
    do {
        if (!dataFile.isEmpty()) {
            const Estring typed = dataFile;
            // Only the file's own name decides whether it has an extension;
            // directories such as "../data" do not count.
            if (bareName(dataFile).find('.') < 0) dataFile += ".dat";
            if (findDefinition(dataFile, record)) {
                std::memset(key, 0, sizeof key);
                std::memcpy(key, record + ddf::kFileNameOffset, ddf::kFileNameWidth);
                list.showFromKey(key);
                resultKey = key::Enter;
            } else {
                RawWindow* unknown = openUnknownFileWindow(list, typed);
                resultKey = list.run(record);
                delete unknown;
            }
        } else {
            resultKey = list.run(record);
            dataFile = list.selectedLocation;
        }
        if (resultKey == key::Enter || resultKey == kOpenOptionsKey) {
            if (openDataFile(dataFile, record, list.ownerName)) resultKey = key::Escape;
        }
        dataFile = "";
    } while (resultKey != key::Escape);
    return 0;
}

LockWaitWindow lockWaitWindow;

}  // namespace

void installScreenHooks() {
    setLockWaitUi(&lockWaitWindow);
    setDictionaryMessageSink(showDictionaryMessage);
    installCalculatedFields();
}

int runMainFlow(int count, const char* const* arguments) {
    BackgroundWindow background;
    CommandLine line = parseCommandLine(count, arguments);
    if (!openDictionary(line.dictionaryDirectory)) return 1;
    return runFileLoop(line.dataFile);
}

}  // namespace kvx
