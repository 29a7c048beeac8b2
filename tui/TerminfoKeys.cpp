// loadTerminfoKeys: the key strings of one terminal type from the terminfo
// database, through ncurses' low-level tinfo interface.
#include "tui/KeyDecoder.h"

#include <cstdio>

// Last: term.h defines macros for every capability name (columns, buttons ...).
#include <curses.h>
#include <term.h>

namespace kvx {

namespace {

struct CapabilityKey {
    const char* name;
    int key;
};

constexpr CapabilityKey kCapabilities[] = {
    {"kcuu1", 1072}, {"kcud1", 1080}, {"kcub1", 1075}, {"kcuf1", 1077}, {"khome", 1071},
    {"kend", 1079},  {"kpp", 1073},   {"knp", 1081},   {"kich1", 1082}, {"kdch1", 1083},
    {"kcbt", 2015},  {"kent", 13},    {"ka1", 1071},   {"ka3", 1073},   {"kb2", 1076},
    {"kc1", 1079},   {"kc3", 1081},   {"kHOM", 2071},  {"kEND", 2079},  {"kLFT", 2075},
    {"kRIT", 2077},  {"kIC", 2082},   {"kDC", 2083},   {"kPRV", 2073},  {"kNXT", 2081},
};

// Key number of function key n in terminfo's numbering: kf1-kf12 plain,
// kf13-kf24 with Shift, kf25-kf36 with Ctrl, kf49-kf60 with Alt.
int functionKeyNumber(int n) {
    int base = (n - 1) % 12 + 1;  // F1..F12
    int group = (n - 1) / 12;     // 0 plain, 1 Shift, 2 Ctrl, 3 Ctrl-Shift, 4 Alt
    bool f11or12 = base > 10;
    switch (group) {
        case 0:
            return f11or12 ? 1133 + (base - 11) : 1058 + base;
        case 1:
            return f11or12 ? 2135 + (base - 11) : 2083 + base;
        case 2:
            return f11or12 ? 1137 + (base - 11) : 1093 + base;
        case 4:
            return f11or12 ? 1139 + (base - 11) : 1103 + base;
        default:
            return 0;
    }
}

void addString(const char* name, int key, TerminalKeys& keys) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || value[0] == '\0') return;
    keys.sequences.push_back({value, key});
}

}  // namespace

bool terminfoHasString(const char* term, const char* name) {
    if (term == nullptr || term[0] == '\0') return false;
    int error = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
        set_curterm(previous);
        return false;
    }
    TERMINAL* loaded = cur_term;
    char* value = tigetstr(const_cast<char*>(name));
    bool has = value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
    set_curterm(previous);
    del_curterm(loaded);
    return has;
}

bool loadTerminfoKeys(const char* term, TerminalKeys& keys) {
    keys = TerminalKeys();
    if (term == nullptr || term[0] == '\0') return false;
    int error = 0;
    TERMINAL* previous = cur_term;
    // fd -1: only the description is wanted, no terminal is touched.
    if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
        set_curterm(previous);
        return false;
    }
    TERMINAL* loaded = cur_term;
    for (const CapabilityKey& c : kCapabilities) addString(c.name, c.key, keys);
    for (int n = 1; n <= 60; ++n) {
        int key = functionKeyNumber(n);
        if (key == 0) continue;
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", n);
        addString(name, key, keys);
    }
    char* backspace = tigetstr(const_cast<char*>("kbs"));
    if (backspace != nullptr && backspace != reinterpret_cast<char*>(-1))
        keys.backspaceIsDel = !(backspace[0] == '\b' && backspace[1] == '\0');
    set_curterm(previous);
    del_curterm(loaded);
    return true;
}

}  // namespace kvx
