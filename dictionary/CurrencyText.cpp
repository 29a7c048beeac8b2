// Currency text conversions (see CurrencyText.h).
#include "dictionary/CurrencyText.h"

#include <cstdint>

#include "dictionary/NumberFormat.h"

namespace kvx {

namespace {

constexpr int kMaxIntegerDigits = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

Estring currencyText(int64_t amount) {
    bool negative = amount < 0;
    uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    Estring digits = formatUnsigned(magnitude);
    if (digits.length() < 5) digits = digits.padLeft(5, '0');
    Estring text;
    if (negative) text += '-';
    text += digits.left(digits.length() - 4);
    text += '.';
    text += digits.right(4);
    return text;
}

bool currencyFromText(const char* text, int64_t& amount) {
    Estring value(text ? text : "");
    int point = value.find('.');
    Estring integerPart = point < 0 ? value : value.left(point);

    // Only the digits that follow the point count as the fraction, so a
    // trailing sign or blank does not turn into a digit when the fraction is
    // filled up to four places.
    Estring fraction;
    if (point >= 0)
        for (int i = point + 1; i < value.length() && isDigit(value[i]); ++i) fraction += value[i];
    fraction = fraction.length() > 4 ? fraction.left(4) : fraction.padRight(4, '0');

    // More than 15 significant integer digits cannot be held with 4 decimals.
    int significant = 0;
    for (int i = 0; i < integerPart.length(); ++i)
        if (isDigit(integerPart[i]) && (significant > 0 || integerPart[i] != '0')) ++significant;
    if (significant > kMaxIntegerDigits) return false;

    int64_t whole = parseInteger(integerPart);
    uint64_t magnitude =
        whole < 0 ? uint64_t{0} - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
    uint64_t total = magnitude * 10000u + static_cast<uint64_t>(readDecimal(fraction));
    if (total > static_cast<uint64_t>(INT64_MAX)) return false;

    bool negative = false;
    int i = 0;
    while (i < value.length() && isWhiteSpace(static_cast<unsigned char>(value[i]))) ++i;
    if (i < value.length() && value[i] == '-') negative = true;
    int lastDigit = -1;
    for (int j = 0; j < value.length(); ++j)
        if (isDigit(value[j])) lastDigit = j;
    if (lastDigit >= 0 && lastDigit + 1 < value.length() && value[lastDigit + 1] == '-')
        negative = true;

    amount = negative ? -static_cast<int64_t>(total) : static_cast<int64_t>(total);
    return true;
}

}  // namespace kvx
