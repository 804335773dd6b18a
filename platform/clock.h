// The wall clock in local time, and a clock that no setting of it moves.
#pragma once

#include <cstdint>
#include <ctime>

// The local time of one reading of the clock, with the milliseconds that the
// broken-down time leaves out.
struct ClockReading {
    std::tm local;
    int millisecond;     // 0-999
    int64_t utcSeconds;  // the same reading in seconds since 1970-01-01 00:00 UTC
};

void PlatformReadClock(ClockReading* reading);

// A clock of milliseconds that no setting of the wall clock moves.
int64_t PlatformElapsedMilliseconds();
