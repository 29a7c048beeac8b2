// The ordinary text-to-double reading that BFloat, Decimal and Currency values
// go through: optional leading white space and sign, digits with an optional
// point, an optional exponent; the longest valid beginning counts, 0 if none.
// Always reads "." as the decimal point, whatever the locale says.
#pragma once

namespace kvx {

double ordinaryTextToDouble(const char* text);

}  // namespace kvx
