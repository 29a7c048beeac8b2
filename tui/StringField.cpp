// The line editor: keys, word movement, selection, clipboard, replace-on-type,
// literal-next, mouse and drawing of string and password fields, and the
// Dialog operations that add them.
#include "tui/StringField.h"

#include <cstring>

#include "tui/Clipboard.h"
#include "tui/Dialog.h"
#include "tui/InputHistory.h"

namespace kvx {

namespace {

constexpr int kDefaultMaxLength = 4096;
constexpr unsigned char kDropDownMark = 0x19;
constexpr int kShifted = 2000;  // key numbers above this are Shift forms

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Swaps foreground and background, so 0x1F becomes 0xF1; the selected run is drawn this way.
int swapNibbles(int attr) {
    return ((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F);
}

}  // namespace

// One clipboard text shared by every field in the process, filled on copy and refreshed from the
// system clipboard on paste.
Estring& fieldClipboard() {
    static Estring text;
    return text;
}

StringField::StringField(Dialog& owner, int xPos, int yPos, Estring& value, int w, int maxLen,
                         int opts, int hist)
    : DialogControl(owner, xPos, yPos, true),
      bound(&value),
      width(w),
      maxLength(maxLen),
      options(opts),
      replaceOnType((opts & kInsertAtOnce) == 0),
      history(hist) {}

// For the buffer form, maxLength bounds every write, so buf must hold maxLength + 1 bytes.
StringField::StringField(Dialog& owner, int xPos, int yPos, char* buf, int w, int maxLen, int opts,
                         int hist)
    : DialogControl(owner, xPos, yPos, true),
      bound(nullptr),
      buffer(buf),
      width(w),
      maxLength(maxLen),
      options(opts),
      replaceOnType((opts & kInsertAtOnce) == 0),
      history(hist) {}

// ---- The text

Estring StringField::text() const {
    return bound ? *bound : Estring(buffer);
}

void StringField::setText(const Estring& value) {
    if (bound) {
        *bound = value;
    } else {
        // A text longer than maxLength is cut to it before the terminator is written.
        int n = value.length() < maxLength ? value.length() : maxLength;
        std::memcpy(buffer, value.c_str(), static_cast<size_t>(n));
        buffer[n] = 0;
    }
}

void StringField::erase(int pos, int n) {
    Estring t = text();
    // n is clamped to the end of the text. A position outside the text, or a non-positive n,
    // changes nothing.
    if (n <= 0 || pos < 0 || pos >= t.length()) return;
    if (pos + n > t.length()) n = t.length() - pos;
    if (bound) {
        Estring rest = pos + n < t.length() ? t.mid(pos + n, 0) : Estring();
        *bound = t.left(pos) + rest;
    } else {
        // The moved length includes the terminator.
        std::memmove(buffer + pos, buffer + pos + n, static_cast<size_t>(t.length() - pos - n + 1));
    }
}

// No length check is made here; typeChar and paste check maxLength before calling. pos must lie
// within 0..length.
void StringField::insert(int pos, const Estring& s) {
    if (s.isEmpty()) return;
    if (bound) {
        Estring rest = pos < bound->length() ? bound->mid(pos, 0) : Estring();
        *bound = bound->left(pos) + s + rest;
    } else {
        int length = static_cast<int>(std::strlen(buffer));
        std::memmove(buffer + pos + s.length(), buffer + pos,
                     static_cast<size_t>(length - pos + 1));
        std::memcpy(buffer + pos, s.c_str(), static_cast<size_t>(s.length()));
    }
}

bool StringField::isWordChar(int pos) const {
    Estring t = text();
    return pos >= 0 && pos < t.length() && isAsciiAlnum(t[pos]);
}

// ---- Drawing

void StringField::draw() {
    drawAs(text());
}

void StringField::drawAs(const Estring& shown) {
    bool focused = hasFocus();
    int fieldColour = dialog->colour(focused ? 22 : 4);
    int selectionColour = swapNibbles(fieldColour);
    int length = shown.length();
    // The cursor is clamped to the text, then scroll is moved so the cursor shows. A cursor left
    // of scroll pulls scroll to it. A cursor more than width past scroll sets scroll = cursor -
    // width. For width 10, length 25 and cursor 25, scroll becomes 15, showing characters 15..24
    // with the cursor just after them.
    if (cursor > length) cursor = length;
    if (cursor < scroll) scroll = cursor;
    if (cursor - scroll > width || (cursor == scroll && cursor == length)) scroll = cursor - width;
    // An unfocused field always shows its start, with no selection.
    if (scroll < 0 || !focused) scroll = 0;
    if (!focused) selecting = false;

    Estring visible = (scroll < length ? shown.mid(scroll, 0) : Estring()).left(width);
    visible = visible.padRight(width, ' ');
    // Three runs: before, inside and after the selection.
    int from = 0;
    int to = 0;
    if (hasSelection()) {
        // Selection ends are clipped to the visible 0..width. With scroll 5, a selection 3..9 and
        // width 10, from is 0 and to is 4.
        from = selStart - scroll < 0 ? 0 : (selStart - scroll > width ? width : selStart - scroll);
        to = selEnd - scroll < 0 ? 0 : (selEnd - scroll > width ? width : selEnd - scroll);
    }
    if (from > 0) dialog->writeText(x, y, visible.left(from), fieldColour);
    if (to > from) dialog->writeText(x + from, y, visible.mid(from, to - from), selectionColour);
    if (to < width) dialog->writeText(x + to, y, visible.mid(to, 0), fieldColour);

    if (history >= 0) {
        // The drop-down mark sits in the cell just right of the field, which is also the cell the
        // mouse can click to open the history.
        char mark[2] = {static_cast<char>(kDropDownMark), 0};
        dialog->writeText(x + width, y, mark, dialog->getAttr());
    }
    dialog->setCursor(x + cursor - scroll, y);
    // An unfocused field hides the cursor with a size of 0.
    setCursorSize(focused ? dialog->cursorSize() : 0);
}

void StringField::focusChanged(bool gained) {
    // Losing the focus re-arms replace-on-type, so the next visit again starts by replacing the
    // text.
    if (!gained) replaceOnType = (options & kInsertAtOnce) == 0;
    draw();
}

void StringField::commit() {
    if (history >= 0) recordHistory(history, text());
}

// ---- Events

int StringField::handleEvent(InputEvent& event) {
    switch (event.kind) {
        case EV_KEY: {
            int taken = handleKey(event.key);
            afterKey(event.key, taken != 0);
            return taken;
        }
        case EV_LEFT_DOWN:
        case EV_LEFT_DOUBLE:
        case EV_LEFT_UP:
        case EV_LEFT_DRAG:
            return handleMouse(event);
        case EV_QUERY_CURSOR:
            return cursor;
        case EV_SET_CURSOR:
            // The position in event.key is clamped only below here; the next draw or key clamps it
            // to the text length.
            cursor = event.key < 0 ? 0 : event.key;
            draw();
            return 1;
        default:
            return 0;
    }
}

int StringField::handleKey(int k) {
    int length = text().length();
    if (cursor > length) cursor = length;  // the caller may have shortened the text
    // While no selection is being extended, the anchor follows the cursor. A Shift key that starts
    // a selection therefore anchors it at the cursor as it was before the move.
    if (!selecting) selStart = cursor;
    switch (k) {
        case key::Home:
        case key::ShiftHome:
            cursor = 0;
            break;
        case key::End:
        case key::ShiftEnd:
            cursor = length;
            break;
        case key::Left:
        case key::ShiftLeft:
            if (cursor > 0) --cursor;
            break;
        case key::Right:
        case key::ShiftRight:
            if (cursor < length) ++cursor;
            break;
        case key::CtrlLeft:
        case key::ShiftCtrlLeft:
            wordLeft();
            break;
        case key::CtrlRight:
        case key::ShiftCtrlRight:
            wordRight();
            break;
        case key::CtrlBackspace: {
            int old = cursor;
            wordLeft();
            // Deletes from the start of the word before the cursor up to where the cursor was.
            erase(cursor, old - cursor);
            break;
        }
        case key::CtrlDelete: {
            int old = cursor;
            wordRight();
            erase(old, cursor - old);
            // Deletes up to the end of the next word while the cursor stays in place.
            cursor = old;
            break;
        }
        case key::Backspace:
            if (cursor > 0) {
                erase(cursor - 1, 1);
                --cursor;
            }
            break;
        case key::Delete:
            if (hasSelection()) {
                deleteSelection();
            } else if (cursor < length) {
                erase(cursor, 1);
            }
            break;
        case 3:  // Ctrl-C
        case key::CtrlInsert:
            // Copying keeps the selection, because afterKey does not end it for Ctrl-C or
            // Ctrl-Insert.
            copySelection();
            break;
        case 24:  // Ctrl-X
        case key::ShiftDelete:
            if (hasSelection() && !concealed) {
                copySelection();
                deleteSelection();
            }
            break;
        case 22:  // Ctrl-V
        case key::ShiftInsert:
            paste();
            break;
        // A second Ctrl-Q types the Ctrl-Q character itself.
        case 17:  // Ctrl-Q: the next key is typed as it is
            if (literalNext) {
                typeChar(17);
            } else {
                literalNext = true;
            }
            break;
        case key::AltDown:
            if (history >= 0) dropDown();
            break;
        default:
            // Bytes 32..255 are typed. Control codes are typed only after Ctrl-Q. Any other key
            // clears literal-next and is left for the dialog.
            if ((k >= 32 && k <= 255) || (k > 0 && k < 32 && literalNext)) {
                typeChar(k);
                break;
            }
            literalNext = false;
            return 0;
    }
    return 1;
}

void StringField::afterKey(int k, bool taken) {
    // Shift forms extend the selection. anchorAtEnd says which end moves with the cursor. When the
    // moving end crosses the anchor, the ends swap. Starting with selStart 5 and moving to 3,
    // selEnd becomes 3, then the ends swap to 3..5 and selStart follows the cursor from then on.
    if (k > kShifted) {
        if (!selecting) {
            selecting = true;
            anchorAtEnd = false;
        }
        (anchorAtEnd ? selStart : selEnd) = cursor;
        if (selStart > selEnd) {
            int t = selStart;
            selStart = selEnd;
            selEnd = t;
            anchorAtEnd = !anchorAtEnd;
        }
    } else if (k != 3 && k != key::CtrlInsert) {
        selecting = false;
    }
    // Any handled key, including a cursor movement, ends replace-on-type, so typing afterwards
    // inserts.
    if (taken) replaceOnType = false;
    int length = text().length();
    if (cursor > length) cursor = length;
}

int StringField::handleMouse(InputEvent& event) {
    event.key = 0;  // the selection ends unless this event extends it
    int length = text().length();
    // Only the field's own cells, one row high, count as a hit.
    if (hits(event, x, y, width, 1)) {
        if (!selecting) selStart = cursor;
        int k = 0;
        if (event.kind == EV_LEFT_DOWN) {
            // The text position under the mouse as the field showed it before
            // taking the focus (which may scroll it).
            int shownScroll = scroll;
            // Taking the focus redraws and may scroll, so the click position uses the scroll shown
            // before, and that scroll is put back.
            dialog->setFocus(index);
            selecting = false;
            int at = event.col - x + shownScroll;
            cursor = at < length ? at : length;
            scroll = shownScroll;
        } else if (event.kind == EV_LEFT_UP || event.kind == EV_LEFT_DRAG) {
            cursor = event.col - x + scroll < length ? event.col - x + scroll : length;
            // A release or drag counts as a Shift key in afterKey, so it extends the selection
            // from the anchor to the mouse.
            k = kShifted + 1;
        }
        // A double-click moves nothing; like every event taken here it ends
        // replace-on-type and, not extending it, the selection.
        afterKey(k, true);
        return 1;
    }
    // The extra column is the drop-down mark.
    if (history >= 0 && hits(event, x, y, width + 1, 1)) {
        dropDown();
        afterKey(0, true);
        return 1;
    }
    selecting = false;
    return 0;
}

// ---- Editing operations

void StringField::deleteSelection() {
    erase(selStart, selEnd - selStart);
    cursor = selStart;
    selecting = false;
}

void StringField::copySelection() {
    // A concealed (password) text never leaves its field.
    if (!hasSelection() || concealed) return;
    fieldClipboard() = text().mid(selStart, selEnd - selStart);
    putClipboardText(fieldClipboard());
}

void StringField::typeChar(int ch) {
    if (replaceOnType) {
        setText(Estring());
        cursor = 0;
    } else if (hasSelection()) {
        deleteSelection();
    }
    // When the field is full, the character is dropped, yet replace-on-type and literal-next still
    // end.
    if (text().length() < maxLength) {
        char s[2] = {static_cast<char>(ch), 0};
        insert(cursor, s);
        ++cursor;
    }
    replaceOnType = false;
    literalNext = false;
}

void StringField::paste() {
    // The shared clipboard is first refreshed from the system clipboard.
    getClipboardText(fieldClipboard());
    const Estring& clip = fieldClipboard();
    if (replaceOnType) {
        setText(Estring());
        cursor = 0;
    }
    // The length check still counts any selected text, which is deleted only after it. A paste
    // that does not fit is dropped whole.
    if (text().length() + clip.length() > maxLength) return;
    if (hasSelection()) deleteSelection();
    insert(cursor, clip);
    cursor += clip.length();
}

void StringField::wordLeft() {
    // Lands on the first character of the word before the cursor.
    if (cursor <= 0) return;
    --cursor;
    while (cursor > 0 && !isWordChar(cursor)) --cursor;
    while (cursor > 0 && isWordChar(cursor)) --cursor;
    // At the text start on a word character, the cursor stays at 0. Otherwise it steps back onto
    // the word's first letter. In "foo bar" with the cursor at 7, it lands on 4.
    if (!isWordChar(cursor)) ++cursor;
}

void StringField::wordRight() {
    // Lands right after the end of the next word.
    int length = text().length();
    if (cursor >= length) return;
    ++cursor;
    while (cursor < length && !isWordChar(cursor)) ++cursor;
    while (cursor < length && isWordChar(cursor)) ++cursor;
}

void StringField::dropDown() {
    Estring chosen;
    // When nothing is picked, the text stays as it was.
    if (!pickFromHistory(*dialog, x, y, width, history, chosen)) return;
    setText(chosen);
    draw();
}

// ---- PasswordField

PasswordField::PasswordField(Dialog& owner, int xPos, int yPos, Estring& value, int w)
    : StringField(owner, xPos, yPos, value, w, kDefaultMaxLength, 0, -1) {
    // A concealed field refuses copy and cut.
    concealed = true;
}

void PasswordField::draw() {
    drawAs(Estring('*', text().length()));
}

// ---- Dialog

int Dialog::addStringField(int x, int y, int groupFlags, Estring& text, int width, int options,
                           int history) {
    // Without a maximum, the field takes kDefaultMaxLength, 4096 characters.
    return addStringField(x, y, groupFlags, text, width, kDefaultMaxLength, options, history);
}

int Dialog::addStringField(int x, int y, int groupFlags, Estring& text, int width, int maxLength,
                           int options, int history) {
    return addControl(new StringField(*this, x, y, text, width, maxLength, options, history),
                      groupFlags);
}

int Dialog::addPasswordField(int x, int y, int groupFlags, Estring& text, int width) {
    return addControl(new PasswordField(*this, x, y, text, width), groupFlags);
}

}  // namespace kvx
