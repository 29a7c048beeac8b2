// Texts for the record manager's statuses, as every error message shows them.
#pragma once

#include "base/Estring.h"

namespace kvx {

// "<decimal code>: <text>", or "<decimal code>: Unknown Error" for a code the
// table does not know. statusText(12) is "12: File Not Found".
Estring statusText(int code);

}  // namespace kvx
