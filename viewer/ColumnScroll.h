// Sideways scrolling of the record grid: the column offset each sideways key
// asks for, and the clamp that keeps the window over the grid line.
#pragma once

namespace kvx {

// The largest offset a key may ask for; the clamp then brings it back to the
// right end of the line.
constexpr int kFarRightOffset = 2147483647;

// When key is one of the sideways keys (Left, Right, Ctrl-Left, Ctrl-Right,
// Ctrl-Home, Ctrl-End), stores in target the column offset it asks for
// (before clamping) and answers true; otherwise answers false and leaves
// target alone. offset is the current offset, visibleWidth the client width.
bool sidewaysTarget(int key, int offset, int visibleWidth, int& target);

// Brings offset back over the line: no further right than the point where the
// line's end meets the window's right edge, and never below 0. Safe for any
// int offset (no overflow).
int clampColumnOffset(int offset, int visibleWidth, int lineWidth);

}  // namespace kvx
