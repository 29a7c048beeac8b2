// tui_key_probe: a small program for the terminal end-to-end test. It takes
// the terminal, opens overlapping windows and shows the key number (or mouse
// event) of everything it receives, until Ctrl-X. Not installed.
#include <unistd.h>

#include "tui/Input.h"
#include "tui/RawWindow.h"
#include "tui/TerminalConsole.h"

using namespace kvx;

// Returns 3 when the terminal cannot be opened; requireTerminal runs first with the program's
// name.
int main() {
    requireTerminal("tui_key_probe");
    TerminalConsole console;
    if (!console.open()) return 3;
    // Made active so the windows and getEvent use this terminal. It is cleared again before close.
    setActiveConsole(&console);
    int count = 0;
    {
        RawWindow background(0, 0, 0, 0, 0x17);
        background.writeText(1, 0, "Kestrova key probe");
        RawWindow first(2, 2, 40, 10, 0x1F, 0x1E);
        first.writeCentred(0, "first window");
        RawWindow probe(20, 6, 50, 12, 0x70, 0x70);
        probe.writeCentred(0, "second window");
        probe.writeText(1, 2, "Pid: " + fromInt(static_cast<int>(getpid())));
        setCursorSize(20);
        // Each pass redraws the size, which can change between events, then blocks for one event.
        // Mouse events count too, so Count is every event received.
        for (;;) {
            int cols = 0, rows = 0;
            getScreenSize(cols, rows);
            probe.writeText(1, 6, "Size: " + fromInt(cols) + "x" + fromInt(rows));
            probe.clearToEol();
            probe.setCursor(1, 8);
            probe.showCursor();
            InputEvent event;
            getEvent(event);
            ++count;
            if (event.kind == EV_KEY) {
                probe.writeText(1, 3, "Last key: " + fromInt(event.key) + " ");
            } else {
                probe.writeText(1, 3,
                                "Last mouse: " + fromInt(event.kind) + " at " + fromInt(event.col) +
                                    "," + fromInt(event.row));
            }
            probe.clearToEol();
            probe.writeText(1, 4, "Count: " + fromInt(count) + " ");
            probe.clearToEol();
            if (event.kind == EV_KEY && event.key == 24) break;  // Ctrl-X
        }
        setCursorSize(20);
    }
    console.flush();
    setActiveConsole(nullptr);
    console.close();
    return 0;
}
