// The country date order: taken once from the locale's date format (without
// changing the program's global locale), or set by overrideCountryDateOrder.
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <mutex>

#include "dictionary/DateTime.h"

namespace kvx {

namespace {

constexpr const char* kDefaultOrder = "mdy/";

char overrideOrder[5] = {0};
char localeOrder[5] = {0};
std::once_flag localeOrderRead;

bool isAsciiSeparator(char c) {
    return c == ' ' || (c > ' ' && c < 127 && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') &&
                        !(c >= 'a' && c <= 'z') && c != '%');
}

void readLocaleOrder() {
    Estring order(kDefaultOrder);
    // newlocale reads the environment's LC_TIME as setlocale(LC_ALL, "")
    // would, without switching the decimal point of the whole program.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale) {
        order = dateOrderFromFormat(nl_langinfo_l(D_FMT, locale));
        freelocale(locale);
    }
    std::memcpy(localeOrder, order.c_str(), 5);
}

}  // namespace

bool isValidDateOrder(const char* order) {
    if (!order || std::strlen(order) != 4) return false;
    static const char kLetters[] = "dmy";
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const char* p = order[i] ? std::strchr(kLetters, order[i]) : nullptr;
        if (!p || seen[p - kLetters]) return false;
        seen[p - kLetters] = true;
    }
    return isAsciiSeparator(order[3]);
}

Estring dateOrderFromFormat(const char* format) {
    if (!format) return kDefaultOrder;
    char order[5] = {0};
    int parts = 0;
    char separator = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            if (parts == 1 && separator == 0) separator = *p;
            continue;
        }
        ++p;
        // Flags, widths and the E/O modifiers of glibc formats.
        while (*p && std::strchr("-_0^#EO123456789", *p)) ++p;
        char letter = 0;
        switch (*p) {
            case 'd':
            case 'e':
                letter = 'd';
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                letter = 'm';
                break;
            case 'y':
            case 'Y':
                letter = 'y';
                break;
            case 'D':  // %m/%d/%y
                return "mdy/";
            case 'F':  // %Y-%m-%d
                return "ymd-";
            case 0:
                --p;  // a lone '%' at the end
                break;
            default:
                break;  // weekday names and the like carry no order
        }
        if (letter == 0) continue;
        if (parts >= 3) return kDefaultOrder;
        order[parts++] = letter;
    }
    order[3] = separator;
    if (parts != 3 || !isValidDateOrder(order)) return kDefaultOrder;
    return order;
}

void overrideCountryDateOrder(const char* order) {
    if (isValidDateOrder(order)) {
        std::memcpy(overrideOrder, order, 5);
    } else {
        overrideOrder[0] = 0;
    }
}

Estring countryDateOrder() {
    if (overrideOrder[0]) return overrideOrder;
    std::call_once(localeOrderRead, readLocaleOrder);
    return localeOrder;
}

}  // namespace kvx
