// Dates and times of the proleptic Gregorian calendar from counts of days
// and minutes since 1970-01-01, without the C library, whose gmtime and
// localtime differ in range and zone from one platform to the next.
#pragma once

#include <cstdint>
#include <ctime>

// `value` divided by `divisor` (> 0), rounded down.
int64_t FloorDivide(int64_t value, int64_t divisor);

// The civil date of a count of days since 1970-01-01.
void CivilDate(int64_t days, int64_t* year, unsigned* month, unsigned* day);

// The count of days since 1970-01-01 of a civil date (month 1-12, day 1-31).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// The broken-down time of a count of minutes since 1970-01-01 00:00 of a
// clock: a UTC minute gives UTC, a local minute (a UTC minute plus the
// zone's offset then) the local time. Year, month, day, hour, minute, day
// of week and of year are set; seconds are 0 and tm_isdst -1.
std::tm BreakDownMinute(int64_t minute);
