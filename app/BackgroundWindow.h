// The full-screen background of the run: the banner rows and the shaded
// desktop every other window is drawn over.
#pragma once

#include "tui/RawWindow.h"

namespace kvx {

// Covers the whole screen while it lives and hides the text cursor; its
// destruction puts back the screen from before, shows the cursor again and
// places it at column 0 of the last row.
class BackgroundWindow : public RawWindow {
  public:
    BackgroundWindow();
    ~BackgroundWindow() override;
};

// The banner's two texts.
constexpr const char* kBannerText = "Kestrova v1.00.152";
constexpr const char* kMakerNotice = "A viewer and editor for Btrieve data files";

}  // namespace kvx
