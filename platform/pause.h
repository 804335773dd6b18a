// The pause between polls, and the notices that end it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

// Waits up to the given time. Ends early, at once, after PlatformWakePause; a
// wake-up is never used up, so every later pause ends at once too. Ends
// early as well when a job's outcome waits to be taken. A setting of the
// clock does not end it, as it measures no time of the wall clock's: the
// notice waits for the next pause until the minute.
void PlatformPause(uint32_t milliseconds);
void PlatformWakePause();  // safe from any thread

// Notices of a setting of the clock, so that a pause may last until the next
// minute and still end as the clock is set. Natively the system gives them
// to a timer; on Windows they come as a message to a window of the
// program's own (FromTheSystem) or as a service control that the caller
// hands on with PlatformClockWasSet (FromTheCaller). False when they cannot
// be had: then only pauses of at most a second see a change of the clock soon.
enum class ClockNotices { FromTheSystem, FromTheCaller };
bool PlatformWatchClock(ClockNotices notices);
// The clock has been set: the pause under way ends, or else the next one at
// once. Safe from any thread.
void PlatformClockWasSet();
// Waits until the wall clock's next minute begins, measured on the wall
// clock itself, so that a suspended machine wakes to it; at most
// `milliseconds` (kPauseWithoutLimit: no limit). With `lateMs` the minutes
// are those of the wall clock read that late: the pause lasts until `lateMs`
// into the next minute, and the minute of `seen` is the one it was in that
// long before. Ends early as PlatformPause does, when the clock is set while
// the clock is watched, as soon as a connection or a request waits to be
// taken (requests.h), and at once when the minute is no longer the one of
// `seen`. Minutes begin at whole minutes of UTC, which they do in every zone
// in use.
// Where a pause finds that it cannot see a setting of the clock after all
// (natively: the clock the program reads is not the kernel's, as when a
// preloaded library moves it), it lasts at most kUnwatchedPauseMs.
// True when it ended on a notice of a setting of the clock (taken now, or
// waiting since an earlier pause); false for every other end, and always
// where the clock is not watched.
inline constexpr uint32_t kPauseWithoutLimit = 0xFFFFFFFFu;
inline constexpr uint32_t kUnwatchedPauseMs = 1000;
bool PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds, uint32_t lateMs = 0);

// The minute (whole minutes since 1970-01-01 00:00 UTC) of the reading, read
// `lateMs` late: the minute a pause until the next minute compares.
inline int64_t MinuteOfReading(const ClockReading& reading, uint32_t lateMs = 0)
{
    int64_t milliseconds = reading.utcSeconds * 1000 + reading.millisecond - static_cast<int64_t>(lateMs);
    return milliseconds >= 0 ? milliseconds / 60000 : (milliseconds - 59999) / 60000;
}
