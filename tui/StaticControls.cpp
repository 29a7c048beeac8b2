// Static text, headings, exit keys and the progress indicator, with the
// Dialog operations that add them.
#include "tui/StaticControls.h"

#include <string>

#include "tui/Dialog.h"

namespace kvx {

StaticText::StaticText(Dialog& owner, int xPos, int yPos, const Estring& t, int w, int a, int c)
    : DialogControl(owner, xPos, yPos, false), text(t), width(w), align(a), colour(c) {}

// A negative x centres the text on its row, ignoring width and align.
void StaticText::draw() {
    if (x < 0) {
        dialog->writeCentred(y, text, colour);
        return;
    }
    int start = x;
    // Centred within width: for width 20 and a 6-character text, the start is x + 7.
    // Right-aligned, it is x + 14. A text wider than width starts left of x.
    if (align == 1) start += (width - text.length()) / 2;
    if (align == 2) start += width - text.length();
    dialog->writeText(start, y, text, colour);
}

ExitKey::ExitKey(Dialog& owner, int k) : DialogControl(owner, 0, 0, false), key(k) {
    // The key doubles as the control's hot key, and activate ends the dialog with it as the
    // result.
    hotKey = k;
}

void ExitKey::activate() {
    dialog->setResult(key);
}

ProgressIndicator::ProgressIndicator(Dialog& owner, int xPos, int yPos, int w, float& f)
    : DialogControl(owner, xPos, yPos, false), fraction(&f), width(w) {}

void ProgressIndicator::draw() {
    if (width <= 0) return;
    float f = *fraction;
    // Truncated toward zero, at most width; nothing below 0 (or for NaN).
    int n = 0;
    if (f >= 1.0f) {
        n = width;
    } else if (f > 0.0f) {
        // For example, width 20 with fraction 0.37 gives 7.4, which truncates to 7 full cells and
        // 13 light ones.
        n = static_cast<int>(static_cast<float>(width) * f);
    }
    // An unchanged fill is not rewritten, so redraws while the fraction stays within one cell cost
    // nothing.
    if (n == drawnCells) return;
    std::string bar(static_cast<size_t>(n), '\xDB');
    bar.append(static_cast<size_t>(width - n), '\xB0');
    dialog->writeText(x, y, bar.c_str(), dialog->getAttr());
    drawnCells = n;
}

int Dialog::addText(int x, int y, const Estring& text, int colour) {
    // The width is the text's own length and the alignment is left, so only the position matters.
    // A colour of 0 means the dialog's attribute.
    return addControl(
        new StaticText(*this, x, y, text, text.length(), 0, colour == 0 ? getAttr() : colour), 0);
}

int Dialog::addHeading(const Estring& text, int position) {
    Estring padded = " " + text + " ";
    // Positions 0..2 put the heading on row -1, the frame line above client row 0. Positions 3..5
    // put it on bottom - top - 1, the bottom frame line in client rows. position % 3 is the
    // alignment across the client width right - left - 1.
    int row = position < 3 ? -1 : bottom - top - 1;
    return addControl(
        new DlgStaticHeading(*this, 0, row, padded, right - left - 1, position % 3, colour(9)), 0);
}

int Dialog::addExitKey(int key) {
    return addControl(new ExitKey(*this, key), 0);
}

int Dialog::addProgress(int x, int y, int width, float& fraction) {
    int index = addControl(new ProgressIndicator(*this, x, y, width, fraction), 0);
    // Drawn once as added; the first redraw draws again.
    if (index >= 0) static_cast<ProgressIndicator*>(control(index))->drawnCells = -1;
    return index;
}

}  // namespace kvx
