// The lock-wait message of the program: while a BtrieveFile waits out another
// user's lock, a bottom-row window shows "File Locked, waiting: ..." and the
// keyboard is watched for Ctrl-Z (give up).
#pragma once

#include "btrieve/LockWaitUi.h"

namespace kvx {

class RawWindow;

// Installed by main for the whole run (setLockWaitUi). Owns its window while
// a wait is shown.
class LockWaitWindow : public LockWaitUi {
  public:
    LockWaitWindow() = default;
    ~LockWaitWindow() override;
    LockWaitWindow(const LockWaitWindow&) = delete;
    LockWaitWindow& operator=(const LockWaitWindow&) = delete;

    void show(const Estring& text) override;
    int pollKey(int timeoutMs) override;
    void hide() override;

  private:
    RawWindow* window_ = nullptr;
};

}  // namespace kvx
