// The background window: banner on rows 0 and 1, light shade below.
#include "app/BackgroundWindow.h"

#include "tui/Console.h"

namespace kvx {

namespace {
constexpr int kDesktopAttr = 0x13;
constexpr int kBannerAttr = 0x3F;
constexpr char kLightShade = static_cast<char>(0xB0);
}  // namespace

BackgroundWindow::BackgroundWindow() : RawWindow(0, 0, 0, 0, kDesktopAttr, -1, true) {
    int width = clientWidth();
    int height = clientHeight();
    Estring blanks(' ', width);
    // Both banner rows are first cleared to the banner attribute, so the centred texts sit on a
    // full-width band; the height check stops at a screen shorter than two rows.
    for (int row = 0; row < 2 && row < height; ++row) writeText(0, row, blanks, kBannerAttr);
    writeCentred(0, kBannerText, kBannerAttr);
    writeCentred(1, kMakerNotice, kBannerAttr);
    Estring shade(kLightShade, width);
    for (int row = 2; row < height; ++row) writeText(0, row, shade, kDesktopAttr);
    setCursorSize(0);
}

BackgroundWindow::~BackgroundWindow() {
    // Undoes the constructor's setCursorSize(0), then leaves the cursor at column 0 of the last
    // screen row.
    setCursorSize(20);
    activeConsole().setCursorPosition(0, screenRows - 1);
}

}  // namespace kvx
