// printf-style formatting into an Estring.
#include "tools/kvxutil/TextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kvx {

Estring textf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A null buffer of size 0 only measures the text; a copy of the argument list is used because
    // a va_list can be walked once, and args is still needed for the write.
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        va_end(args);
        return Estring();
    }
    // One byte more for the terminator vsnprintf writes; the Estring takes only the needed
    // characters.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return Estring(text.data(), needed);
}

}  // namespace kvx
