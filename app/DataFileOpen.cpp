// Opening a data file for viewing: owner prompt, create offer, open errors.
#include "app/DataFileOpen.h"

#include <algorithm>

#include "app/DictionaryOpen.h"
#include "app/PathText.h"
#include "btrieve/BtrieveFile.h"
#include "btrieve/StatusText.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/DictionaryPath.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"
#include "tui/MessageBox.h"
#include "tui/RawWindow.h"

namespace kvx {

namespace {

constexpr int kFileNotFound = 12;
constexpr int kInvalidOwner = 51;
// Shown in place of an owner name wherever the name sent to the engine is
// shown: the owner name is a password and never appears on the screen.
constexpr const char* kOwnerMask = "********";

}  // namespace

int askOwnerName(const Estring& path, Estring& owner) {
    int columns = 0;
    int rows = 0;
    getScreenSize(columns, rows);
    int inner = std::min(std::max(48, path.length()), columns - 2);
    Dialog dialog(-1, -4, inner + 2, 6, colourTable[2], colourTable[2]);
    dialog.addHeading("Owner requried", 1);
    dialog.addText(1, 0, "An owner name is required to access the file", 0);
    dialog.addText(-1, 1, fitPathText(path, inner), 0);
    dialog.addText(1, 3, "Owner Name:", 0);
    dialog.addPasswordField(13, 3, 1, owner, 8);
    int result = dialog.run();
    return result == 0 ? 27 : result;
}

bool openDataFile(Estring path, const unsigned char* fileRecord, Estring& owner) {
    BtrieveFile file;
    Estring resolved = resolveDictionaryPath(path, dictionaryDirectory());
    bool createTried = false;
    int status = 0;
    for (;;) {
        Estring name = resolved;
        if (!owner.isEmpty()) name += Estring("+") + owner;
        status = file.open(name, 0);
        if (status == kInvalidOwner) {
            if (askOwnerName(path, owner) == 27) break;
            continue;
        }
        if (status == kFileNotFound && !createTried) {
            Estring shown = path;
            if (!owner.isEmpty()) shown += Estring("+") + kOwnerMask;
            if (messageBox("File does not exist, create it?", shown, 1) != 'y') return false;
            // One offer per open: when creating fails, the next open reports
            // the error instead of offering again.
            createTried = true;
            DictionaryDef definition(fileRecord, resolved, nullptr);
            if (definition.loaded) {
                int created = definition.createFile(false);
                if (created != 0) messageBox("Error creating file", statusText(created), 0);
            }
            continue;
        }
        break;
    }
    if (status != 0) {
        messageBox(Estring("Error opening ") + path, statusText(file.status()), 0);
        return false;
    }
    bool endProgram = false;
    DictionaryDef definition(fileRecord, resolved, &file);
    if (definition.loaded) endProgram = runViewer(file, definition);
    return endProgram;
}

}  // namespace kvx
