// DialogFileOpen: the program's file chooser. One list walks the directory
// tree (the root, then each directory of the path, then the subdirectories of
// the directory shown), a second lists the files matching a pattern; in Save
// As mode a field takes a typed name. The result is a directory and a name.
#pragma once

#include "base/Estring.h"
#include "base/ObjectStore.h"
#include "tui/Dialog.h"

namespace kvx {

// Use: construct (the listing of startPath is shown at once), optionally
// setFileName, execute(), then on 13 join addTrailingBackslash(path) and
// fileName; destroy. One execute per object.
//
// The directory list holds "Drives" (entry 0), then one entry per component
// of path, indented by two blanks per level ("  /", "    home", ...), then the
// subdirectories of path one level deeper, sorted without regard to letter
// case. "Drives" lists the one root, "/". Choosing an entry (Enter, a
// double-click or OK while the directory list has the focus) moves there.
//
// A directory that cannot be read lists nothing below its path entries. No
// operation fails; the dialog only reads the file system.
class DialogFileOpen : public Dialog {
  public:
    static constexpr int kOpen = 0;
    static constexpr int kSaveAs = 1;

    // startPath: the directory to show first (relative to the current
    // directory when relative; empty: the current directory). pattern (null
    // or empty: "*") is matched against file names, never against
    // directories. bodyAttr < 0 takes colourTable[0]. title null: "Open File" or
    // "Save As". Neither pattern nor title is kept.
    DialogFileOpen(const Estring& startPath, int mode, const char* pattern, int bodyAttr,
                   const char* title);
    ~DialogFileOpen() override;

    // fileName := name; a file-list entry equal to it (letter case ignored)
    // becomes the file selection; in Open mode the file list takes the focus.
    void setFileName(const Estring& name);

    // Runs the dialog until the user accepts (13) or cancels (27). After 13,
    // path is the directory shown and fileName the chosen or typed name
    // (empty when an Open dialog was accepted with no file listed).
    int execute();

    // The directory shown ("" while the root list is shown) and the name.
    const Estring& directoryPath() const { return path; }
    const Estring& chosenName() const { return fileName; }

    // Texts written on the path row longer than width: the first three
    // characters, "..." and the last width - 6 when the second is ':',
    // otherwise "..." and the last width - 3.
    static Estring shortenPath(const Estring& text, int width);

  protected:
    // Rebuilds both lists for path and redraws them and the path row.
    void refresh();

    int mode;
    Estring path;
    Estring fileName;
    Estring pattern;
    EstringStore dirList;
    int dirSelection = 0;
    int dirListIndex = -1;
    EstringStore fileList;
    int fileSelection = 0;
    int fileListIndex = -1;
    int depth = 0;
    int fileNameFieldIndex = -1;

  private:
    void chooseDirectory();
    // Tells list box index its new item count and puts its selection on item.
    void resetListBox(int index, int itemCount, int& selection, int item);
};

}  // namespace kvx
