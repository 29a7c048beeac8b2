// The integer field: its key filter, the digits <-> int conversions, and the
// Dialog operation that adds it.
#include "tui/IntegerField.h"

#include <climits>
#include <cstring>

#include "tui/Dialog.h"

namespace kvx {

namespace {

// Keeps the width within 0..kMaxWidth so that digits (kMaxWidth + 1 chars) always has room for the
// terminator. For example, 25 becomes 19 and -3 becomes 0.
int clampWidth(int width) {
    if (width > IntegerField::kMaxWidth) return IntegerField::kMaxWidth;
    return width < 0 ? 0 : width;
}

}  // namespace

// digits is the buffer that the inherited editor works on, and the clamped width serves as both
// widths. The caller's int is written into digits at once.
IntegerField::IntegerField(Dialog& owner, int xPos, int yPos, int& v, int w, bool blank, int hist)
    : StringField(owner, xPos, yPos, digits, clampWidth(w), clampWidth(w), 0, hist),
      value(&v),
      blankIfZero(blank) {
    setDigitsFromValue();
}

int IntegerField::parseNumber(const char* text) {
    const char* p = text;
    while (isWhiteSpace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    // A '+' is consumed the same way as '-' but leaves negative false.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Stops adding digits once number is past INT_MAX + 1, so the long long cannot overflow.
        // The clamp below then decides the result. Example: "-2147483648" gives 2147483648, which
        // negates to exactly INT_MIN.
        if (number <= static_cast<long long>(INT_MAX) + 1) number = number * 10 + (*p - '0');
    }
    if (negative) number = -number;
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

void IntegerField::setDigitsFromValue() {
    Estring text = blankIfZero && *value == 0 ? Estring() : fromInt(*value);
    // Cut to maxLength so that a number longer than the field never overruns digits.
    int n = text.length() < maxLength ? text.length() : maxLength;
    std::memcpy(digits, text.c_str(), static_cast<size_t>(n));
    digits[n] = 0;
}

int IntegerField::handleEvent(InputEvent& event) {
    if (event.kind == EV_KEY) {
        int k = event.key;
        // Refuses printable ASCII other than digits (48-57), and bytes up to 255. Control keys
        // below 32 and extended key numbers above 255 still reach the editor.
        bool refused = (k >= 32 && k <= 47) || (k >= 58 && k <= 255);
        if (refused && !(k == '-' && cursor == 0)) return 0;
    }
    // While editing is set, draw leaves digits alone, so a draw made during the editor's own
    // handling shows the buffer as typed.
    editing = true;
    int taken = StringField::handleEvent(event);
    editing = false;
    // Each key the editor takes updates the caller's int at once. For example, a lone "-" parses
    // to 0.
    if (taken) *value = parseNumber(digits);
    return taken;
}

void IntegerField::draw() {
    // Rewrites the buffer only when the caller's int no longer matches it. Text that already
    // parses to *value, such as "007" for 7, is kept as typed.
    if (!editing && parseNumber(digits) != *value) setDigitsFromValue();
    StringField::draw();
}

int Dialog::addIntegerField(int x, int y, int groupFlags, int& value, int width, bool blankIfZero,
                            int history) {
    return addControl(new IntegerField(*this, x, y, value, width, blankIfZero, history),
                      groupFlags);
}

}  // namespace kvx
