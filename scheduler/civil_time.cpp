/*
 * Converts between counts of minutes or days and calendar dates by whole-number arithmetic alone,
 * keeping no state. BreakDownMinute splits a minute into day and time of day, then has CivilDate
 * find the date; DaysFromCivil goes the other way. Both date functions work in eras of 400 years,
 * 146097 days, after which the calendar repeats.
 */
#include "scheduler/civil_time.h"

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    // Division in C++ rounds towards zero: -1 / 1440 is 0 with -1 left over, and has to become -1,
    // the day before.
    int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

// The years are counted from March, so that the leap day ends each one.
void CivilDate(int64_t days, int64_t* year, unsigned* month, unsigned* day)
{
    days += 719468;  // from 0000-03-01
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);                                  // 0-146096
    // Takes the leap days out before dividing. On the era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the last term it would be 400.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0-399
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // 0-365
    // Five months from March on have 153 days. Day 31 gives 157 / 153 = 1, April, and the day 31 -
    // 31 + 1 = 1.
    unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;                                               // 0-11, from March
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February belong to the year that began the March before.
    year -= month <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = static_cast<unsigned>(year - era * 400);                        // 0-399
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // 0-365, from March
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;   // 0-146096
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

std::tm BreakDownMinute(int64_t minute)
{
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = FloorDivide(minute, 24 * 60);
    int minuteOfDay = static_cast<int>(minute - days * 24 * 60);
    int64_t year;
    unsigned month, day;
    CivilDate(days, &year, &month, &day);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::tm time{};
    time.tm_year = static_cast<int>(year - 1900);
    time.tm_mon = static_cast<int>(month) - 1;
    time.tm_mday = static_cast<int>(day);
    time.tm_hour = minuteOfDay / 60;
    time.tm_min = minuteOfDay % 60;
    // Rounding down keeps this within 0-6 before 1970 too: day -1 gives 3, a Wednesday.
    time.tm_wday = static_cast<int>(days + 4 - FloorDivide(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
    time.tm_yday = kDaysBeforeMonth[month - 1] + static_cast<int>(day) - 1 + (leap && month > 2 ? 1 : 0);
    time.tm_isdst = -1;
    return time;
}
