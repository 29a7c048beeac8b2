// IntegerField: a line editor field over the caller's int. It edits its own
// digit buffer (through the StringField editor), refuses every character but
// digits and a leading '-', and keeps the int up to date after every key.
#pragma once

#include "tui/StringField.h"

namespace kvx {

// value is the caller's and must outlive the dialog. width is at most 19.
class IntegerField : public StringField {
  public:
    static constexpr int kMaxWidth = 19;

    IntegerField(Dialog& owner, int x, int y, int& value, int width, bool blankIfZero, int history);
    int handleEvent(InputEvent& event) override;
    int typeCode() const override { return CT_INTEGER_FIELD; }
    void draw() override;

    // The number at the start of text: leading white space, an optional sign,
    // then digits up to the first other character; 0 without digits. Values
    // beyond the int range are clamped to it.
    static int parseNumber(const char* text);

    int* value;
    bool blankIfZero;
    char digits[kMaxWidth + 1] = {};
    bool editing = false;

  private:
    void setDigitsFromValue();
};

}  // namespace kvx
