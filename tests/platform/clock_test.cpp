// The local time of the clock follows the time zone in force at each
// reading, not the one the C runtime read first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

// In the zone Europe/Berlin: natively set here by TZ; under Wine the
// system's zone, which Wine takes from the host's TZ when the program starts
// (the test clock_in_berlin sets it) and maps to a zone of the registry,
// with its rules of each year.
TEST(ClockTest, TheZonesOffsetsFollowItsRulesInAnyYear)
{
#ifdef _WIN32
    const char* zone = std::getenv("VESK_ZONE");
    if (zone == nullptr || std::strcmp(zone, "Europe/Berlin") != 0) {
        GTEST_SKIP() << "for the zone Europe/Berlin alone";
    }
#else
    const char* before = std::getenv("TZ");
    std::string kept = before != nullptr ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
#endif
    struct Case {
        const char* when;
        int64_t utcSeconds;
        int32_t offset;
    };
    const Case cases[] = {
        {"2026-01-15 12:00 UTC, winter", 1768478400, 60},
        {"2026-03-29 00:59 UTC, 01:59 CET, before the clocks go forward", 1774745940, 60},
        {"2026-03-29 01:00 UTC, 03:00 CEST, after", 1774746000, 120},
        {"2026-10-25 00:59 UTC, 02:59 CEST, before the clocks go back", 1792889940, 120},
        {"2026-10-25 01:00 UTC, 02:00 CET, after", 1792890000, 60},
        {"2030-03-31 00:59 UTC, another year's last Sunday of March", 1901149140, 60},
        {"2030-03-31 01:00 UTC", 1901149200, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        int32_t offset = -1;
        EXPECT_TRUE(PlatformZoneOffsetAt(c.utcSeconds, &offset));
        EXPECT_EQ(offset, c.offset);
    }
#ifndef _WIN32
    if (before != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
#endif
}

TEST(ClockTest, AReadingGivesItsInstantAndTheOffsetOfTheZoneThen)
{
    ClockReading reading;
    PlatformReadClock(&reading);
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(reading.utcSeconds - now, 1);
    EXPECT_GE(reading.utcSeconds - now, -1);
    int32_t offset = 0;
    ASSERT_TRUE(PlatformZoneOffsetAt(reading.utcSeconds, &offset));
    EXPECT_EQ(reading.utcOffsetMinutes, offset);
    int localMinutes = reading.local.tm_hour * 60 + reading.local.tm_min;
    int64_t fromUtc = ((reading.utcSeconds / 60 + offset) % 1440 + 1440) % 1440;
    EXPECT_EQ(localMinutes, fromUtc);
}

}  // namespace
