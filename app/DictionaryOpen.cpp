// Finding and opening the data dictionary, with the retry dialog.
#include "app/DictionaryOpen.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/PathText.h"
#include "btrieve/StatusText.h"
#include "dictionary/DictionaryFiles.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"

namespace kvx {

BtrieveFile fileDdf;
BtrieveFile fieldDdf;
BtrieveFile indexDdf;

namespace {

Estring openedDirectory;

// dir as an absolute directory ending in '/', so the title shows the full
// name and relative locations resolve the same way wherever the user is.
Estring absoluteDirectory(const Estring& dir) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(dir.c_str(), error);
    if (error) return addTrailingBackslash(dir);
    Estring text = absolute.lexically_normal().string().c_str();
    return addTrailingBackslash(text);
}

// Opens the three files of dir; the first failing status, or 0.
int openThree(const Estring& dir) {
    Estring base = absoluteDirectory(dir);
    struct {
        BtrieveFile* file;
        const char* name;
    } const files[] = {{&fileDdf, "file.ddf"}, {&fieldDdf, "field.ddf"}, {&indexDdf, "index.ddf"}};
    for (const auto& f : files) {
        int status = f.file->open(base + f.name, 0);
        if (status != 0) return status;
    }
    openedDirectory = base;
    return 0;
}

// The retry dialog; false when the user gave up.
bool askDirectory(int status, Estring& dir) {
    Dialog dialog(-1, -4, 40, 6, colourTable[2], colourTable[2]);
    dialog.addText(-1, 0, "Error opening dictionary files", 0);
    dialog.addText(-1, 1, statusText(status), 0);
    dialog.addText(1, 3, "Enter Path:", 0);
    dialog.addStringField(13, 3, 1, dir, 24, 0, -1);
    int result = dialog.run();
    return result != 27 && result != 0;
}

}  // namespace

const Estring& dictionaryDirectory() {
    return openedDirectory;
}

bool openDictionary(Estring dir) {
    const char* variable = std::getenv("DDFPATH");
    Estring searchPath = variable && *variable ? variable : kDefaultDictionaryPath;
    if (!dir.isEmpty()) searchPath = dir;
    Estring found;
    Estring pathCopy = searchPath;
    if (findOnPath("file.ddf", pathCopy, found)) {
        dir = directoryPart(found);
        if (dir.isEmpty()) dir = "./";
    }
    for (;;) {
        int status = 12;
        if (!dir.isEmpty()) {
            status = openThree(dir);
            if (status == 0) {
                DictionaryFiles& files = dictionaryFiles();
                files.fileDdf = &fileDdf;
                files.fieldDdf = &fieldDdf;
                files.indexDdf = &indexDdf;
                return true;
            }
        }
        if (!askDirectory(status, dir)) return false;
    }
}

}  // namespace kvx
