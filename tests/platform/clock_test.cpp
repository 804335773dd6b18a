// The local time of the clock follows the time zone in force at each
// reading, not the one the C runtime read first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Under Wine the system's zone follows TZ, which the C runtime cannot read
// when it names a region (TZ=Asia/Kolkata): there the two differ by 5:30.
TEST(ClockTest, TheLocalTimeIsTheSystemsOwn)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        SYSTEMTIME before;
        GetLocalTime(&before);
        ClockReading reading;
        PlatformReadClock(&reading);
        SYSTEMTIME after;
        GetLocalTime(&after);
        if (before.wMinute != after.wMinute) {
            continue;  // a minute boundary between the readings
        }
        EXPECT_EQ(reading.local.tm_year + 1900, after.wYear);
        EXPECT_EQ(reading.local.tm_mon + 1, after.wMonth);
        EXPECT_EQ(reading.local.tm_mday, after.wDay);
        EXPECT_EQ(reading.local.tm_wday, after.wDayOfWeek);
        EXPECT_EQ(reading.local.tm_hour, after.wHour);
        EXPECT_EQ(reading.local.tm_min, after.wMinute);
        std::tm normalized = reading.local;
        normalized.tm_isdst = -1;
        std::mktime(&normalized);
        EXPECT_EQ(reading.local.tm_yday, normalized.tm_yday);
        return;
    }
    FAIL() << "three readings in a row straddled a minute boundary";
}
#else
TEST(ClockTest, AChangeOfTheZoneCountsAtTheNextReading)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    ClockReading utc;
    PlatformReadClock(&utc);
    setenv("TZ", "ZZZ-5", 1);  // five hours east, and nothing told of the change
    ClockReading east;
    PlatformReadClock(&east);
    unsetenv("TZ");
    tzset();
    int utcMinutes = utc.local.tm_hour * 60 + utc.local.tm_min;
    int eastMinutes = east.local.tm_hour * 60 + east.local.tm_min;
    int difference = ((eastMinutes - utcMinutes) % 1440 + 1440) % 1440;
    EXPECT_TRUE(difference == 300 || difference == 301) << difference;  // 301 across a minute boundary
}
#endif

}  // namespace
