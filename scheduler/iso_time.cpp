/*
 * Turns an instant into fixed-width local time text and back with integer arithmetic alone,
 * keeping no state between calls. Formatting adds the offset to the UTC seconds, splits the sum
 * into a day number and a second of the day, and gets the date from CivilFromDays. Parsing runs
 * the other way through DaysFromCivil, then converts the day number back to catch dates that do
 * not exist, so the two conversions must stay exact inverses.
 */
#include "scheduler/iso_time.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// An exclusive bound: 17:59 (1079 minutes) is read, 18:00 is refused. Only parsing applies it.
constexpr int32_t kMaxOffsetMinutes = 18 * 60;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back: the civil calendar counted in eras of 400 years, which repeat.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so a leap day falls at its end and the month lengths before
    // it follow one formula. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 2026-12-23: era 5, year 26 of it,
    // day 297 of the year, day 9793 of the era, so 730485 + 9793 - 719468 = 20810.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The divisions take out the leap days before dividing by 365. On the last day of an era,
    // 146096, this gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would give
    // 400, a year too many.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    *month = shifted < 10 ? shifted + 3 : shifted - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t FloorDivide(int64_t value, int64_t by)
{
    // Division in C++ rounds toward zero; a negative remainder moves the result down, so second -1
    // falls on day -1 and not on day 0. `by` must be positive.
    return value / by - (value % by < 0 ? 1 : 0);
}

// `count` decimal digits at `text`.
bool ReadDigits(const char* text, int count, unsigned* value)
{
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        *value = *value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

}  // namespace

StateTime StateTimeNow()
{
    ClockReading now;
    PlatformReadClock(&now);
    return {now.utcSeconds, now.utcOffsetMinutes, true};
}

void FormatIsoTime(const StateTime& time, char (&text)[kIsoTimeSize])
{
    int64_t local = time.utc + static_cast<int64_t>(time.offsetMinutes) * 60;
    int64_t days = FloorDivide(local, kSecondsPerDay);
    // Lies in 0 to 86399 even before 1970, because the day was rounded down.
    int64_t second = local - days * kSecondsPerDay;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, &year, &month, &day);
    int32_t magnitude = time.offsetMinutes < 0 ? -time.offsetMinutes : time.offsetMinutes;
    unsigned hour = static_cast<unsigned>(second / 3600);
    unsigned minute = static_cast<unsigned>(second / 60 % 60);
    char sign = time.offsetMinutes < 0 ? '-' : '+';
    if (year < 0 || year > 9999 || magnitude >= 100 * 60) {
        // A year or an offset of other widths, which no clock of the system gives.
        std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", static_cast<long long>(year),
                      month, day, hour, minute, static_cast<unsigned>(second % 60), sign,
                      static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
        return;
    }
    // The digits placed by hand: a state file writes three times for each
    // entry, and a formatted print costs more than the rest of its line.
    auto two = [&](size_t at, unsigned value) {
        // Holds for values below 100 only, which the test of year and offset above ensures.
        text[at] = static_cast<char>('0' + value / 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    two(0, static_cast<unsigned>(year / 100));
    two(2, static_cast<unsigned>(year % 100));
    text[4] = '-';
    two(5, month);
    text[7] = '-';
    two(8, day);
    text[10] = 'T';
    two(11, hour);
    text[13] = ':';
    two(14, minute);
    text[16] = ':';
    two(17, static_cast<unsigned>(second % 60));
    text[19] = sign;
    two(20, static_cast<unsigned>(magnitude / 60));
    text[22] = ':';
    two(23, static_cast<unsigned>(magnitude % 60));
    text[25] = '\0';
}

bool ParseIsoTime(const char* text, StateTime* time)
{
    // 2026-12-23T18:05:00+01:00
    //           1111111111222222
    // 01234567890123456789012345
    if (std::strlen(text) != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || (text[19] != '+' && text[19] != '-') || text[22] != ':') {
        return false;
    }
    unsigned year, month, day, hour, minute, second, offsetHours, offsetMinutes;
    if (!ReadDigits(text, 4, &year) || !ReadDigits(text + 5, 2, &month) || !ReadDigits(text + 8, 2, &day) ||
        !ReadDigits(text + 11, 2, &hour) || !ReadDigits(text + 14, 2, &minute) || !ReadDigits(text + 17, 2, &second) ||
        !ReadDigits(text + 20, 2, &offsetHours) || !ReadDigits(text + 23, 2, &offsetMinutes)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59 || offsetMinutes > 59) {
        return false;
    }
    // A day too large for its month runs on into the next: 2026-02-30 becomes the day number of
    // 2026-03-02, and the comparison below then fails.
    int64_t days = DaysFromCivil(year, month, day);
    int64_t checkYear = 0;
    unsigned checkMonth = 0;
    unsigned checkDay = 0;
    CivilFromDays(days, &checkYear, &checkMonth, &checkDay);
    if (checkYear != year || checkMonth != month || checkDay != day) {
        return false;  // the 30th of February and the like
    }
    int32_t offset = static_cast<int32_t>(offsetHours * 60 + offsetMinutes);
    if (offset >= kMaxOffsetMinutes) {
        return false;
    }
    offset = text[19] == '-' ? -offset : offset;
    int64_t local = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    *time = {local - static_cast<int64_t>(offset) * 60, offset, true};
    return true;
}
