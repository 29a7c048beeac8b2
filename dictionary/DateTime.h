// Dates and times as records hold them: the 4-byte DateValue and TimeValue,
// day numbers for date arithmetic, the country date order, and the text form
// of dates and times both ways. No routine here reports an error: every reader
// gives some value for any text.
#pragma once

#include <cstdint>

#include "base/Estring.h"

namespace kvx {

// The record manager's Date: day, month (1 = January), full year. Read as a
// little-endian 32-bit number (dateKey) dates order chronologically.
struct DateValue {
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;
    friend bool operator==(const DateValue&, const DateValue&) = default;
};

// The record manager's Time; timeKey orders chronologically.
struct TimeValue {
    uint8_t hundredths = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;  // 0..23
    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

static_assert(sizeof(DateValue) == 4 && sizeof(TimeValue) == 4, "record layouts are 4 bytes");

// year * 65536 + month * 256 + day: the order in which dates compare.
inline uint32_t dateKey(const DateValue& d) {
    return (static_cast<uint32_t>(d.year) << 16) | (static_cast<uint32_t>(d.month) << 8) | d.day;
}
// hours * 2^24 + minutes * 2^16 + seconds * 2^8 + hundredths.
inline uint32_t timeKey(const TimeValue& t) {
    return (static_cast<uint32_t>(t.hours) << 24) | (static_cast<uint32_t>(t.minutes) << 16) |
           (static_cast<uint32_t>(t.seconds) << 8) | t.hundredths;
}

// The 4 record bytes at bytes (day, month, year low, year high) and back.
DateValue dateFromBytes(const void* bytes);
void dateToBytes(const DateValue& date, void* bytes);
// (hundredths, seconds, minutes, hours) and back.
TimeValue timeFromBytes(const void* bytes);
void timeToBytes(const TimeValue& time, void* bytes);

// Days since 1 March 1980 (day 0), truncating formulas; inverse of each other
// from day 0 on. Out-of-range parts simply run through the formulas.
int32_t dayNumber(const DateValue& date);
DateValue dateFromDayNumber(int32_t dayNumber);

// The date order of the user's locale as 4 characters: "d", "m", "y" in the
// order a date is written, then the separator ('mdy/', 'dmy.', 'ymd-').
// Read once from the locale's date format (LC_TIME of the environment; the
// program's global locale is not changed); "mdy/" when the format says
// nothing usable. An order set with overrideCountryDateOrder wins.
Estring countryDateOrder();
// Replaces the locale's order for the rest of the run (tests, a setting);
// null or a text that is not a valid order returns to the locale's order.
void overrideCountryDateOrder(const char* order);
// The order a strftime date format such as "%d.%m.%Y" describes; "mdy/" when
// it does not name day, month and year once each with an ASCII separator.
Estring dateOrderFromFormat(const char* format);
// True for a 4-character order: a permutation of "dmy" and a separator.
bool isValidDateOrder(const char* order);

// '07/03/1995' for 7 March 1995 in order 'dmy/': two-digit day and month,
// four-digit year, no range checks (year 95 shows as '0095').
Estring formatDate(const DateValue& date);
Estring formatDate(const DateValue& date, const char* order);

// '3:05:07p': hour 1..12 unpadded, minutes and seconds two digits, 'a'/'p'.
// Hundredths are not shown.
Estring formatTime(const TimeValue& time);

// Reads three numbers in the country's order (a first number above 1000 makes
// it year, month, day); each number is followed by exactly one separator of
// any kind. A one- or two-digit year below 70 means 20xx, otherwise 19xx
// ('070' is 1970). Parts the text does not reach (nothing left to read)
// keep the values date already had; no range checks.
void parseDate(const char* text, DateValue& date);
void parseDate(const char* text, DateValue& date, const char* order);

// Reads hours, minutes and seconds ('3:05p', '15:05', '10 30'); a last
// character 'a'/'A' or 'p'/'P' turns 12-hour into 24-hour time. The
// hundredths byte is left as it was.
void parseTime(const char* text, TimeValue& time);

}  // namespace kvx
