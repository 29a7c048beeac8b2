// The colour table: attribute bytes (foreground bits 0-3, background bits
// 4-7, CGA colour order) from which windows, dialogs and controls take their
// colours by role.
#pragma once

namespace kvx {

constexpr int kColourTableSize = 100;

// Process-wide and writable. Entry 0 normal windows (0x70), 1 dialog frames,
// 2 warnings and errors (0x4F), 4 unfocused input fields, 5 focused push
// button, 6 list box rows, 7 focused list box row, 8 labels, 9 frame titles,
// 10 pick lists, 14 browse windows (0x2F), 15 browse cursor row, 19 check box
// labels, 22 focused input field. Dialogs copy the table when created.
extern unsigned char colourTable[kColourTableSize];

}  // namespace kvx
