// The base behaviour of dialog controls: hit testing, taking the focus on
// activation, redrawing on focus changes.
#include "tui/DialogControl.h"

#include "tui/Dialog.h"

namespace kvx {

DialogControl::DialogControl(Dialog& owner, int xPos, int yPos, bool canFocus)
    : dialog(&owner), x(xPos), y(yPos), focusable(canFocus) {}

DialogControl::~DialogControl() = default;

int DialogControl::handleEvent(InputEvent&) {
    return 0;
}

void DialogControl::activate() {
    dialog->setFocus(index);
}

bool DialogControl::canLeave() {
    return true;
}

void DialogControl::focusChanged(bool) {
    draw();
}

void DialogControl::draw() {}

void DialogControl::commit() {}

bool DialogControl::hits(const InputEvent& event, int x0, int y0, int w, int h) const {
    if (event.kind == EV_KEY || !focusable) return false;
    return x0 <= event.col && event.col < x0 + w && y0 <= event.row && event.row < y0 + h;
}

bool DialogControl::hasFocus() const {
    return dialog->focus() == index;
}

}  // namespace kvx
