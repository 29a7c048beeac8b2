// DialogControl: the abstract base of every control a Dialog holds (static
// text, buttons, check boxes, fields, list boxes, ...), with the virtual
// operations the dialog's loop calls and the group bookkeeping it relies on.
#pragma once

#include "tui/InputEvent.h"

namespace kvx {

class Dialog;

// Type codes returned by typeCode().
enum ControlType {
    CT_STATIC_TEXT = 0,
    CT_STRING_FIELD = 1,
    CT_INTEGER_FIELD = 4,
    CT_PASSWORD_FIELD = 5,
    CT_PUSH_BUTTON = 6,
    CT_RADIO_BUTTON = 7,
    CT_CHECK_BOX = 8,
    CT_LIST_BOX = 10,
    CT_EXIT_KEY = 12,
    CT_PROGRESS = 13,
    CT_LIST_BOX_MULTI = 14,
    CT_HEADING = 17,
};

// A control lives in exactly one dialog, which owns it and deletes it when
// the dialog is destroyed. Positions are client positions of that dialog.
// The fields are plain members: the dialog sets index, group, selected and
// tabToFirst when it adds the control.
class DialogControl {
  public:
    DialogControl(Dialog& owner, int x, int y, bool focusable);
    virtual ~DialogControl();

    DialogControl(const DialogControl&) = delete;
    DialogControl& operator=(const DialogControl&) = delete;

    // Offered every key while the control has the focus, every mouse event
    // and the control messages. Non-zero when the control took the event.
    virtual int handleEvent(InputEvent& event);
    // The control's hot key or hot-key letter was pressed: takes the focus.
    virtual void activate();
    virtual int typeCode() const = 0;
    // Consulted before Tab, Shift-Tab and the arrow keys move the focus away.
    virtual bool canLeave();
    // The control gained or lost the focus: redraws it.
    virtual void focusChanged(bool gained);
    // Draws the control (and places the window cursor when it shows one).
    virtual void draw();
    // Stores the value where it outlives the dialog (string fields: history).
    virtual void commit();

    // True when event is a mouse event on (x0, y0, w, h) and the control can
    // take the focus.
    bool hits(const InputEvent& event, int x0, int y0, int w, int h) const;
    // True while the owning dialog's focus is this control.
    bool hasFocus() const;

    Dialog* dialog;
    int index = -1;
    int x;
    int y;
    int group = -1;
    int selected = -1;  // on a group's first control: the member last focused
    bool focusable;
    int hotKey = 0;
    bool tabToFirst = false;  // on a group's first control
};

}  // namespace kvx
