// The wall clock in local time, the zone's offsets from UTC at any moment,
// and a clock that no setting of the wall clock moves.
#pragma once

#include <cstdint>
#include <ctime>

// The local time of one reading of the clock, with the milliseconds that the
// broken-down time leaves out, and the same instant as seconds since
// 1970-01-01 UTC with the zone's offset from UTC then, which a record of it
// keeps, so that it reads the same in any zone and across a change of the
// offset.
struct ClockReading {
    std::tm local;
    int millisecond;           // 0-999
    int64_t utcSeconds;        // the instant, whole seconds since the epoch
    int32_t utcOffsetMinutes;  // local time less UTC, in minutes
};

void PlatformReadClock(ClockReading* reading);

// The offset of the zone in force from UTC (local time less UTC, in
// minutes) at `utcSeconds`, past or coming, by the zone's own rules for that
// year: on Windows the time zone API with the year's dates, natively the
// C library's zone (tm_gmtoff). False when the system cannot say.
bool PlatformZoneOffsetAt(int64_t utcSeconds, int32_t* offsetMinutes);

// A clock of milliseconds that no setting of the wall clock moves.
int64_t PlatformElapsedMilliseconds();
