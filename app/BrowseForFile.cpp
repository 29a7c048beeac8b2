// browseForFile: the small routine that lets the user pick a path with the
// file dialog, used by the file list's open options and by import and export.
#include "app/FilePick.h"
#include "app/PathText.h"
#include "tui/DialogFileOpen.h"

namespace kvx {

bool browseForFile(Estring& path, int mode) {
    int at = lastSeparator(path);
    // The part before the last separator; the root keeps its '/'.
    Estring directory = at < 0 ? Estring() : path.left(at == 0 ? 1 : at);
    DialogFileOpen dialog(directory, mode, nullptr, -1, nullptr);
    dialog.setFileName(bareName(path));
    if (dialog.execute() == 27) return false;
    path = addTrailingBackslash(dialog.directoryPath()) + dialog.chosenName();
    return true;
}

}  // namespace kvx
