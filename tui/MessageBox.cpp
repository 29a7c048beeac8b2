// messageBox, showError and escapePressed.
#include "tui/MessageBox.h"

#include "base/ObjectStore.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"
#include "tui/Input.h"

namespace kvx {

namespace {

// Wrap width of message lines and the cut length of the detail line.
constexpr int kWrapWidth = 72;

struct ButtonSpec {
    const char* label;
    int code;
    // code is the value the button answers with.
    int offset;  // client column relative to half the box width
};

struct KindSpec {
    int minimumWidth;
    const char* hotKeys;
    ButtonSpec buttons[3];
    int buttonCount;
};

// Any kind other than MB_OK_CANCEL or MB_SKIP_CANCEL_ALL gets the single Ok button.
const KindSpec& kindSpec(int kind) {
    static const KindSpec kOk = {8, "o", {{"Ok", 121, -3}}, 1};
    static const KindSpec kOkCancel = {20, "o", {{"Ok", 121, -9}, {"Cancel", 27, -1}}, 2};
    static const KindSpec kSkip = {
        36, "s", {{"Skip", 115, -17}, {"Cancel", 27, -7}, {"Skip All", 97, 5}}, 3};
    if (kind == MB_SKIP_CANCEL_ALL) return kSkip;
    return kind == MB_OK_CANCEL ? kOkCancel : kOk;
}

}  // namespace

// Each pass splits the last line while it is longer than 72. Since the length is over 72, index 72
// exists. The search stops at 1, so a leading space never yields an empty line.
std::vector<Estring> wrapMessage(const Estring& text) {
    std::vector<Estring> lines{text};
    while (lines.back().length() > kWrapWidth) {
        Estring last = lines.back();
        int breakAt = kWrapWidth;
        for (int p = kWrapWidth; p >= 1; --p) {
            if (last[p] == ' ') {
                breakAt = p;
                break;
            }
        }
        lines.back() = last.left(breakAt);
        lines.push_back(last.mid(breakAt, 0).trimLeft());
    }
    return lines;
}

int messageBox(const char* text, const char* detail, int kind) {
    const KindSpec& spec = kindSpec(kind);
    std::vector<Estring> lines = wrapMessage(text ? text : "");
    Estring detailLine = Estring(detail ? detail : "").left(kWrapWidth);

    int w = spec.minimumWidth;
    for (const Estring& line : lines) w = line.length() > w ? line.length() : w;
    if (detailLine.length() > w) w = detailLine.length();
    // The width gets a margin and is rounded to even: a longest line of 25 gives 28, so half is 14
    // and the Ok and Cancel buttons sit at columns 5 and 13.
    w = w + 2 + w % 2;

    int lineCount = static_cast<int>(lines.size());
    Dialog box(-1, -3, w + 2, lineCount + 4, colourTable[2], colourTable[2]);
    for (int i = 0; i < lineCount; ++i) box.writeCentred(i, lines[static_cast<size_t>(i)]);
    box.writeCentred(lineCount, detailLine);

    box.setHotKeys(spec.hotKeys, 1);
    int half = w / 2;
    for (int i = 0; i < spec.buttonCount; ++i) {
        const ButtonSpec& b = spec.buttons[i];
        // Only the first button gets flag 1.
        box.addButton(half + b.offset, lineCount + 1, i == 0 ? 1 : 0, b.code, b.label);
    }
    // Only the low byte of the dialog's result is returned.
    return box.run() & 0xFF;
}

// One '#' is skipped before each line, so "a##b" yields the lines "a", "" and "b".
void showError(const char* title, const char* lines) {
    EstringStore store;
    Estring all = lines ? lines : "";
    int longest = 0;
    for (int pos = 0; pos < all.length();) {
        if (all[pos] == '#') ++pos;
        int end = pos;
        while (end < all.length() && all[end] != '#') ++end;
        auto* line = new Estring(all.mid(pos, end - pos));
        if (end == pos) *line = "";
        store.add(line);
        if (line->length() > longest) longest = line->length();
        pos = end;
    }
    int n = store.count();

    Estring heading = title ? title : "";
    // The width fits the longest line plus 2 and the title plus 4, rounded to even, then held
    // between 28 and the screen width less 2.
    int w = longest + 2;
    if (!heading.isEmpty() && heading.length() + 4 > w) w = heading.length() + 4;
    w += w % 2;
    if (w < 28) w = 28;
    int columns = 0;
    int rows = 0;
    getScreenSize(columns, rows);
    if (w > columns - 2) w = columns - 2;

    RawWindow box(-1, -3, w + 2, n + 4, 0x4F, 0x4F, false);
    if (!heading.isEmpty()) box.writeCentred(-1, " " + heading + " ");
    for (int i = 0; i < n; ++i) box.writeCentred(i + 1, store.peek(i)->left(w));
    // The 23-character notice ends at the box's right side, on the row below the last line.
    box.writeText(w - 23, n + 2, " Press ESC to continue ");
    setCursorSize(0);
    InputEvent event;
    // The event is taken and discarded.
    getEvent(event);
}

bool escapePressed() {
    InputEvent event;
    // A wait of 0 only takes input that is already waiting.
    getEvent(event, 0);
    return event.kind == EV_KEY && event.key == key::Escape;
}

}  // namespace kvx
