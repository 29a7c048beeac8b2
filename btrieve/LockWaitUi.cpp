// The process-wide lock-wait display and its silent default.
#include "btrieve/LockWaitUi.h"

#include <time.h>

#include <atomic>

namespace kvx {
namespace {

class SilentLockWait : public LockWaitUi {
  public:
    void show(const Estring&) override {}
    int pollKey(int timeoutMs) override {
        if (timeoutMs > 0) {
            // Splits the timeout so the nanosecond part stays below one second: 1500 ms gives 1 s
            // and 500000000 ns; zero or negative timeouts skip the sleep.
            timespec pause{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
        return 0;
    }
    void hide() override {}
};

SilentLockWait silentLockWait;
// Atomic so installing and looking up can happen on different threads; nullptr selects the silent
// default.
std::atomic<LockWaitUi*> installedUi{nullptr};

}  // namespace

LockWaitUi::~LockWaitUi() = default;

void setLockWaitUi(LockWaitUi* ui) {
    installedUi.store(ui);
}

LockWaitUi& lockWaitUi() {
    LockWaitUi* ui = installedUi.load();
    return ui ? *ui : silentLockWait;
}

}  // namespace kvx
