// The file list: rows of file.ddf, type-ahead on the file name, Enter and
// Escape, and the open-options dialog behind Alt-O.
#include "app/FilePick.h"

#include <cstring>

#include "app/DictionaryOpen.h"
#include "btrieve/BtrieveFile.h"
#include "dictionary/DictionaryLayout.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"

namespace kvx {

namespace {
// Key number of file.ddf's file-name order; the list is shown in this order and type-ahead
// searches it.
constexpr int kFileNameIndex = 1;
constexpr int kBrowseKey = 1048;  // Alt-B, the "..." button
// The name column is padded to this width so the locations start in the same column on every row.
constexpr int kNameColumns = 22;
constexpr int kHintAttr = 0x2E;
}  // namespace

// Uses the process-wide fileDdf, so it may only be built once openDictionary has opened it.
FilePick::FilePick(int height) : FilePick(fileDdf, height) {}

FilePick::FilePick(BtrieveFile& dictionaryFile, int height)
    : BrowseWindow(dictionaryFile, -1, -2, 60, height, nullptr, nullptr, kFileNameIndex) {
    // Row rowCount is one past the last list row, so the hint sits just under the rows.
    writeText(0, rowCount, " Alt-O=Open Options ", kHintAttr);
}

FilePick::~FilePick() = default;

void FilePick::formatRecord(Estring& text) {
    // padRight also cuts a longer name to 22 columns. For example, "CUSTOMER" becomes "CUSTOMER"
    // plus 14 blanks, and the location follows from column 22.
    text = fromFixed(recordBuffer + ddf::kFileNameOffset, ddf::kFileNameWidth)
               .padRight(kNameColumns, ' ');
    text += fromFixed(recordBuffer + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
}

bool FilePick::readCursorRecord() {
    // With no rows listed, rows[cursorRow] would not name a record, so nothing is read.
    if (filled == 0) return false;
    return readRow(rows[static_cast<std::size_t>(cursorRow)].position, keyBuffer, recordBuffer,
                   indexNumber) == 0;
}

bool FilePick::handleKey(int key) {
    if (key == key::Enter || key == key::Escape) {
        // With nothing listed there is no row to choose; Escape still leaves.
        if (filled == 0) return key == key::Escape;
        if (!readCursorRecord()) return false;
        // Escape also copies the cursor row's location when rows exist; a row that cannot be read
        // keeps the list running.
        selectedLocation =
            fromFixed(recordBuffer + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
        return true;
    }
    if (key == kOpenOptionsKey) {
        if (!readCursorRecord()) return false;
        std::uint32_t position = rows[static_cast<std::size_t>(cursorRow)].position;
        // Keeps the text left by a cancelled dialog on the same row. For example, the user edits
        // row P to "x.dat" and cancels, and the next Alt-O on P shows "x.dat" again; on any other
        // row the stored location is loaded.
        if (!editedKept_ || editedPosition_ != position) {
            selectedLocation =
                fromFixed(recordBuffer + ddf::kFileLocationOffset, ddf::kFileLocationWidth);
        }
        if (runOpenOptions()) {
            editedKept_ = false;
            return true;
        }
        // Cancelled: remember which row the edited selectedLocation belongs to.
        editedKept_ = true;
        editedPosition_ = position;
        return false;
    }
    return false;
}

bool FilePick::runOpenOptions() {
    Dialog dialog(-1, -3, 48, 7, colourTable[0], colourTable[0]);
    dialog.addHeading("File Open Options", 1);
    dialog.addText(1, 1, " File Name:", 0);
    // The fields edit selectedLocation and ownerName in place, so a cancel still leaves the typed
    // text in them.
    dialog.addStringField(13, 1, 1, selectedLocation, 24, 0, -1);
    dialog.addText(1, 2, "File Owner:", 0);
    dialog.addPasswordField(13, 2, 1, ownerName, 24);
    dialog.addButton(10, 4, 1, key::Enter, "OK");
    dialog.addButton(18, 4, 0, key::Escape, "Cancel");
    dialog.addButton(38, 1, 1, kBrowseKey, "...");
    // The "..." button ends dialog.run(), so the loop runs the dialog again; it is redrawn only
    // when browsing changed the path.
    for (;;) {
        int result = dialog.run();
        if (result == key::Enter) return true;
        if (result == kBrowseKey) {
            if (browseForFile(selectedLocation, 0)) dialog.redraw(-1);
            continue;
        }
        // Any other result runs the dialog again.
        if (result == key::Escape || result == 0) return false;
    }
}

bool FilePick::matchSearchText(Estring& text, char* key) {
    // A typed text longer than the name field can never be a prefix of a name.
    if (text.length() > ddf::kFileNameWidth) return false;
    Estring padded = text.padRight(ddf::kFileNameWidth, ' ');
    // Copies the padded name and its terminator, so key must hold kFileNameWidth + 1 bytes.
    std::memcpy(key, padded.c_str(), static_cast<std::size_t>(padded.length()) + 1);
    if (searchGreaterOrEqual(key, recordBuffer, kFileNameIndex) != 0) return false;
    Estring found(reinterpret_cast<const char*>(recordBuffer + ddf::kFileNameOffset),
                  ddf::kFileNameWidth);
    // The first name at or after the typed text matches only when it starts with that text. For
    // example, "CUS" is padded with blanks, the search lands on "CUSTOMER", and left(3) gives
    // "CUS", so the search succeeds.
    return found.left(text.length()) == text;
}

}  // namespace kvx
