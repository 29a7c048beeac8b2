// The file dialog: building its controls, listing a directory into its two
// lists, and the loop that walks the tree until a file is accepted.
#include "tui/DialogFileOpen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/PatternMatch.h"
#include "tui/Colours.h"
#include "tui/ListBox.h"
#include "tui/StdDirectory.h"

namespace kvx {

namespace {

// Outer size in cells; the two lists, kListWidth wide at columns 1 and 32, leave column 31 blank
// between them.
constexpr int kWidth = 65;
constexpr int kHeight = 21;
constexpr int kListWidth = 30;
constexpr int kPathRow = 16;
constexpr int kButtonRow = 18;
constexpr char kRoot[] = "/";
constexpr char kRootListEntry[] = "Drives";

// Letter case ignored; names equal that way keep a fixed order by their bytes.
bool sortsBefore(const Estring* a, const Estring* b) {
    int order = Estring::compare(*a, *b);
    if (order != 0) return order < 0;
    // Names equal in the case-blind order fall back to a byte comparison, so std::sort, which is
    // not stable, still gives one fixed order.
    return std::strcmp(a->c_str(), b->c_str()) < 0;
}

// Sorts the entries of list from index from on.
void sortFrom(EstringStore& list, int from) {
    std::vector<Estring*> items;
    for (int i = 0; i < list.count(); ++i) items.push_back(list.peek(i));
    if (from >= static_cast<int>(items.size())) return;
    std::sort(items.begin() + from, items.end(), sortsBefore);
    // Entries before from keep their places, so in refresh the root and path entries stay on top
    // while only the subdirectories are sorted.
    list.detachAll();
    for (Estring* item : items) list.add(item);
}

// The components of an absolute path: "/" followed by its directory names.
std::vector<Estring> componentsOf(const Estring& path) {
    // Example: "/home/user" gives "/", "home", "user". Repeated or trailing slashes add nothing
    // because empty runs are skipped, and an empty path gives no parts.
    std::vector<Estring> parts;
    if (path.isEmpty()) return parts;
    parts.emplace_back(kRoot);
    int start = 0;
    for (int i = 0; i <= path.length(); ++i) {
        if (i == path.length() || path[i] == '/') {
            if (i > start) parts.push_back(path.mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

Estring indented(int level, const Estring& text) {
    return Estring(' ', 2 * level) + text;
}

}  // namespace

DialogFileOpen::DialogFileOpen(const Estring& startPath, int dialogMode, const char* filePattern,
                               int bodyAttr, const char* title)
    : Dialog(-1, -2, kWidth, kHeight, bodyAttr < 0 ? colourTable[0] : bodyAttr, 0),
      mode(dialogMode),
      path(fullPathName(startPath)),
      pattern(filePattern != nullptr && filePattern[0] != '\0' ? filePattern : "*") {
    // In Save As mode the File field takes rows 0 and 1, so the lists start a row lower and are a
    // row shorter; either way they end on row 15, above the path row.
    const int e = mode == kSaveAs ? 1 : 0;
    addHeading(title != nullptr ? title : (mode == kSaveAs ? "Save As" : "Open File"), 1);
    if (mode == kSaveAs) {
        addText(1, 0, "File:", 0);
        fileNameFieldIndex = addStringField(1, 1, 1, fileName, 61, 0, -1);
    }
    addText(1, e + 1, "Path:", 0);
    dirListIndex = addListBox(1, e + 2, 1, kListWidth, 14 - e, dirList, dirSelection, 0);
    addText(32, e + 1, "File:", 0);
    fileListIndex = addListBox(32, e + 2, 1, kListWidth, 14 - e, fileList, fileSelection, 0);
    // The button pair spans col to col + 17: "[ OK ]" (6 cells), two blanks, then "[ Cancel ]" (10
    // cells).
    const int col = (right - left - 17) / 2;
    addButton(col, kButtonRow, 1, 13, "OK");
    // Group flag 0 puts Cancel in OK's group, so the arrow keys move between the two buttons and
    // Tab treats them as one stop.
    addButton(col + 8, kButtonRow, 0, 27, "Cancel");
    refresh();
    resetListBox(dirListIndex, dirList.count(), dirSelection, depth);
}

DialogFileOpen::~DialogFileOpen() = default;

Estring DialogFileOpen::shortenPath(const Estring& text, int width) {
    if (text.length() <= width) return text;
    if (text.length() > 1 && text[1] == ':') return text.left(3) + "..." + text.right(width - 6);
    return "..." + text.right(width - 3);
}

void DialogFileOpen::resetListBox(int index, int itemCount, int& selection, int item) {
    InputEvent setCount;
    setCount.kind = EV_SET_COUNT;
    setCount.key = itemCount;
    sendEvent(index, setCount);
    auto* list = static_cast<ListBox*>(control(index));
    if (list == nullptr) return;
    // From the top again, so that a short new list is not shown scrolled.
    list->top = 0;
    list->row = 0;
    list->drawnTop = -1;
    selection = item < 0 ? 0 : item;
    redraw(index);
}

void DialogFileOpen::refresh() {
    depth = 0;
    dirList.deleteAll();
    fileList.deleteAll();
    // The file entries were just deleted, so the file box is told it is empty and redrawn before
    // the directory is read.
    resetListBox(fileListIndex, 0, fileSelection, 0);

    // Entries 1 to depth are the path components, so depth ends as the index of the directory
    // shown: for "/home/user" it is 3, and its subdirectories start at entry 4.
    dirList.add(new Estring(kRootListEntry));
    std::vector<Estring> parts = componentsOf(path);
    for (const Estring& part : parts) {
        ++depth;
        dirList.add(new Estring(indented(depth, part)));
    }

    // depth stays 0 only for an empty path, the root list, which shows "/" and no files.
    if (depth == 0) {
        dirList.add(new Estring(indented(1, kRoot)));
    } else {
        StdDirectory listing(path);
        for (int status = listing.findFirst("*", fileattr::kListAll); status == dirstatus::kOk;
             status = listing.findNext()) {
            const char* name = listing.entry.name;
            if (listing.entry.attributes & fileattr::kDirectory) {
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    dirList.add(new Estring(indented(depth + 1, name)));
            } else if (matchPattern(pattern.c_str(), name)) {
                fileList.add(new Estring(name));
            }
        }
        sortFrom(dirList, depth + 1);
        sortFrom(fileList, 0);
    }

    resetListBox(dirListIndex, dirList.count(), dirSelection, dirSelection);
    resetListBox(fileListIndex, fileList.count(), fileSelection, 0);
    writeText(1, kPathRow, shortenPath(path, right - left - 3), getAttr());
    clearToEol(getAttr());
}

void DialogFileOpen::setFileName(const Estring& name) {
    fileName = name;
    for (int i = 0; i < fileList.count(); ++i) {
        if (*fileList.peek(i) == name) {
            fileSelection = i;
            break;
        }
    }
    if (mode == kOpen) setFocus(fileListIndex);
    redraw(-1);
}

void DialogFileOpen::chooseDirectory() {
    const int chosen = dirSelection;
    // Entries past depth are subdirectories and descend; entries below depth are "Drives" or an
    // ancestor and ascend; entry depth is the directory shown and changes nothing.
    if (chosen > depth) {
        const Estring* entry = dirList.peek(chosen);
        if (entry == nullptr) return;
        // The name follows the indentation of its level (names may start with blanks).
        const int indent = 2 * (depth + 1);
        path = addTrailingBackslash(path) + entry->mid(indent, entry->length() - indent);
        // Once refresh adds the new component depth grows by one, so this old depth + 1 is then
        // the entry of the directory entered.
        dirSelection = depth + 1;
        refresh();
    } else if (chosen < depth) {
        std::vector<Estring> parts = componentsOf(path);
        Estring ancestor;
        // The ancestor joins the first chosen components: chosen 1 gives "/", and chosen 0
        // ("Drives") leaves it empty, which refresh shows as the root list.
        for (int k = 0; k < chosen; ++k)
            ancestor =
                k == 0 ? parts[0] : addTrailingBackslash(ancestor) + parts[static_cast<size_t>(k)];
        path = ancestor;
        refresh();
    }
}

int DialogFileOpen::execute() {
    for (;;) {
        const int r = run();
        // A result of 13 while the directory list holds the focus chooses a directory, and the
        // loop then runs the dialog again.
        if (r == key::Enter && focus() == dirListIndex) {
            chooseDirectory();
            continue;
        }
        // In Save As mode with the focus off the file list, fileName keeps the typed text;
        // otherwise it takes the selected entry, or stays empty when there is no entry at
        // fileSelection.
        if (r == key::Enter && (focus() == fileListIndex || mode == kOpen)) {
            const Estring* entry = fileList.peek(fileSelection);
            fileName = entry != nullptr ? *entry : Estring();
        }
        if (r == key::Enter || r == key::Escape) return r;
        // run() gives 0 only when input has run dry: nothing more can happen.
        if (r == 0) return key::Escape;
    }
}

}  // namespace kvx
