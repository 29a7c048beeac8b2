// What BtrieveFile shows and reads while it waits out another user's lock.
// The screen layer installs the real message window; until then (and in
// tools without a screen) the default waits silently.
#pragma once

#include "base/Estring.h"

namespace kvx {

// One lock wait is: show(text), then a number of pollKey calls between the
// engine's retries, then hide(). Calls come from the thread doing the engine
// call, with no file mutex held.
class LockWaitUi {
  public:
    virtual ~LockWaitUi();
    // Puts up the message (e.g. "File Locked, waiting: /data/cust.dat(84)").
    virtual void show(const Estring& text) = 0;
    // Waits at most timeoutMs for one input event; answers the key number of
    // a key event, or 0 when nothing arrived or the event was not a key.
    virtual int pollKey(int timeoutMs) = 0;
    // Takes the message down again.
    virtual void hide() = 0;
};

// Installs ui for every later lock wait in the process; nullptr puts back the
// silent default. The object is not owned and must outlive its installation.
void setLockWaitUi(LockWaitUi* ui);

// The installed one, or the silent default (shows nothing, pollKey sleeps
// timeoutMs and answers 0, so waits retry until the lock goes).
LockWaitUi& lockWaitUi();

}  // namespace kvx
