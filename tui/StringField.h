// The line editor fields: StringField (a one-line editor over the caller's
// Estring with scrolling, Shift and mouse selection, word movement, the
// clipboard, a literal-next key, replace-on-type and an optional input
// history with its drop-down) and PasswordField (the same, showing '*').
// IntegerField (tui/IntegerField.h) edits a digit buffer through it.
#pragma once

#include "base/Estring.h"
#include "tui/DialogControl.h"

namespace kvx {

// Field options: with kInsertAtOnce clear, the first character typed or
// pasted into the field replaces its whole text, unless another key was
// pressed in the field first (re-armed each time the field loses the focus).
constexpr int kInsertAtOnce = 0x80;

// A field edits either the caller's Estring (which always holds the current
// text) or a character buffer of at least maxLength + 1 bytes owned by a
// derived class. Keys it does not use (Tab, Enter, Escape, Up, Down, function
// and Alt keys) are left to the dialog. EV_QUERY_CURSOR answers the cursor
// position; EV_SET_CURSOR moves the cursor to event.key.
class StringField : public DialogControl {
  public:
    StringField(Dialog& owner, int x, int y, Estring& text, int width, int maxLength, int options,
                int history);
    int handleEvent(InputEvent& event) override;
    int typeCode() const override { return CT_STRING_FIELD; }
    void focusChanged(bool gained) override;
    void draw() override;
    // Records a non-empty text at the end of its history list (dropping
    // equal entries, letter case ignored).
    void commit() override;

    // The text being edited.
    Estring text() const;
    bool hasSelection() const { return selecting && selEnd > selStart; }

    Estring* bound;  // the caller's text, or null for a buffer field
    char* buffer = nullptr;
    int width;
    int maxLength;
    int options;
    int cursor = 0;
    int scroll = 0;
    bool literalNext = false;
    bool replaceOnType;
    int selStart = 0;
    int selEnd = 0;
    bool selecting = false;
    bool anchorAtEnd = false;
    int history;
    // Set for password fields: copy and cut do nothing, so the text is never
    // put on the clipboard (and from there on the desktop's).
    bool concealed = false;

  protected:
    // For IntegerField: edits buf (capacity maxLength + 1) instead of an Estring.
    StringField(Dialog& owner, int x, int y, char* buf, int width, int maxLength, int options,
                int history);
    // Draws shown (the text, or its stand-in) with the field's colours,
    // selection, drop-down mark and cursor.
    void drawAs(const Estring& shown);

  private:
    int handleKey(int k);
    int handleMouse(InputEvent& event);
    void afterKey(int k, bool taken);
    void setText(const Estring& value);
    void erase(int pos, int n);
    void insert(int pos, const Estring& s);
    void deleteSelection();
    void copySelection();
    void typeChar(int ch);
    void paste();
    void wordLeft();
    void wordRight();
    void dropDown();
    bool isWordChar(int pos) const;
};

// Shows one '*' per character; editing works on the real text, except that
// copy and cut are refused (the text stays in the field).
class PasswordField : public StringField {
  public:
    PasswordField(Dialog& owner, int x, int y, Estring& text, int width);
    int typeCode() const override { return CT_PASSWORD_FIELD; }
    void draw() override;
};

// The text last copied, cut or pasted in any field (shared by all of them).
Estring& fieldClipboard();

}  // namespace kvx
