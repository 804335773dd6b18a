/*
 * Turns clock readings into ticks by comparing each reading's minute with the last one processed,
 * held in one shared record. BeginTickMinutes must fill that record first. TickDue only reads it,
 * so a minute stays due until TickDone moves the record on.
 */
#include "scheduler/tick_minutes.h"

#include "scheduler/civil_time.h"

namespace {

struct Kept {
    uint32_t lateMs = 0;
    bool catchUp = false;
    int64_t first = 0;            // the start's minute
    int64_t last = 0;             // the last minute processed (UTC)
    int64_t lastLocalMinute = 0;  // its local minute, whose number a jump is compared by
};
Kept gKept;

int LocalMinuteNumber(int64_t localMinute)
{
    // Rounding down keeps the number within 0 to 59 below zero too: -1 gives -1 + 60 = 59, where %
    // would give -1.
    return static_cast<int>(localMinute - FloorDivide(localMinute, 60) * 60);
}

}  // namespace

TickMinutes DescribeMinute(int64_t minute)
{
    TickMinutes tick;
    tick.minute = minute;
    tick.time = BreakDownMinute(minute + OffsetAtMinute(minute));
    tick.secondPass = IsSecondPass(minute);
    tick.skipped = SkippedBefore(minute);
    tick.missedFrom = minute;
    return tick;
}

void BeginTickMinutes(const ClockReading& start, uint32_t lateMs, bool catchUp)
{
    gKept.lateMs = lateMs;
    gKept.catchUp = catchUp;
    gKept.last = MinuteOfReading(start, lateMs);
    gKept.first = gKept.last;
    gKept.lastLocalMinute = gKept.last + OffsetAtMinute(gKept.last);
}

bool TickDue(const ClockReading& now, TickMinutes* tick)
{
    int64_t minute = MinuteOfReading(now, gKept.lateMs);
    int64_t last = gKept.last;
    // With 100 processed last, 95 to 100 bring no tick; 94 goes on to the minute number test, even
    // with catch-up.
    if (minute == last || (minute < last && last - minute <= kMaxSetBackMinutes)) {
        return false;
    }
    if (gKept.catchUp && minute > last + 1) {
        *tick = DescribeMinute(minute);
        // From 100 to 103, this gives 101, so 101 and 102 are missed.
        tick->missedFrom = last + 1;
        return true;
    }
    if (minute != last + 1 &&
        LocalMinuteNumber(minute + OffsetAtMinute(minute)) == LocalMinuteNumber(gKept.lastLocalMinute)) {
        return false;  // a jump to the same minute number
    }
    *tick = DescribeMinute(minute);
    return true;
}

void TickDone(const TickMinutes& tick)
{
    // Taken from the tick, not the clock, so minutes that passed during processing still count as
    // a jump.
    gKept.last = tick.minute;
    gKept.lastLocalMinute = tick.minute + OffsetAtMinute(tick.minute);
}

int64_t FirstTickMinute()
{
    return gKept.first;
}

uint32_t MinutesReadLateMs()
{
    return gKept.lateMs;
}
