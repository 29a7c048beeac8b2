// The sideways keys of the record grid and the column offset clamp.
#include "viewer/ColumnScroll.h"

#include <cstdint>

#include "tui/InputEvent.h"

namespace kvx {

namespace {
// Ctrl-Left and Ctrl-Right move by the large step, and plain Left and Right by the small one.
constexpr int kSmallStep = 2;
constexpr int kLargeStep = 40;

// Pulls a 64-bit sum back into int range instead of letting it wrap. For example, INT32_MAX plus 2
// gives INT32_MAX, and INT32_MIN minus 40 gives INT32_MIN.
int saturated(std::int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}
}  // namespace

// The offset is widened to 64 bits first, so adding or subtracting a step never overflows before
// saturated clips it.
bool sidewaysTarget(int key, int offset, int visibleWidth, int& target) {
    std::int64_t from = offset;
    switch (key) {
        case key::Left:
            target = saturated(from - kSmallStep);
            return true;
        case key::Right:
            target = saturated(from + kSmallStep);
            return true;
        case key::CtrlLeft:
            target = saturated(from - kLargeStep);
            return true;
        case key::CtrlRight:
            target = saturated(from + kLargeStep);
            return true;
        case key::CtrlHome:
            target = 0;
            return true;
        case key::CtrlEnd:
            // With a visible width of 80 this asks for 2147483567. clampColumnOffset then pulls
            // that back to lineWidth minus visibleWidth.
            target = saturated(std::int64_t{kFarRightOffset} - visibleWidth);
            return true;
        default:
            return false;
    }
}

int clampColumnOffset(int offset, int visibleWidth, int lineWidth) {
    std::int64_t clamped = offset;
    if (clamped + visibleWidth > lineWidth) clamped = std::int64_t{lineWidth} - visibleWidth;
    if (clamped < 0) clamped = 0;
    return static_cast<int>(clamped);
}

}  // namespace kvx
