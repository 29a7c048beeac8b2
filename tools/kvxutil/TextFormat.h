// textf: printf-style formatting into an Estring, for the tool's messages and
// reports (the texts carry file names, counts and offsets).
#pragma once

#include "base/Estring.h"

namespace kvx {

Estring textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvx
