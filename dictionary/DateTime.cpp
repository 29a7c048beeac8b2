// Dates and times: record bytes, day numbers, the text form both ways.
#include "dictionary/DateTime.h"

#include <cstdio>

#include "dictionary/NumberFormat.h"

namespace kvx {

DateValue dateFromBytes(const void* bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    DateValue d;
    d.day = b[0];
    d.month = b[1];
    // The year is stored low byte first, so bytes 0xCB and 0x07 give 0x07CB, which is 1995.
    d.year = static_cast<uint16_t>(b[2] | (b[3] << 8));
    return d;
}

void dateToBytes(const DateValue& date, void* bytes) {
    unsigned char* b = static_cast<unsigned char*>(bytes);
    b[0] = date.day;
    b[1] = date.month;
    // This writes the low byte first, as dateFromBytes reads it, so a date survives a round trip
    // through the record bytes.
    b[2] = static_cast<unsigned char>(date.year & 0xFF);
    b[3] = static_cast<unsigned char>(date.year >> 8);
}

TimeValue timeFromBytes(const void* bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    TimeValue t;
    t.hundredths = b[0];
    t.seconds = b[1];
    t.minutes = b[2];
    t.hours = b[3];
    return t;
}

void timeToBytes(const TimeValue& time, void* bytes) {
    unsigned char* b = static_cast<unsigned char*>(bytes);
    b[0] = time.hundredths;
    b[1] = time.seconds;
    b[2] = time.minutes;
    b[3] = time.hours;
}

int32_t dayNumber(const DateValue& date) {
    // The year is counted from March: January and February become months 10 and 11 of the year
    // before, so a leap day falls at the end of a counted year.
    int64_t y = static_cast<int64_t>(date.year) - 1980;
    int64_t m;
    if (date.month > 2) {
        m = date.month - 3;
    } else {
        m = date.month + 9;
        y -= 1;
    }
    // (153*m+2)/5 gives the days before month m of the March year, so April (m=1) gives 155/5 =
    // 31; 1461*y/4 adds 365 days a year plus one every fourth year. For 1 January 1981, m=10 and
    // y=0, which gives 306 days.
    return static_cast<int32_t>((153 * m + 2) / 5 + (1461 * y) / 4 + date.day - 1);
}

DateValue dateFromDayNumber(int32_t n) {
    // Multiplying by 4 and adding 3 lets the division by 1461 yield whole March years q. r is then
    // the day within that year, and m the March-based month. For n=306: t=1227, q=0, r=306,
    // u=1532, m=10, day 1.
    int64_t t = 4 * static_cast<int64_t>(n) + 3;
    int64_t q = t / 1461;
    int64_t r = (t - 1461 * q) / 4;
    int64_t u = 5 * r + 2;
    int64_t m = u / 153;
    DateValue d;
    d.day = static_cast<uint8_t>((u - 153 * m) / 5 + 1);
    // Months 0..9 are March to December of year 1980+q. Months 10 and 11 are January and February
    // of the next calendar year, so 306 gives 1 January 1981.
    if (m < 10) {
        d.month = static_cast<uint8_t>(m + 3);
        d.year = static_cast<uint16_t>(1980 + q);
    } else {
        d.month = static_cast<uint8_t>(m - 9);
        d.year = static_cast<uint16_t>(1981 + q);
    }
    return d;
}

Estring formatDate(const DateValue& date) {
    return formatDate(date, countryDateOrder().c_str());
}

Estring formatDate(const DateValue& date, const char* order) {
    Estring text;
    for (int i = 0; i < 3; ++i) {
        // The separator order[3] goes between parts only, never before the first one.
        if (i > 0) text += order[3];
        switch (order[i]) {
            case 'd':
                text += zeroPad(date.day, 2);
                break;
            case 'm':
                text += zeroPad(date.month, 2);
                break;
            // Any order letter other than 'd' or 'm', 'y' included, prints the four-digit year.
            default:
                text += zeroPad(date.year, 4);
                break;
        }
    }
    return text;
}

Estring formatTime(const TimeValue& time) {
    int h = time.hours;
    // Hours 0..11 get 'a' and hours 12..23 get 'p'.
    char suffix = h < 12 ? 'a' : 'p';
    // Hour 0 shows as 12, hour 12 stays 12 and hours 13..23 drop by 12, so 15:05:07 prints as
    // '3:05:07p'.
    int shown = h > 12 ? h - 12 : (h == 0 ? 12 : h);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d%c", shown, time.minutes, time.seconds, suffix);
    return Estring(text);
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Counts only leading ASCII digits; a text that starts with a non-digit gives 0.
int digitRun(const char* text) {
    int n = 0;
    while (isDigit(text[n])) ++n;
    return n;
}

}  // namespace

void parseDate(const char* text, DateValue& date) {
    parseDate(text, date, countryDateOrder().c_str());
}

void parseDate(const char* text, DateValue& date, const char* order) {
    const char* orderNow = order;
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        if (*at == 0) break;  // the text is used up: the remaining parts stay
        // The digits are counted before reading, so the step below skips exactly those digits plus
        // one separator, and the year rule knows how many digits were written.
        int digits = digitRun(at);
        int32_t v = readDecimal(at);
        // The digits and exactly one separator, never past the end.
        for (int step = 0; step < digits + 1 && *at; ++step) ++at;
        // A first number above 1000 can only be a year, so the rest is read year, month, day
        // whatever the country order is: '1995/03/07' under 'dmy/' gives day 7, month 3.
        if (i == 0 && v > 1000) orderNow = "ymd-";
        switch (orderNow[i]) {
            case 'd':
                date.day = static_cast<uint8_t>(v);
                break;
            case 'm':
                date.month = static_cast<uint8_t>(v);
                break;
            default: {
                uint16_t year = static_cast<uint16_t>(v);
                // Fewer than four digits and a value below 100 expand the year: '95' gives 1995,
                // '05' gives 2005, '070' gives 1970. '0070' stays year 70.
                if (digits < 4 && year < 100)
                    year = static_cast<uint16_t>(year + (year < 70 ? 2000 : 1900));
                date.year = year;
                break;
            }
        }
    }
}

namespace {

// What follows the first ':' or, without one, the run of digits at the start.
const char* afterTimePart(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == ':') return p + 1;
    }
    return text + digitRun(text);
}

}  // namespace

void parseTime(const char* text, TimeValue& time) {
    const char* rest = text;
    time.hours = static_cast<uint8_t>(readDecimal(rest));
    // Moves past the hours: just after the first ':' if there is one, otherwise past the leading
    // digits.
    rest = afterTimePart(rest);
    time.minutes = static_cast<uint8_t>(readDecimal(rest));
    rest = afterTimePart(rest);
    time.seconds = static_cast<uint8_t>(readDecimal(rest));

    // The length is taken over the whole text, so the suffix test sees its final character
    // wherever the numbers ended.
    int length = 0;
    while (text[length]) ++length;
    if (length == 0) return;
    char last = text[length - 1];
    // '12:30a' is half past midnight (hour 0), '12:30p' stays 12 and '3:05p' becomes 15.
    if ((last == 'a' || last == 'A') && time.hours == 12) time.hours = 0;
    if ((last == 'p' || last == 'P') && time.hours != 12)
        time.hours = static_cast<uint8_t>(time.hours + 12);
}

}  // namespace kvx
