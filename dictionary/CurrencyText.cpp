// Currency text conversions (see CurrencyText.h).
#include "dictionary/CurrencyText.h"

#include "dictionary/NumberFormat.h"

namespace kvx {

Estring currencyText(int64_t amount) {
    bool negative = amount < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    Estring digits = formatUnsigned(magnitude);
    if (digits.length() < 5) digits = digits.padLeft(5, '0');
    Estring text;
    if (negative) text += '-';
    text += digits.left(digits.length() - 4);
    text += '.';
    text += digits.right(4);
    return text;
}

int64_t currencyFromText(const char* text) {
    Estring value(text ? text : "");
    int point = value.find('.');
    Estring integerPart = point < 0 ? value : value.left(point);

    // Only the digits that follow the point count as the fraction, so a
    // trailing sign or blank does not turn into a digit when the fraction is
    // filled up to four places.
    Estring fraction;
    if (point >= 0)
        for (int i = point + 1; i < value.length() && value[i] >= '0' && value[i] <= '9'; ++i)
            fraction += value[i];
    fraction = fraction.length() > 4 ? fraction.left(4) : fraction.padRight(4, '0');

    int64_t whole = parseInteger(integerPart);
    uint64_t magnitude = whole < 0 ? uint64_t{0} - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
    uint64_t amount = magnitude * 10000u + static_cast<uint64_t>(readDecimal(fraction));

    bool negative = false;
    int i = 0;
    while (i < value.length() && isWhiteSpace(static_cast<unsigned char>(value[i]))) ++i;
    if (i < value.length() && value[i] == '-') negative = true;
    int lastDigit = -1;
    for (int j = 0; j < value.length(); ++j)
        if (value[j] >= '0' && value[j] <= '9') lastDigit = j;
    if (lastDigit >= 0 && lastDigit + 1 < value.length() && value[lastDigit + 1] == '-') negative = true;

    return negative ? static_cast<int64_t>(uint64_t{0} - amount) : static_cast<int64_t>(amount);
}

}  // namespace kvx
