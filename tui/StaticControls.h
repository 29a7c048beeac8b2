// The controls that never take the focus: static text, frame headings,
// exit keys (invisible accelerators) and the progress indicator.
#pragma once

#include "base/Estring.h"
#include "tui/DialogControl.h"

namespace kvx {

// A text at a fixed place, aligned within width (0 left, 1 centred, 2 right);
// x < 0 centres it on its row. The text is owned (copied).
class StaticText : public DialogControl {
  public:
    StaticText(Dialog& owner, int x, int y, const Estring& text, int width, int align, int colour);
    int typeCode() const override { return CT_STATIC_TEXT; }
    void draw() override;

    Estring text;
    int width;
    int align;
    int colour;
};

// A title written into the dialog's top or bottom frame line.
class DlgStaticHeading : public StaticText {
  public:
    using StaticText::StaticText;
    int typeCode() const override { return CT_HEADING; }
};

// An invisible accelerator: its key ends the dialog with that key as result.
class ExitKey : public DialogControl {
  public:
    ExitKey(Dialog& owner, int key);
    int typeCode() const override { return CT_EXIT_KEY; }
    void activate() override;

    int key;
};

// A bar of width cells: width × fraction full cells (0xDB), the rest light
// shade (0xB0). fraction is the caller's and must outlive the dialog; it is
// read on every draw, and the bar is rewritten only when its fill changed.
class ProgressIndicator : public DialogControl {
  public:
    ProgressIndicator(Dialog& owner, int x, int y, int width, float& fraction);
    int typeCode() const override { return CT_PROGRESS; }
    void draw() override;

    float* fraction;
    int width;
    int drawnCells = -1;
};

}  // namespace kvx
