// The list box logic shared by every kind of list: following the selection,
// drawing only the rows that changed, keys, mouse (with the scroll at the
// list's edges) and type-ahead search with its small window on the dialog's
// bottom frame line.
#include "tui/ListBox.h"

#include "tui/Console.h"
#include "tui/Dialog.h"
#include "tui/Input.h"

namespace kvx {

namespace {

constexpr int kEdgeScrollMs = 10;

// Space (32) and control codes are excluded, so Space reaches the normal key handling, and
// ListBoxMultiSelect handles Space before this.
bool isTypeAheadChar(int k) {
    return k >= 33 && k <= 126;
}

}  // namespace

// Clamps the caller's selection to the last item and, when it lies past the first page, shows it
// on the bottom row: height 5 and selection 12 give row 4 and top 8.
ListBox::ListBox(Dialog& owner, int xPos, int yPos, int w, int h, int itemCount, int& sel,
                 int enter)
    : DialogControl(owner, xPos, yPos, true),
      width(w),
      height(h),
      count(itemCount),
      selection(&sel),
      enterResult(enter) {
    // With count 0, any non-negative selection becomes -1 and so does row.
    if (*selection >= count) *selection = count - 1;
    row = *selection;
    if (*selection >= height) {
        row = height - 1;
        top = *selection - row;
    }
}

ListBox::~ListBox() = default;

Estring ListBox::itemText(int) const {
    return Estring();
}

void ListBox::writeRow(int r, const Estring& text, int attr) {
    dialog->writeText(x, y + r, text.left(width).padRight(width, ' '), attr);
}

// The caller may change *selection between events, so the view is first brought back in line with
// it before anything is painted.
void ListBox::draw() {
    int& sel = *selection;
    while (sel >= count && sel > 0) --sel;
    if (sel < 0 && count > 0) sel = 0;
    // Scrolls just enough to show the selection: top 10, height 5 and selection 17 give row 7,
    // which is past the window, so top becomes 13 and row 4.
    if (top + row != sel) {
        row = sel - top;
        if (row < 0) {
            top = sel;
            row = 0;
        } else if (row >= height) {
            top = sel - height + 1;
            row = height - 1;
        }
    }
    // Without focus, the current row gets the same colour as every other row.
    int current = hasFocus() ? dialog->colour(7) : dialog->colour(6);
    int plain = dialog->colour(6);
    // While top is unchanged, only the old and new current rows are repainted. Setting drawnTop to
    // -1 forces every row to be repainted, as EV_SET_COUNT and the mark keys do.
    if (top == drawnTop) {
        if (drawnRow != row && drawnRow >= 0 && drawnRow < height) {
            drawItem(drawnRow, top + drawnRow, plain);
        }
        if (row >= 0 && row < height) drawItem(row, top + row, current);
    } else {
        for (int r = 0; r < height; ++r) drawItem(r, top + r, r == row ? current : plain);
    }
    drawnRow = row;
    drawnTop = top;
}

// Type-ahead keys are tried first, and any other event ends the search and closes its window.
// After every event, top + row is written back to the caller's selection and the list is redrawn.
int ListBox::handleEvent(InputEvent& event) {
    int taken = 1;
    int ahead = event.kind == EV_KEY ? typeAheadKey(event.key) : -1;
    if (ahead >= 0) {
        taken = ahead;
    } else {
        closeTypeAhead();
        switch (event.kind) {
            case EV_KEY:
                taken = handleKey(event.key);
                break;
            case EV_LEFT_DOWN:
            case EV_LEFT_DOUBLE:
            case EV_LEFT_UP:
            case EV_LEFT_DRAG:
                taken = handleMouse(event);
                break;
            // event.key carries the new item count.
            case EV_SET_COUNT:
                count = event.key;
                drawnTop = -1;
                break;
            // The answer is the current row, returned in place of the taken flag.
            case EV_QUERY_CURSOR:
                taken = row;
                break;
            default:
                taken = 0;
                break;
        }
    }
    *selection = top + row;
    draw();
    return taken;
}

// Each listed key reports 1, even when the list cannot move. PgDn with count 23, height 10, top 10
// and row 5 moves top to 20, and since 25 is past the end, row becomes 2.
int ListBox::handleKey(int k) {
    switch (k) {
        case key::Up:
            // row is only decremented when a previous item exists, and top scrolls when the row
            // would leave the window.
            if (top + row > 0 && --row < 0) {
                --top;
                row = 0;
            }
            return 1;
        case key::Down:
            if (top + row + 1 < count && ++row >= height) {
                top += row - (height - 1);
                row = height - 1;
            }
            return 1;
        case key::PgUp:
            // Near the start, PgUp jumps to the first item instead of keeping the row.
            if (top >= height) {
                top -= height;
            } else {
                top = 0;
                row = 0;
            }
            return 1;
        case key::PgDn:
            if (top + height < count) {
                top += height;
                if (top + row >= count) row = count - top - 1;
            } else {
                row = count - top - 1;
            }
            return 1;
        case key::Home:
            top = 0;
            row = 0;
            return 1;
        case key::End:
            // The last item goes on the bottom row, or for a short list top stays 0: count 3 with
            // height 5 gives top 0 and row 2.
            top = count - height > 0 ? count - height : 0;
            row = count - top - 1;
            return 1;
        case key::Enter:
            choose();
            return 1;
        default:
            return 0;
    }
}

// A positive result of the control's own wins, else the dialog's enter result is used.
void ListBox::choose() {
    dialog->setResult(enterResult > 0 ? enterResult : dialog->enterResult());
}

// A click inside the list focuses it and selects the row under the pointer, or the last item when
// the click is below it. The row just above or just below the list starts the edge scroll while
// the button is down.
int ListBox::handleMouse(const InputEvent& event) {
    if (hits(event, x, y, width, height)) {
        dialog->setFocus(index);
        row = event.row - y;
        if (top + row >= count) {
            row = count - top - 1;
        } else if (event.kind == EV_LEFT_DOUBLE) {
            choose();
        }
        return 1;
    }
    if (event.kind == EV_LEFT_UP || !hits(event, x, y - 1, width, height + 2)) return 0;
    scrollAtEdge(event.row >= y + height);
    return 1;
}

// Puts the current row on the edge row, never below the last item, then moves top one item per
// pass. The end test comes after drawing, so the last item is shown before the loop stops.
void ListBox::scrollAtEdge(bool down) {
    // Runs until the user does anything (moves the mouse, changes a button,
    // presses a key) or the list's end is reached.
    row = down ? (count < height ? count : height) - 1 : 0;
    Console& console = activeConsole();
    while (!inputPending()) {
        *selection = top + row;
        draw();
        if (down ? top + row >= count - 1 : top + row <= 0) break;
        top += down ? 1 : -1;
        console.flush();
        console.waitForInput(kEdgeScrollMs);
    }
}

// A printable key extends the search and starts at the current item (step 0), so a still-matching
// item stays selected. Alt-Up and Alt-Down look for the previous or next match of the same text,
// skipping the current item. Items are compared by the prefix of their trimmed text, and each item
// is tried once at most.
int ListBox::typeAheadKey(int k) {
    bool isChar = isTypeAheadChar(k);
    if (!isChar && k != key::AltUp && k != key::AltDown) return -1;
    if (isChar) typeAhead += static_cast<char>(k);
    int current = top + row;
    bool matched = false;
    for (int step = isChar ? 0 : 1; step < count && !matched; ++step) {
        int candidate = k == key::AltUp ? current - step : current + step;
        // This keeps negative indexes in range: count 10, current 2 and step 5 upward give -3,
        // which becomes 7. With count 0 the loop never runs, so there is no modulo by zero.
        candidate = ((candidate % count) + count) % count;
        Estring text = itemText(candidate).trim().left(typeAhead.length());
        if (text == typeAhead) {
            *selection = candidate;
            draw();
            matched = true;
        }
    }
    int taken = 1;
    // A character that matches nothing is taken back out of the search and reported as not taken.
    if (!matched && isChar) {
        typeAhead = typeAhead.dropRight(1);
        taken = 0;
    }
    // The window is rebuilt on each key, so its width follows the text: "abc" gives 5 columns on
    // the dialog's bottom line, placed that many columns left of its right edge.
    typeAheadWindow.reset();
    if (!typeAhead.isEmpty()) {
        int w = typeAhead.length() + 2;
        typeAheadWindow = std::make_unique<RawWindow>(dialog->getRight() - w, dialog->getBottom(),
                                                      w, 1, dialog->colour(7), -1, true);
        typeAheadWindow->writeCentred(0, typeAhead);
    }
    return taken;
}

void ListBox::closeTypeAhead() {
    typeAhead = "";
    typeAheadWindow.reset();
}

}  // namespace kvx
