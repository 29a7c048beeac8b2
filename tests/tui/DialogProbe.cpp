// tui_dialog_probe: a small program for the terminal end-to-end test of the
// dialogs. It takes the terminal, runs one dialog with a string field, a list
// box, a check box and two buttons, and after putting the terminal back
// prints the result and the edited values on one line. Not installed.
#include <cstdio>
#include <string>

#include "base/ObjectStore.h"
#include "tui/Clipboard.h"
#include "tui/Dialog.h"
#include "tui/TerminalConsole.h"

using namespace kvx;

int main() {
    requireTerminal("tui_dialog_probe");
    // The terminal console hands copied text to the terminal (OSC 52), so the
    // test finds it in tmux's paste buffer.
    TerminalConsole console;
    if (!console.open()) return 3;
    setActiveConsole(&console);

    static const char* const kFruit[] = {"Apple", "Banana", "Cherry", "Damson",
                                         "Elder", "Fig",    "Grape",  "Hazel"};
    EstringStore items;
    for (const char* f : kFruit) items.add(new Estring(f));
    Estring name;
    int selection = 0;
    bool fresh = false;
    int result = 0;
    {
        // 50 x 16, centred: on a 100 x 30 screen the client origin is (26, 8).
        Dialog dialog(-1, -2, 50, 16, 0x70, 0);
        dialog.addText(-1, -1, " Dialog probe ", 0);
        dialog.addText(2, 1, "Name:", 0);
        dialog.addStringField(8, 1, 1, name, 20, 0, 0);
        dialog.addListBox(2, 3, 1, 20, 6, items, selection, 0);
        dialog.addCheckBox(26, 3, 1, fresh, "Fresh", true);
        dialog.addButton(10, 11, 1, 13, "OK");
        dialog.addButton(20, 11, 0, 27, "Cancel");
        result = dialog.run();
    }
    console.flush();
    setActiveConsole(nullptr);
    console.close();
    std::printf("RESULT=%d TEXT=[%s] SELECTION=%d FRESH=%d\n", result, name.c_str(), selection,
                fresh ? 1 : 0);
    return 0;
}
