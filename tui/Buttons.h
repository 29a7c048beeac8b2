// The controls that carry a label with a hot-key letter: push buttons, radio
// buttons and check boxes.
#pragma once

#include "base/Estring.h"
#include "tui/DialogControl.h"

namespace kvx {

// "[ label ]": Space, Enter, a click or its code as a key end the dialog with
// resultCode. The default button (the dialog's Enter result) shows its
// brackets highlighted while it does not have the focus.
class PushButton : public DialogControl {
  public:
    static constexpr int kMaxLabel = 39;

    PushButton(Dialog& owner, int x, int y, int resultCode, const char* label);
    int typeCode() const override { return CT_PUSH_BUTTON; }
    int handleEvent(InputEvent& event) override;
    void activate() override;
    void draw() override;

    int resultCode;
    Estring label;  // at most kMaxLabel characters
};

// "(•) label": on while *groupVariable == value. Moving the focus onto it
// switches it on. groupVariable is the caller's; label is not copied.
class RadioButton : public DialogControl {
  public:
    RadioButton(Dialog& owner, int x, int y, int& groupVariable, int value, const char* label);
    int typeCode() const override { return CT_RADIO_BUTTON; }
    int handleEvent(InputEvent& event) override;
    void activate() override;
    void focusChanged(bool gained) override;
    void draw() override;

    bool isOn() const { return *groupVariable == value; }

    int* groupVariable;
    int value;
    const char* label;
};

// "[X] label" over the caller's flag: Space toggles, Insert sets, Delete
// clears (these keys still go on to the dialog), a click on the box or on its
// label toggles. label is not copied.
class CheckBox : public DialogControl {
  public:
    CheckBox(Dialog& owner, int x, int y, bool& value, const char* label, bool labelRight);
    int typeCode() const override { return CT_CHECK_BOX; }
    int handleEvent(InputEvent& event) override;
    void activate() override;
    void draw() override;

    bool* value;
    const char* label;
    bool labelRight;
};

}  // namespace kvx
