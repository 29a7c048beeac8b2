// Push buttons, radio buttons and check boxes, with the Dialog operations
// that add them.
#include "tui/Buttons.h"

#include <cstdio>
#include <cstring>

#include "tui/Dialog.h"

namespace kvx {

namespace {

// The hot string of a control's label: its letter from setHotKeys (none for a
// space or a missing letter); for a default button without the focus also
// its brackets, with 0xFF standing in for a missing letter.
Estring hotString(const DialogControl& control, bool withBrackets) {
    int letter = control.dialog->hotKeyOf(control.index);
    bool hasLetter = letter != 0 && letter != ' ';
    Estring hot;
    if (hasLetter) hot += static_cast<char>(letter);
    if (withBrackets) {
        if (!hasLetter) hot += '\xFF';
        hot += "[]";
    }
    return hot;
}

// Shows the text cursor on a focused box, hides it otherwise.
void placeBoxCursor(const DialogControl& control) {
    control.dialog->setCursor(control.x + 1, control.y);
    setCursorSize(control.hasFocus() ? control.dialog->cursorSize() : 0);
}

}  // namespace

// ---- PushButton

PushButton::PushButton(Dialog& owner, int xPos, int yPos, int code, const char* text)
    : DialogControl(owner, xPos, yPos, true), resultCode(code), label(text ? text : "", kMaxLabel) {
    hotKey = code;
}

void PushButton::draw() {
    bool focused = hasFocus();
    bool isDefault = dialog->defaultResult() == resultCode;
    Estring text = "[ " + label + " ]";
    dialog->writeTextHot(x, y, text, hotString(*this, isDefault && !focused),
                         dialog->colour(focused ? 5 : 0));
}

int PushButton::handleEvent(InputEvent& event) {
    if (event.kind == EV_KEY) {
        if (event.key != key::Space && event.key != key::Enter) return 0;
        dialog->setResult(resultCode);
        return 1;
    }
    if (!hits(event, x, y, label.length() + 4, 1)) return 0;
    if (event.kind == EV_LEFT_UP) dialog->setResult(resultCode);
    if (event.kind == EV_LEFT_DOWN) dialog->setFocus(index);
    return 1;
}

void PushButton::activate() {
    dialog->setResult(resultCode);
}

int Dialog::addButton(int x, int y, int groupFlags, int resultCode, const char* label) {
    // Set before the button draws itself, so the first one shows as the default.
    if (defaultResult_ == 0 && count_ < kMaxControls) defaultResult_ = resultCode;
    return addControl(new PushButton(*this, x, y, resultCode, label), groupFlags);
}

// ---- RadioButton

RadioButton::RadioButton(Dialog& owner, int xPos, int yPos, int& variable, int v, const char* text)
    : DialogControl(owner, xPos, yPos, true), groupVariable(&variable), value(v), label(text) {}

void RadioButton::draw() {
    bool on = isOn();
    if (on) dialog->groupHead(*this)->selected = index;
    char mark[4] = {'(', on ? '\x07' : ' ', ')', 0};
    dialog->writeText(x, y, mark, dialog->colour(0));
    if (label) dialog->writeTextHot(x + 4, y, label, hotString(*this, false), dialog->colour(0));
    placeBoxCursor(*this);
}

void RadioButton::focusChanged(bool gained) {
    if (gained) *groupVariable = value;
    draw();
}

int RadioButton::handleEvent(InputEvent& event) {
    if (!hits(event, x, y, 3, 1)) return 0;
    if (event.kind == EV_LEFT_DOWN) dialog->setFocus(index);
    return 1;
}

void RadioButton::activate() {
    dialog->setFocus(index);
}

int Dialog::addRadioButton(int x, int y, int groupFlags, int& groupVariable, int value,
                           const char* label) {
    auto* button = new RadioButton(*this, x, y, groupVariable, value, label);
    button->hotKey = hotKeyOf(count_);
    int index = addControl(button, groupFlags);
    if (index >= 0 && button->isOn()) groupHead(*button)->selected = index;
    return index;
}

// ---- CheckBox

CheckBox::CheckBox(Dialog& owner, int xPos, int yPos, bool& v, const char* text, bool right)
    : DialogControl(owner, xPos, yPos, true), value(&v), label(text), labelRight(right) {}

void CheckBox::draw() {
    if (label) {
        int labelX = labelRight ? x + 5 : x - static_cast<int>(std::strlen(label)) - 2;
        dialog->writeTextHot(labelX, y, label, hotString(*this, false), dialog->colour(19));
    }
    char box[4] = {'[', *value ? 'X' : ' ', ']', 0};
    dialog->writeText(x, y, box, dialog->colour(0));
    placeBoxCursor(*this);
}

int CheckBox::handleEvent(InputEvent& event) {
    if (event.kind == EV_KEY) {
        // Never taken: the dialog goes on with the key, and the focused box
        // redraws itself before the next event.
        if (event.key == key::Delete) *value = false;
        if (event.key == key::Insert) *value = true;
        if (event.key == key::Space) *value = !*value;
        return 0;
    }
    if (label && event.row == y) {
        // A click on the label (and the gap beside it) counts as one on the box.
        int length = static_cast<int>(std::strlen(label));
        int start = labelRight ? x : x - length - 2;
        if (event.col >= start && event.col < start + length + 5) event.col = x;
    }
    if (!hits(event, x, y, 3, 1)) return 0;
    if (event.kind == EV_LEFT_UP) *value = !*value;
    if (event.kind == EV_LEFT_DOWN) dialog->setFocus(index);
    return 1;
}

void CheckBox::activate() {
    dialog->setFocus(index);
    InputEvent space;
    space.kind = EV_KEY;
    space.key = key::Space;
    handleEvent(space);
}

int Dialog::addCheckBox(int x, int y, int groupFlags, bool& value, const char* label,
                        bool labelRight) {
    return addControl(new CheckBox(*this, x, y, value, label, labelRight), groupFlags);
}

}  // namespace kvx
