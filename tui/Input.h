// Keyboard and mouse input merged into one stream of InputEvent records:
// getEvent with and without a time limit, inputPending, and altKeyChar for
// hot keys. Reads from the active console (tui/Console.h).
#pragma once

#include "tui/InputEvent.h"

namespace kvx {

// Waits until a key or a mouse action arrives (no time limit).
void getEvent(InputEvent& event);

// timeoutMs < 0: waits without limit; 0: only looks; > 0: waits at most that
// many milliseconds. When nothing arrives the event is EV_NONE. Before it
// waits, the screen is brought up to date; while callers only look (0), it is
// brought up to date at most every ~30 ms so long work is not slowed.
//
// Queued repeats of one extended key (scan code above 50) collapse to one.
// Mouse records go through the press/double-click/release/drag classification;
// its state (previous buttons, remembered press) lives for the whole run and is
// reset when another console is installed.
void getEvent(InputEvent& event, int timeoutMs);

// True when a key or a mouse record is waiting; consumes nothing.
bool inputPending();

// For an EV_KEY event numbered 1000-2000: the character on the key of that
// Alt combination ('o' for 1024); above 2000 the same for Alt with Shift
// ('!' for 2120). When no entry matches, the key number itself; for any other
// kind of event, -1.
int altKeyChar(const InputEvent& event);

}  // namespace kvx
