// Dialog: a RawWindow that owns up to 100 controls and runs a modal loop over
// getEvent until a key, a button or a mouse action ends it with a result code
// (a key number: 27 Escape, 13 OK, or a button's own code).
#pragma once

#include "base/Estring.h"
#include "tui/Colours.h"
#include "tui/DialogControl.h"
#include "tui/InputEvent.h"
#include "tui/RawWindow.h"

namespace kvx {

class ObjectList;

// Use: construct, add controls (each bound to a variable of the caller, which
// the control edits in place while the dialog runs), run(), read the result,
// destroy. The caller's variables must outlive the dialog. Controls draw
// themselves as they are added. Between runs the focus and the controls'
// states stay; each run resets the result.
//
// Groups: every add operation takes groupFlags. 0 joins the group of the
// control added before; any other value starts a new group whose bit 0 says
// whether Tab lands on the group's first control (1) or on its last focused
// member (2). Tab/Shift-Tab move between groups, the arrow keys within one.
//
// Every add operation returns the new control's index, or -1 when the dialog
// already holds kMaxControls controls (the control is then not created).
class Dialog : public RawWindow {
  public:
    static constexpr int kMaxControls = 100;

    // Placement as RawWindow. frameAttr > 0: frame in that colour; 0: frame in
    // colourTable[1]; negative: neither frame nor shadow. bodyAttr < 0 takes
    // colourTable[0] and leaves the covered cells showing.
    Dialog(int x, int y, int width, int height, int bodyAttr, int frameAttr);
    // Commits every control unless the result is 27 (string fields record
    // their history), deletes the controls, hides the cursor, restores the screen.
    ~Dialog() override;

    // The modal loop; returns the result code, or 0 when input ran dry
    // (getEvent gave EV_NONE).
    int run();

    // Static text of width length(text), left-aligned; colour 0 is the
    // dialog's attr; x < 0 centres it on row y (row -1 is the top frame line).
    int addText(int x, int y, const Estring& text, int colour);
    // text with a space each side in colours[9], in the top frame line
    // (position 0 left, 1 centred, 2 right) or the bottom one (3, 4, 5).
    int addHeading(const Estring& text, int position);
    // "[ label ]"; resultCode is also its hot key; the first button added is the default.
    int addButton(int x, int y, int groupFlags, int resultCode, const char* label);
    // An invisible accelerator: key ends the dialog with result key.
    int addExitKey(int key);
    // "( )"/"(•)": on while groupVariable == value; focusing it switches it on.
    // label is not copied (may be null). Its hot key is hotKeyOf(index) at the
    // time it is added, so setHotKeys comes first.
    int addRadioButton(int x, int y, int groupFlags, int& groupVariable, int value,
                       const char* label);
    // "[X]"/"[ ]" over value; label (not copied, may be null) right of the box
    // when labelRight, else left of it.
    int addCheckBox(int x, int y, int groupFlags, bool& value, const char* label, bool labelRight);
    // A bar of width cells filled to fraction (0 to 1); redraw(index) after
    // changing fraction.
    int addProgress(int x, int y, int width, float& fraction);

    // Line editor fields (tui/StringField.cpp, tui/IntegerField.cpp).
    // history: input-history list 0-9, or -1. options 0x80: typing inserts at
    // once instead of replacing the whole text.
    int addStringField(int x, int y, int groupFlags, Estring& text, int width, int options,
                       int history);
    int addStringField(int x, int y, int groupFlags, Estring& text, int width, int maxLength,
                       int options, int history);
    int addPasswordField(int x, int y, int groupFlags, Estring& text, int width);
    // width is at most 19 (wider fields are cut to 19).
    int addIntegerField(int x, int y, int groupFlags, int& value, int width, bool blankIfZero,
                        int history);

    // List boxes (tui/ListBoxes.cpp). items holds Estring pointers; marks has
    // one byte per item; selection always holds the current item's index.
    // enterResult > 0 is the result of Enter and a double-click; 0 means the
    // default result. items, marks and selection must outlive the dialog.
    int addListBox(int x, int y, int groupFlags, int width, int height, ObjectList& items,
                   int& selection, int enterResult);
    int addMultiSelectListBox(int x, int y, int groupFlags, int width, int height,
                              ObjectList& items, unsigned char* marks, int& selection,
                              int enterResult);
    int addStringListBox(int x, int y, int groupFlags, int width, int height,
                         const char* const* items, int count, int& selection, int enterResult);

    // Letter i is the hot-key letter of control i. Not copied: letters must
    // outlive the dialog. A space marks nothing.
    void setHotKeys(const char* letters, int count);
    // letters[index], or 0 when there is none.
    int hotKeyOf(int index) const;
    // Makes the push button at index the default (Enter, right-click); other
    // kinds of control are ignored.
    void setDefaultButton(int index);
    // Moves the focus to index when it is a valid, different control and
    // allowFocusChange agrees.
    void setFocus(int index);
    // index < 0: every control draws itself; else that control does.
    void redraw(int index);
    // The control's handleEvent(event) and its answer; 0 for a bad index.
    int sendEvent(int index, InputEvent& event);

    // ---- For controls
    int focus() const { return focus_; }
    int result() const { return result_; }
    void setResult(int code) { result_ = code; }
    // The result of Enter: defaultResult, or 13 when it is 0.
    int enterResult() const { return defaultResult_ != 0 ? defaultResult_ : key::Enter; }
    int defaultResult() const { return defaultResult_; }
    int cursorSize() const { return cursorSize_; }
    int colour(int role) const { return colours_[role]; }
    void setColour(int role, int value) { colours_[role] = static_cast<unsigned char>(value); }
    int controlCount() const { return count_; }
    DialogControl* control(int index) const {
        return index >= 0 && index < count_ ? controls_[index] : nullptr;
    }
    // The first control of the control's group.
    DialogControl* groupHead(const DialogControl& member) const { return controls_[member.group]; }

    // Adds a control built by the caller (new, handed over); the building
    // block of every add operation. The control is drawn once added.
    int addControl(DialogControl* control, int groupFlags);

  protected:
    // Consulted before every focus change; may redirect to by changing it.
    virtual bool allowFocusChange(int from, int& to);
    // Consulted before Tab, Shift-Tab or an arrow key moves the focus.
    virtual bool allowLeave();
    // Fills event_ with the next input (no time limit).
    virtual void readEvent();

    InputEvent event_;

  private:
    void changeFocus(int index);
    void nextGroup(int dir);
    void nextInGroup(int dir);
    bool mayLeave(int dir);
    void handleKey();
    void handleMouse();

    int defaultResult_ = 0;
    int result_ = 0;
    int cursorSize_ = 20;
    DialogControl* controls_[kMaxControls] = {};
    int count_ = 0;
    int focus_ = -1;
    unsigned char colours_[kColourTableSize];
    const char* hotKeys_ = nullptr;
    int hotKeyCount_ = 0;
    int groupStart_ = 0;
    int lastOutsideKind_ = 0;
};

}  // namespace kvx
