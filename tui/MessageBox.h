// Message boxes and prompts: messageBox (a red box with a wrapped message, a
// detail line and a row of buttons, answering with one character), showError
// (a titled box of '#'-separated lines that stays until any key or click) and
// escapePressed (a non-blocking look for Escape between records of long work).
#pragma once

#include <vector>

#include "base/Estring.h"

namespace kvx {

// messageBox kinds.
enum MessageBoxKind {
    MB_OK = 0,               // "Ok"
    MB_OK_CANCEL = 1,        // "Ok", "Cancel"
    MB_SKIP_CANCEL_ALL = 3,  // "Skip", "Cancel", "Skip All"
};

// Lines of text wrapped at 72 characters: at the last space at or before
// position 72 (the space dropped), else hard at 72; leading white space of
// each following line removed.
std::vector<Estring> wrapMessage(const Estring& text);

// Shows text (wrapped) and detail (cut to 72; may be empty) centred in a box
// in colourTable[2], with the buttons of kind, and waits for the answer:
// 'y' Ok, 27 Cancel/Escape/a click beside the box, 's' Skip, 'a' Skip All.
// Enter answers for the first button. Callers keep text within ten lines.
int messageBox(const char* text, const char* detail, int kind);

// Shows title (may be empty) and the lines of lines (separated by '#') in a
// red box with " Press ESC to continue " on its bottom edge; returns after
// the next key or mouse action.
void showError(const char* title, const char* lines);

// Takes one waiting input without waiting; true when it was Escape. Anything
// else waiting is consumed and lost. Also lets the screen catch up while long
// work runs.
bool escapePressed();

}  // namespace kvx
