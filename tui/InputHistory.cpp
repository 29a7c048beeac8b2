// The input-history lists and their drop-down list under a field.
#include "tui/InputHistory.h"

#include "tui/Dialog.h"

namespace kvx {

EstringStore* historyList(int number) {
    static EstringStore lists[kHistoryLists];
    return number >= 0 && number < kHistoryLists ? &lists[number] : nullptr;
}

void recordHistory(int number, const Estring& text) {
    EstringStore* list = historyList(number);
    if (!list || text.isEmpty()) return;
    // Walks from the end so that deleting entry i does not shift the entries still to be checked.
    // Every entry equal to text goes, so text is held only once after the add below.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (*list->peek(i) == text) {
            // at makes entry i current, so deleteCurrent removes that entry and no other.
            list->at(i);
            list->deleteCurrent();
        }
    }
    list->add(new Estring(text));
}

bool pickFromHistory(Dialog& owner, int x, int y, int width, int number, Estring& chosen) {
    EstringStore* list = historyList(number);
    if (!list) return false;
    int selection = list->count() - 1;
    // Origin x - 1 with width + 2 gives one extra cell on each side of the field, and y + 1 puts
    // the box on the row below the field.
    Dialog dropDown(owner.getOriginX() + x - 1, owner.getOriginY() + y + 1, width + 2, 8,
                    owner.getAttr(), 0);
    dropDown.addListBox(0, 0, 1, width, 6, *list, selection, 0);
    // An empty list or any exit other than Enter returns false and leaves chosen as it was.
    if (dropDown.run() != key::Enter || list->count() == 0) return false;
    const Estring* entry = list->peek(selection);
    if (!entry) return false;
    chosen = *entry;
    return true;
}

}  // namespace kvx
