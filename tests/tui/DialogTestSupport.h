// Shared set-up of the dialog tests: an 80 x 25 in-memory console installed
// for each test, the clipboard and the input histories emptied, and small
// helpers to script keys and read control state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/Clipboard.h"
#include "tui/Dialog.h"
#include "tui/InputHistory.h"
#include "tui/MemoryConsole.h"
#include "tui/StringField.h"

namespace kvx {

// Keys typed one at a time, a millisecond apart, so that repeated cursor keys
// are not collapsed as the queued repeats of a held key.
inline void typeKeys(MemoryConsole& console, const std::vector<int>& keys) {
    for (int k : keys) {
        console.pushKey(k);
        console.pushDelay(1);
    }
}

class DialogFixture : public ::testing::Test {
  protected:
    DialogFixture() : use_(console_) {
        console_.fill('.', 0x07);
        clearClipboardText();
        fieldClipboard() = "";
        for (int i = 0; i < kHistoryLists; ++i) historyList(i)->deleteAll();
    }

    // Screen position of a dialog's client cell.
    static int sx(const Dialog& d, int col) { return d.getOriginX() + col; }
    static int sy(const Dialog& d, int row) { return d.getOriginY() + row; }

    // Client-row text of a dialog, n cells from client column col.
    std::string clientText(const Dialog& d, int col, int row, int n) const {
        return console_.text(sx(d, col), sy(d, row), n);
    }

    // Left click on a client cell.
    void clickAt(const Dialog& d, int col, int row) { console_.leftClick(sx(d, col), sy(d, row)); }

    MemoryConsole console_;
    ScopedConsole use_;
};

}  // namespace kvx
