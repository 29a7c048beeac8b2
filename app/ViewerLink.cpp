// The one place the start-up flow hands an open file to the record viewer:
// the grid covers the screen below the two banner rows and its key loop runs
// until the user leaves it with Escape or Alt-X.
#include <vector>

#include "app/DataFileOpen.h"
#include "tui/InputEvent.h"
#include "tui/RawWindow.h"
#include "viewer/FileViewer.h"

namespace kvx {

namespace {
constexpr int kAltX = 1045;
}  // namespace

bool runViewer(BtrieveFile& file, DictionaryDef& definition) {
    int columns = 0;
    int rows = 0;
    getScreenSize(columns, rows);
    std::vector<unsigned char> record(BrowseWindow::kVariableRecordBuffer);
    FileViewer viewer(file, definition, columns, rows - 2);
    for (;;) {
        int key = viewer.run(record.data());
        if (key == key::Escape) return false;
        if (key == kAltX) return true;
    }
}

}  // namespace kvx
