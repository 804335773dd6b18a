// The wall clock in the system's zone as it is now, and the tick count.
// Runs on the scheduler's thread.
#include <cstring>

#include "platform/win32/internal.h"

void PlatformReadClock(ClockReading* reading)
{
    // The clock that time() reads, broken down by the system's time-zone
    // information as it is now: the C runtime reads the zone once and keeps it.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    TIME_ZONE_INFORMATION zone;
    DWORD zoneState = GetTimeZoneInformation(&zone);
    if (!FileTimeToSystemTime(&now, &utc) || zoneState == TIME_ZONE_ID_INVALID ||
        !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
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
    tm.tm_isdst = zoneState == TIME_ZONE_ID_DAYLIGHT ? 1 : 0;
    reading->millisecond = local.wMilliseconds;
    // FILETIME counts 100 ns from 1601-01-01 UTC, 11644473600 s before the epoch.
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    reading->utcSeconds = static_cast<int64_t>(ticks.QuadPart / 10000000ull) - 11644473600ll;
    // The offset from the two broken-down times of the one instant, which
    // lie less than a day apart: the later date is the one a day ahead.
    auto later = [](const SYSTEMTIME& one, const SYSTEMTIME& other) {
        if (one.wYear != other.wYear) {
            return one.wYear > other.wYear;
        }
        return one.wMonth != other.wMonth ? one.wMonth > other.wMonth : one.wDay > other.wDay;
    };
    int32_t days = local.wDay == utc.wDay ? 0 : (later(local, utc) ? 1 : -1);
    reading->utcOffsetMinutes = days * 24 * 60 + (local.wHour - utc.wHour) * 60 + (local.wMinute - utc.wMinute);
}

int64_t PlatformElapsedMilliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}
