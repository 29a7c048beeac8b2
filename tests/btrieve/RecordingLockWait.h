// A LockWaitUi for tests: records what it is asked to show and answers
// scripted keys.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "btrieve/LockWaitUi.h"

namespace kvx::test {

// Records shows, hides and polls; pollKey answers keys from a script (0 once
// the script is used up). onShow runs inside show, with no file mutex held.
class RecordingLockWait : public LockWaitUi {
  public:
    void show(const Estring& text) override {
        shown.emplace_back(text.c_str());
        ++visible;
        if (onShow) onShow(static_cast<int>(shown.size()));
    }
    int pollKey(int timeoutMs) override {
        ++polls;
        lastTimeout = timeoutMs;
        if (nextKey < keys.size()) return keys[nextKey++];
        // A wait that never ends is a test fault: give up after many retries
        // instead of looping (and recording) forever.
        if (shown.size() >= kGiveUpAfterShows) return 26;
        return 0;
    }
    void hide() override {
        --visible;
        ++hides;
    }

    static constexpr size_t kGiveUpAfterShows = 2000;

    std::vector<std::string> shown;
    std::vector<int> keys;
    size_t nextKey = 0;
    int polls = 0;
    int hides = 0;
    int visible = 0;
    int lastTimeout = 0;
    std::function<void(int)> onShow;
};

}  // namespace kvx::test
