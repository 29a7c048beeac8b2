// Locale-independent strtod (see OrdinaryReal.h). The program sets its locale
// from the environment for the country date order, which would otherwise make
// strtod expect a "," in some countries.
#include "dictionary/OrdinaryReal.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace kvx {

namespace {

locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

double ordinaryTextToDouble(const char* text) {
    if (!text) return 0.0;
    locale_t locale = cLocale();
    if (!locale) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, locale);
}

}  // namespace kvx
