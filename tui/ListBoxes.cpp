// The three kinds of list box (texts of an ObjectList, the same with marks,
// an array of C strings) and the Dialog operations that add them.
#include <cstring>

#include "base/ObjectList.h"
#include "tui/Dialog.h"
#include "tui/ListBox.h"

namespace kvx {

// ---- ListBoxEstring

ListBoxEstring::ListBoxEstring(Dialog& owner, int xPos, int yPos, int w, int h, ObjectList& list,
                               int& sel, int enter)
    : ListBox(owner, xPos, yPos, w, h, list.count(), sel, enter), items(&list) {}

// A null element reads as empty text.
Estring ListBoxEstring::itemText(int item) const {
    const auto* text = static_cast<const Estring*>(items->peek(item));
    return text ? *text : Estring();
}

// Rows past the item count are painted blank, because writeRow pads to the width.
void ListBoxEstring::drawItem(int r, int item, int attr) {
    writeRow(r, item < count ? itemText(item) : Estring(), attr);
}

// ---- ListBoxMultiSelect

ListBoxMultiSelect::ListBoxMultiSelect(Dialog& owner, int xPos, int yPos, int w, int h,
                                       ObjectList& list, unsigned char* markBytes, int& sel,
                                       int enter)
    : ListBoxEstring(owner, xPos, yPos, w, h, list, sel, enter), marks(markBytes) {}

// Space toggles the mark and is consumed here, so it never reaches type-ahead or ListBox key
// handling.
int ListBoxMultiSelect::handleEvent(InputEvent& event) {
    if (event.kind == EV_KEY) {
        int k = event.key;
        int current = top + row;
        if (k == key::Space) {
            if (current >= 0 && current < count) marks[current] = marks[current] ? 0 : 1;
            return 1;
        }
        bool all = k == 1030 || k == 1144;   // Alt-A, Ctrl-'+'
        bool none = k == 1049 || k == 1142;  // Alt-N, Ctrl-'-'
        if (all || none) {
            if (count > 0) std::memset(marks, all ? 1 : 0, static_cast<size_t>(count));
            // Every visible row is repainted so that all the marks change. The key then still goes
            // on to ListBox::handleEvent, which decides whether it is taken.
            drawnTop = -1;
            draw();
        }
    }
    return ListBox::handleEvent(event);
}

void ListBoxMultiSelect::drawItem(int r, int item, int attr) {
    // The mark goes in the column left of the list, in the dialog's own attribute rather than the
    // list colours. Rows past the count show a blank.
    char mark[2] = {item >= 0 && item < count && marks[item] ? '*' : ' ', 0};
    dialog->writeText(x - 1, y + r, mark, dialog->getAttr());
    ListBoxEstring::drawItem(r, item, attr);
}

// ---- ListBoxString

ListBoxString::ListBoxString(Dialog& owner, int xPos, int yPos, int w, int h,
                             const char* const* list, int itemCount, int& sel, int enter)
    : ListBox(owner, xPos, yPos, w, h, itemCount, sel, enter), items(list) {}

Estring ListBoxString::itemText(int item) const {
    return item >= 0 && item < count && items[item] ? Estring(items[item]) : Estring();
}

void ListBoxString::drawItem(int r, int item, int attr) {
    writeRow(r, item < count ? itemText(item) : Estring(), attr);
}

// ---- Dialog

int Dialog::addListBox(int x, int y, int groupFlags, int width, int height, ObjectList& items,
                       int& selection, int enterResult) {
    // The item count is the list's count at this moment, so later changes to the list need
    // EV_SET_COUNT.
    return addControl(new ListBoxEstring(*this, x, y, width, height, items, selection, enterResult),
                      groupFlags);
}

int Dialog::addMultiSelectListBox(int x, int y, int groupFlags, int width, int height,
                                  ObjectList& items, unsigned char* marks, int& selection,
                                  int enterResult) {
    // marks must hold at least one byte for each item, since Alt-A and Alt-N set count bytes at
    // once.
    return addControl(
        new ListBoxMultiSelect(*this, x, y, width, height, items, marks, selection, enterResult),
        groupFlags);
}

int Dialog::addStringListBox(int x, int y, int groupFlags, int width, int height,
                             const char* const* items, int count, int& selection, int enterResult) {
    return addControl(
        new ListBoxString(*this, x, y, width, height, items, count, selection, enterResult),
        groupFlags);
}

}  // namespace kvx
