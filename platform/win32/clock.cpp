// The wall clock in the system's zone, by the zone's rules for the year of
// each time asked of (the dynamic rules, with that year's dates), and the
// tick count. Runs on the scheduler's
// thread; a lock keeps the rules of the year for any other caller.
#include <cstring>

#include "platform/win32/internal.h"

namespace {

constexpr uint64_t kTicksPerMinute = 60ull * 10000000;  // of 100 ns
constexpr int64_t kEpochSeconds = 11644473600ll;        // from 1601-01-01 to 1970-01-01

// The rules of one year of the zone in force, kept while that zone stays in
// force: GetTimeZoneInformationForYear reads the registry (about a
// millisecond under Wine), and a tick asks for the offsets of several
// minutes. Two years are kept, for the days around a new year.
struct YearRules {
    DYNAMIC_TIME_ZONE_INFORMATION zone;
    USHORT year;
    TIME_ZONE_INFORMATION rules;
    bool made;
};
YearRules gYearRules[2];
int gNextYearRules = 0;
SRWLOCK gYearRulesLock = SRWLOCK_INIT;

// The rules of `year`, for the zone in force now. A zone without a key of
// the registry (one that Wine makes from a POSIX TZ, or one a program set)
// has no rules by year: the ones GetTimeZoneInformation gives hold for every
// year.
bool RulesOfYear(USHORT year, TIME_ZONE_INFORMATION* rules)
{
    DYNAMIC_TIME_ZONE_INFORMATION zone;
    std::memset(&zone, 0, sizeof zone);  // so that its padding compares equal
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        return false;
    }
    AcquireSRWLockExclusive(&gYearRulesLock);
    for (const YearRules& kept : gYearRules) {
        if (kept.made && kept.year == year && std::memcmp(&kept.zone, &zone, sizeof zone) == 0) {
            *rules = kept.rules;
            ReleaseSRWLockExclusive(&gYearRulesLock);
            return true;
        }
    }
    ReleaseSRWLockExclusive(&gYearRulesLock);
    TIME_ZONE_INFORMATION found;
    if (!GetTimeZoneInformationForYear(year, &zone, &found) && GetTimeZoneInformation(&found) == TIME_ZONE_ID_INVALID) {
        return false;
    }
    AcquireSRWLockExclusive(&gYearRulesLock);
    gYearRules[gNextYearRules] = {zone, year, found, true};
    gNextYearRules = (gNextYearRules + 1) % 2;
    ReleaseSRWLockExclusive(&gYearRulesLock);
    *rules = found;
    return true;
}

uint64_t TicksOf(const FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The local time of the UTC time `now`, and its offset from UTC in minutes.
bool LocalTimeOf(const FILETIME& now, SYSTEMTIME* local, int32_t* offsetMinutes)
{
    SYSTEMTIME utc;
    TIME_ZONE_INFORMATION rules;
    FILETIME utcTime;
    FILETIME localTime;
    if (!FileTimeToSystemTime(&now, &utc) || !RulesOfYear(utc.wYear, &rules) ||
        !SystemTimeToTzSpecificLocalTime(&rules, &utc, local) || !SystemTimeToFileTime(&utc, &utcTime) ||
        !SystemTimeToFileTime(local, &localTime)) {
        return false;
    }
    // Both times are of the same instant, to the millisecond that a
    // SYSTEMTIME keeps: their difference is the offset, which is whole
    // minutes in every zone in use.
    int64_t difference = static_cast<int64_t>(TicksOf(localTime)) - static_cast<int64_t>(TicksOf(utcTime));
    int64_t minutes = difference / static_cast<int64_t>(kTicksPerMinute);
    *offsetMinutes = static_cast<int32_t>(minutes);
    return true;
}

}  // namespace

void PlatformReadClock(ClockReading* reading)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME local;
    int32_t offset = 0;
    if (!LocalTimeOf(now, &local, &offset)) {
        std::memset(reading, 0, sizeof *reading);
        return;
    }
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int year = local.wYear;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::tm& tm = reading->local;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_wday = local.wDayOfWeek;
    tm.tm_yday = kDaysBeforeMonth[tm.tm_mon] + local.wDay - 1 + (leap && local.wMonth > 2 ? 1 : 0);
    TIME_ZONE_INFORMATION rules;
    tm.tm_isdst = RulesOfYear(static_cast<USHORT>(year), &rules) && offset != -rules.Bias ? 1 : 0;
    reading->millisecond = local.wMilliseconds;
    reading->utcSeconds = static_cast<int64_t>(TicksOf(now) / 10000000ull) - kEpochSeconds;
    reading->utcOffsetMinutes = offset;
}

bool PlatformZoneOffsetAt(int64_t utcSeconds, int32_t* offsetMinutes)
{
    if (utcSeconds < -kEpochSeconds) {
        return false;
    }
    uint64_t ticks = static_cast<uint64_t>(utcSeconds + kEpochSeconds) * 10000000ull;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME local;
    return LocalTimeOf(time, &local, offsetMinutes);
}

int64_t PlatformElapsedMilliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}
