// When the run ticks, and which due minutes each tick stands for: its own
// minute, and the local minutes the clocks skipped going forward into it.
//
// The run keeps its minutes as UTC minutes (due_minutes.h), read late by the
// host's spread, and a tick is a minute after the last one processed:
//  - the next minute is an ordinary tick;
//  - a clock set back by up to five minutes (kMaxSetBackMinutes) brings no
//    tick until it passes the last minute processed, so no minute runs twice;
//  - otherwise a tick comes, as ever, when the local minute number differs
//    from the last one processed: the minutes in between are lost, and a
//    jump to the same minute number is no tick;
//  - but where missed minutes are caught up (CatchUpHours), every minute
//    after the last one processed brings a tick, and the minutes between
//    them are the tick's missed minutes, which scheduler/catch_up.h runs.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"
#include "scheduler/due_minutes.h"

inline constexpr int64_t kMaxSetBackMinutes = 5;

struct TickMinutes {
    int64_t minute = 0;  // a UTC minute
    std::tm time{};      // its local time, which the table's fields are matched against
    bool secondPass = false;
    LocalSpan skipped;  // the local minutes the clocks skipped going forward into `minute`
    // The UTC minutes from `missedFrom` up to `minute`, not included, that no
    // tick stood for; none (`minute`) unless missed minutes are caught up.
    int64_t missedFrom = 0;
};

// The minutes from the run's start on: `start` is the first reading of the
// clock, whose minute counts as processed; the host's minutes are read
// `lateMs` late when its starts are spread (SpreadSeconds), so that each
// tick comes that long into its minute.
// With `catchUp`, a jump forward of the clock ticks whatever the minute's
// number, and the minutes it jumped over are the tick's missed minutes.
void BeginTickMinutes(const ClockReading& start, uint32_t lateMs, bool catchUp = false);

// The UTC minute that the run's start stands for, its first processed.
int64_t FirstTickMinute();

// How late the host reads its minutes, in milliseconds.
uint32_t MinutesReadLateMs();

// Whether the reading `now` brings a tick, and what it stands for.
bool TickDue(const ClockReading& now, TickMinutes* tick);

// The tick has been processed: its minute is the last one.
void TickDone(const TickMinutes& tick);

// The UTC minute and its local time, with its place among the zone's changes.
TickMinutes DescribeMinute(int64_t minute);
