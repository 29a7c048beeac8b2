// List boxes: a dialog control showing a vertical list of one-line items in a
// fixed rectangle, with one current item, scrolling, type-ahead search and
// Enter or a double-click to choose. ListBox holds the logic; ListBoxEstring,
// ListBoxMultiSelect and ListBoxString supply the items.
#pragma once

#include <memory>

#include "base/Estring.h"
#include "tui/DialogControl.h"
#include "tui/RawWindow.h"

namespace kvx {

class ObjectList;

// The items, the marks and the selection variable belong to the caller and
// must outlive the list box. *selection always holds the current item's index
// after an event (-1 or 0 for an empty list). When the caller changes the
// items it sends EV_SET_COUNT with the new count and redraws the list.
// EV_QUERY_CURSOR answers the current item's row within the list.
class ListBox : public DialogControl {
  public:
    ListBox(Dialog& owner, int x, int y, int width, int height, int count, int& selection,
            int enterResult);
    ~ListBox() override;

    int handleEvent(InputEvent& event) override;
    int typeCode() const override { return CT_LIST_BOX; }
    void draw() override;

    // Draws item number item on list row row in attr (an item at or beyond
    // count draws blanks).
    virtual void drawItem(int row, int item, int attr) = 0;
    // The item's text, for type-ahead.
    virtual Estring itemText(int item) const;

    int width;
    int height;
    int count;
    int top = 0;
    int row = 0;
    int drawnTop = -1;
    int drawnRow = -1;
    int* selection;
    int enterResult;
    std::unique_ptr<RawWindow> typeAheadWindow;
    Estring typeAhead;

  protected:
    // Writes text cut or padded to width on list row r.
    void writeRow(int r, const Estring& text, int attr);

  private:
    int handleKey(int k);
    int handleMouse(const InputEvent& event);
    // Returns -1 when the key is not a type-ahead key, else 0 or 1 (taken).
    int typeAheadKey(int k);
    void closeTypeAhead();
    void scrollAtEdge(bool down);
    void choose();
};

// Items are the Estring elements of the caller's list.
class ListBoxEstring : public ListBox {
  public:
    ListBoxEstring(Dialog& owner, int x, int y, int width, int height, ObjectList& items,
                   int& selection, int enterResult);
    void drawItem(int row, int item, int attr) override;
    Estring itemText(int item) const override;

    ObjectList* items;
};

// A ListBoxEstring with a mark per item (the caller's byte array, one byte per
// item), shown as '*' in the column left of the list. Space toggles the
// current item's mark; Alt-A (Ctrl-'+') marks all, Alt-N (Ctrl-'-') none.
class ListBoxMultiSelect : public ListBoxEstring {
  public:
    ListBoxMultiSelect(Dialog& owner, int x, int y, int width, int height, ObjectList& items,
                       unsigned char* marks, int& selection, int enterResult);
    int handleEvent(InputEvent& event) override;
    int typeCode() const override { return CT_LIST_BOX_MULTI; }
    void drawItem(int row, int item, int attr) override;

    unsigned char* marks;
};

// Items are the caller's array of count NUL-terminated strings.
class ListBoxString : public ListBox {
  public:
    ListBoxString(Dialog& owner, int x, int y, int width, int height, const char* const* items,
                  int count, int& selection, int enterResult);
    void drawItem(int row, int item, int attr) override;
    Estring itemText(int item) const override;

    const char* const* items;
};

}  // namespace kvx
