// classifyLiteral: one counting pass over the token, then the reader of the
// kind it was classified as (dates and times in the country's order).
#include "expr/Literal.h"

#include "dictionary/Formats.h"

namespace kvx {

// Every character is counted in a single pass, and the checks then run in a fixed order: date,
// time, number, string. A token with two slashes and a colon, such as "1/2/3 10:00", is therefore
// a date. Signs and other marks are not counted at all, so "-5" is an integer and "1-2-3" is a
// date.
void classifyLiteral(const Estring& token, Variant& value) {
    const char* text = token.c_str();
    int length = token.length();
    int digits = 0, letters = 0, exponents = 0, points = 0, slashes = 0, colons = 0, dashes = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if ((c == 'E' || c == 'e') && digits > 0 && letters == 0) {
            ++exponents;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ') {
            ++letters;
        } else if (c == '.') {
            ++points;
        } else if (c == '/') {
            ++slashes;
        } else if (c == ':') {
            ++colons;
        } else if (c == '-') {
            ++dashes;
        }
    }
    if (slashes == 2 || points == 2 || dashes == 2) {
        value.kind = VariantKind::Date;
        value.date = DateValue{};
        parseDate(text, value.date);
    } else if (colons > 0) {
        value.kind = VariantKind::Time;
        value.time = TimeValue{};
        parseTime(text, value.time);
    } else if (digits > 0 && letters == 0 && exponents <= 1) {
        // The length limit counts every character, sign included, so "123456789" is an integer and
        // "1234567890" goes to parseReal.
        if (points == 0 && exponents == 0 && length <= 9) {
            value.kind = VariantKind::Integer;
            value.integer = readDecimal(text);
        } else {
            value.kind = VariantKind::Real;
            value.real = parseReal(text);
        }
    } else {
        // A space counts as a letter, so "1 2" ends up here as text.
        value.kind = VariantKind::String;
        value.text = token;
    }
}

}  // namespace kvx
