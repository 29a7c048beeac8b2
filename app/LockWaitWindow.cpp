// The lock-wait message on the bottom screen row, and the key poll between
// the engine's retries.
#include "app/LockWaitWindow.h"

#include "tui/Colours.h"
#include "tui/Input.h"
#include "tui/RawWindow.h"

namespace kvx {

LockWaitWindow::~LockWaitWindow() {
    hide();
}

void LockWaitWindow::show(const Estring& text) {
    hide();
    // Full width, one row, at the bottom of the screen, no frame or shadow.
    window_ = new RawWindow(0, -1, 0, 1, colourTable[2], -1, true);
    window_->writeText(0, 0, text);
    window_->clearToEol();
}

int LockWaitWindow::pollKey(int timeoutMs) {
    InputEvent event;
    getEvent(event, timeoutMs);
    return event.kind == EV_KEY ? event.key : 0;
}

void LockWaitWindow::hide() {
    delete window_;
    window_ = nullptr;
}

}  // namespace kvx
