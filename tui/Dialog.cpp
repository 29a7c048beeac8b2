// The dialog's modal loop: focus and groups, keys (the focused control first,
// then hot keys, hot-key letters and navigation), mouse events offered to the
// controls in order, and cancelling by a click beside the dialog.
#include "tui/Dialog.h"

#include <cstring>

#include "tui/Buttons.h"
#include "tui/Input.h"

namespace kvx {

namespace {

int frameFor(int frameAttr) {
    // 0 selects colour table entry 1, the dialog frame colour; any other value is used as given.
    return frameAttr == 0 ? colourTable[1] : frameAttr;
}

int lowerAscii(int k) {
    return k >= 'A' && k <= 'Z' ? k + ('a' - 'A') : k;
}

bool isLeftButtonEvent(int kind) {
    return kind == EV_LEFT_DOWN || kind == EV_LEFT_DOUBLE || kind == EV_LEFT_UP ||
           kind == EV_LEFT_DRAG;
}

}  // namespace

// A negative frameAttr is passed on as -1 with the last flag true; otherwise frameFor picks the
// frame attribute.
Dialog::Dialog(int x, int y, int width, int height, int bodyAttr, int frameAttr)
    : RawWindow(x, y, width, height, bodyAttr, frameAttr < 0 ? -1 : frameFor(frameAttr),
                frameAttr < 0) {
    // Each dialog takes a snapshot of the process-wide table, so later changes to the table do not
    // reach it; entry 0 becomes the window's own attribute.
    std::memcpy(colours_, colourTable, sizeof colours_);
    colours_[0] = getAttr();
}

Dialog::~Dialog() {
    for (int i = 0; i < count_; ++i) {
        // Every control commits its value unless the dialog ended with Escape, and all commits
        // happen before any control is deleted.
        if (result_ != key::Escape) controls_[i]->commit();
    }
    // Last added first: a control's own windows (a list's type-ahead box) go
    // before anything created earlier.
    for (int i = count_ - 1; i >= 0; --i) delete controls_[i];
    count_ = 0;
    setCursorSize(0);
}

int Dialog::addControl(DialogControl* control, int groupFlags) {
    // Past kMaxControls the control is deleted here and -1 returned, so the caller must not use
    // its pointer again.
    if (count_ >= kMaxControls) {
        delete control;
        return -1;
    }
    int index = count_;
    // A nonzero groupFlags, or the first control, opens a new group headed by this control; bit 0
    // makes Tab enter the group at its head rather than at its last focused member. Controls added
    // with groupFlags 0 join the current group.
    if (groupFlags != 0 || index == 0) {
        groupStart_ = index;
        control->tabToFirst = (groupFlags & 1) != 0;
    }
    control->index = index;
    control->group = groupStart_;
    // selected is read only from a group head, where it holds the member focused last.
    control->selected = index;
    controls_[count_++] = control;
    control->draw();
    return index;
}

void Dialog::setHotKeys(const char* letters, int count) {
    hotKeys_ = letters;
    hotKeyCount_ = letters ? count : 0;
}

int Dialog::hotKeyOf(int index) const {
    // Indexes beyond the letters given to setHotKeys, or any index when none were given, have no
    // letter and give 0.
    if (index < 0 || index >= hotKeyCount_) return 0;
    return static_cast<unsigned char>(hotKeys_[index]);
}

void Dialog::setDefaultButton(int index) {
    DialogControl* c = control(index);
    if (c == nullptr || c->typeCode() != CT_PUSH_BUTTON) return;
    defaultResult_ = static_cast<PushButton*>(c)->resultCode;
    redraw(-1);
}

void Dialog::setFocus(int index) {
    if (index < 0 || index >= count_ || index == focus_) return;
    int to = index;
    // allowFocusChange may refuse or change the target through to, so the checks are repeated on
    // its answer.
    if (!allowFocusChange(focus_, to)) return;
    if (to < 0 || to >= count_ || to == focus_) return;
    changeFocus(to);
}

void Dialog::changeFocus(int index) {
    int old = focus_;
    DialogControl* head = controls_[controls_[index]->group];
    int previous = head->selected;
    focus_ = index;
    head->selected = index;
    controls_[index]->focusChanged(true);
    if (old >= 0) controls_[old]->focusChanged(false);
    // The new control is told first, then the old one; the member last selected in the target
    // group is told too when it is not the old one. With focus on 7 in one group and 3 selected in
    // another, moving to 4 of that group notifies 4, 7 and then 3.
    if (previous != old) controls_[previous]->focusChanged(false);
}

void Dialog::redraw(int index) {
    if (index < 0) {
        for (int i = 0; i < count_; ++i) controls_[i]->draw();
    } else if (index < count_) {
        controls_[index]->draw();
    }
}

int Dialog::sendEvent(int index, InputEvent& event) {
    DialogControl* c = control(index);
    return c ? c->handleEvent(event) : 0;
}

bool Dialog::allowFocusChange(int, int&) {
    return true;
}

bool Dialog::allowLeave() {
    return true;
}

void Dialog::readEvent() {
    getEvent(event_);
}

bool Dialog::mayLeave(int dir) {
    // Only forward moves ask the focused control's canLeave; both directions ask allowLeave.
    if (dir > 0 && !controls_[focus_]->canLeave()) return false;
    return allowLeave();
}

void Dialog::nextGroup(int dir) {
    if (!mayLeave(dir)) return;
    int from = focus_;
    int ownGroup = controls_[from]->group;
    int i = from;
    for (;;) {
        // Adding count_ keeps the index non-negative when dir is -1; the walk wraps round and
        // changes nothing if it comes back to the start.
        i = (i + dir + count_) % count_;
        if (i == from) return;
        if (controls_[i]->focusable && controls_[i]->group != ownGroup) break;
    }
    DialogControl* head = controls_[controls_[i]->group];
    // Goes to the group's head when tabToFirst is set, else to the member focused last; if that
    // one is not focusable, the move goes on within the group.
    setFocus(head->tabToFirst ? head->index : head->selected);
    if (!controls_[focus_]->focusable) nextInGroup(dir);
}

void Dialog::nextInGroup(int dir) {
    if (!mayLeave(dir)) return;
    int from = focus_;
    int ownGroup = controls_[from]->group;
    int i = from;
    for (;;) {
        i = (i + dir + count_) % count_;
        if (i == from) return;
        if (controls_[i]->focusable && controls_[i]->group == ownGroup) break;
    }
    setFocus(i);
}

int Dialog::run() {
    result_ = 0;
    lastOutsideKind_ = 0;
    setCursorSize(0);
    if (count_ == 0) addExitKey(key::Escape);
    if (focus_ < 0) setFocus(0);
    // changeFocus skips allowFocusChange, so a refused first focus still leaves the loop below
    // with a focused control.
    if (focus_ < 0) changeFocus(0);  // a dialog always has a focus while it runs
    while (result_ == 0) {
        DialogControl* head = controls_[controls_[focus_]->group];
        // Keeps the focus in step with the group head's selected member, which a control's draw
        // may change (a radio button that is on sets it).
        if (head->selected != focus_) setFocus(head->selected);
        // Focus on a control that cannot take it moves on within its group first, then to the next
        // group.
        if (!controls_[focus_]->focusable) {
            nextInGroup(+1);
            if (!controls_[focus_]->focusable) nextGroup(+1);
        }
        controls_[focus_]->draw();
        showCursor();
        readEvent();
        // Event positions become relative to the window's origin, the coordinates the controls
        // test against.
        event_.col -= originX;
        event_.row -= originY;
        if (event_.kind == EV_KEY) {
            handleKey();
        } else if (isLeftButtonEvent(event_.kind)) {
            handleMouse();
        } else if (event_.kind == EV_RIGHT_UP) {
            // A right-button release ends the dialog as Enter does.
            result_ = enterResult();
        } else if (event_.kind == EV_NONE) {
            return 0;
        }
    }
    return result_;
}

void Dialog::handleKey() {
    int k = event_.key;
    // The focused control sees the key first; only keys it does not take go on to hot keys and
    // navigation.
    if (controls_[focus_]->handleEvent(event_)) return;

    DialogControl* hot = nullptr;
    // The first control whose hotKey equals the key wins; below 256 the lowercase form is tried
    // next, so 'S' finds a hotKey of 's'. A push button's hotKey is its result code.
    for (int i = 0; i < count_ && !hot; ++i) {
        if (controls_[i]->hotKey == k) hot = controls_[i];
    }
    if (!hot && k < 256) {
        for (int i = 0; i < count_ && !hot; ++i) {
            if (controls_[i]->hotKey == lowerAscii(k)) hot = controls_[i];
        }
    }
    if (hot) {
        hot->activate();
        return;
    }

    // Keys above 1000 are turned into a character by altKeyChar and compared with the hot-key
    // letters; each control whose letter matches is activated, and the switch below still runs.
    if (k > 1000) {
        int ch = altKeyChar(event_);
        int n = hotKeyCount_ < count_ ? hotKeyCount_ : count_;
        for (int i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(hotKeys_[i]) == ch) controls_[i]->activate();
        }
    }

    switch (k) {
        case key::Tab:
            nextGroup(+1);
            break;
        case key::ShiftTab:
            nextGroup(-1);
            break;
        case key::Up:
        case key::Left:
            nextInGroup(-1);
            break;
        case key::Right:
        case key::Down:
            nextInGroup(+1);
            break;
        case key::Enter:
            result_ = enterResult();
            break;
        case key::Escape:
            result_ = key::Escape;
            break;
        default:
            break;
    }
}

void Dialog::handleMouse() {
    for (int i = 0; i < count_; ++i) {
        // Controls are offered the event in the order they were added; the first that takes it
        // ends the search.
        if (controls_[i]->handleEvent(event_)) return;
    }
    // Only a framed dialog is cancelled by a click beside it.
    if (!hasFrame) return;
    // Outside the window's rectangle, frame included (client coordinates: the
    // frame is column and row -1 and right - left - 1, bottom - top - 1).
    bool outside = event_.col < -1 || event_.col > right - left - 1 || event_.row < -1 ||
                   event_.row > bottom - top - 1;
    if (!outside) return;
    // Cancelling needs a release outside right after a press outside; a press outside followed by
    // a drag outside records the drag, so the release that comes next does not cancel.
    if (event_.kind == EV_LEFT_UP && lastOutsideKind_ == EV_LEFT_DOWN) {
        result_ = key::Escape;
    } else {
        lastOutsideKind_ = event_.kind;
    }
}

}  // namespace kvx
