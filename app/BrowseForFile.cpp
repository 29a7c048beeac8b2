// browseForFile: the small routine that lets the user pick a path with the
// file dialog, used by the file list's open options and by import and export.
#include "app/FilePick.h"

namespace kvx {

bool browseForFile(Estring& path, int mode) {
    // The file dialog is not part of this build yet: nothing is chosen and
    // path stays as it was. With it, the dialog starts in the directory part
    // of path (before its last separator) with the bare name preset.
    (void)path;
    (void)mode;
    return false;
}

}  // namespace kvx
