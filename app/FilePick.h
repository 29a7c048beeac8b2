// FilePick: the list of the data files a dictionary describes (one row per
// file.ddf record in file-name order, name and location), the program's home
// screen and the join command's chooser; with type-ahead on the file name and
// the open-options dialog (another path, an owner name).
#pragma once

#include "app/BrowseWindow.h"
#include "base/Estring.h"

namespace kvx {

class BtrieveFile;

// Key number of Alt-O, which opens the open-options dialog; run() also
// answers it when the user chose OK there.
constexpr int kOpenOptionsKey = 1024;

// Lives across runs of its loop: the page, selectedLocation and ownerName
// stay from one run to the next. Needs the dictionary's file.ddf open for its
// whole life (not owned).
//
// run(record) answers 13 (chosen with Enter or a double-click), 1024 (chosen
// with OK in the open-options dialog), 27 (Escape), or 0 after a key while
// the list is empty; record receives the file.ddf record under the cursor.
class FilePick : public BrowseWindow {
  public:
    // Centred, 60 columns wide, height rows high, over fileDdf in name order.
    explicit FilePick(int height);
    // Over another open file.ddf (same layout).
    FilePick(BtrieveFile& dictionaryFile, int height);
    ~FilePick() override;

    void formatRecord(Estring& text) override;
    bool handleKey(int key) override;
    bool matchSearchText(Estring& text, char* key) override;

    // The chosen file's location (as stored, or as edited in the options).
    Estring selectedLocation;
    // The owner name typed in the options; empty until then.
    Estring ownerName;

  private:
    // The open-options dialog; true when the user chose OK.
    bool runOpenOptions();
    // Reads the cursor row's record; false when it cannot be read.
    bool readCursorRecord();

    // The row whose location an open-options dialog last left edited and
    // cancelled; that text stays for the next Alt-O on the same row.
    std::uint32_t editedPosition_ = 0;
    bool editedKept_ = false;
};

// Lets the user pick a file with the file dialog, starting from path's
// directory with path's file name preset (mode 0 open, 1 save as). True with
// path := the chosen full name; false (path unchanged) on Escape.
bool browseForFile(Estring& path, int mode);

}  // namespace kvx
