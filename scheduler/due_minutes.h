// The minutes at which table lines are due, as users mean them across the
// zone's changes of offset, and the windows of minutes a tick stands for.
//
// Minutes are counted from 1970-01-01 00:00: a UTC minute is one of the
// clock's, a local minute the same count on the wall clock of the zone (the
// UTC minute plus the zone's offset then), whose breakdown is the local
// time (BreakDownMinute). A UTC minute follows every other; local minutes
// repeat when the clocks go back and are skipped when they go forward.
//
// The daylight-saving rule, for changes of the zone's offset of up to three
// hours (kMaxOffsetChangeMinutes):
//  - the hour repeats (clocks go back): a line whose hour field names fixed
//    hours (FieldHasFixedValues) runs at most once for each local time it
//    names, in the first pass; any other line follows the clock and runs in
//    both passes;
//  - the hour is skipped (clocks go forward): each line of fixed hours that
//    was due in the skipped minutes runs once at the jump, in table order,
//    unless it runs at that minute anyway; the others do not catch up.
#pragma once

#include <cstdint>
#include <vector>

#include "scheduler/entry_syntax.h"
#include "scheduler/scheduler_limits.h"

inline constexpr int32_t kMaxOffsetChangeMinutes = 180;

// The zone's offset at a UTC minute, in minutes; 0 where the system cannot say.
int32_t OffsetAtMinute(int64_t utcMinute);

// Local minutes from `from` up to `to`, not included.
struct LocalSpan {
    int64_t from = 0;
    int64_t to = 0;
    bool Empty() const { return to <= from; }
};

// Whether the local time of `utcMinute` is one that the clocks showed once
// already, before they went back by up to three hours: the second pass of a
// repeated hour, which lines of fixed hours pass over.
bool IsSecondPass(int64_t utcMinute);

// The local minutes that the clocks skipped as they went forward, by up to
// three hours, from the minute before `utcMinute` to it; empty when they did not.
LocalSpan SkippedBefore(int64_t utcMinute);

// Which lines a minute of a window is due for: every line, only lines of
// fixed hours (a skipped minute), or only the others (a minute of the second
// pass of a repeated hour).
enum class DueFor : uint8_t { AnyLine, FixedHours, OtherHours };

// The minutes of one local hour that a window holds, all due for the same
// lines. The UTC minute of bit b is `utcBase + b`, or `utcBase` itself for
// the skipped minutes, which stand for the minute the clocks jumped at.
struct WindowHour {
    int64_t localStart;  // the local minute of the hour's minute 0
    int64_t utcBase;
    uint64_t minutes;  // bit b: minute b of the hour
    uint8_t hour;
    DueFor dueFor;
    bool skipped;
};
// One local date of a window: its hours, in the order the clock met them.
struct WindowDay {
    uint8_t dayOfMonth;
    uint8_t dayOfWeek;
    uint32_t firstHour;
    uint32_t hourCount;
};
struct DueWindow {
    std::vector<WindowDay> days;
    std::vector<WindowHour> hours;
    bool Empty() const { return hours.empty(); }
};

// Adds the skipped local minutes `span`, which stand for the UTC minute
// `jumpedAt`, as due for lines of fixed hours.
void AddSkippedMinutes(const LocalSpan& span, int64_t jumpedAt, DueWindow* window);

// Adds the UTC minutes from `from` up to `to`, not included, as the clock
// showed them: each at its local time, a minute of a second pass due only
// for the lines that follow the clock, and the local minutes that the clocks
// skipped going forward into one of them (the first among them) due for lines
// of fixed hours at it, as the rule runs them.
void AddUtcMinutes(int64_t from, int64_t to, DueWindow* window);

// A line's four time fields as the values each matches, one bit each
// (minute 0-59, hour 0-23, day of month 1-31, day of week 0-6), and whether
// its hours are fixed.
struct EntryValues {
    uint64_t minute = 0;
    uint32_t hour = 0;
    uint32_t dayOfMonth = 0;
    uint32_t dayOfWeek = 0;
    bool fixedHours = false;
};
// False when a field is not a valid field expression.
bool ExpandEntry(const FieldText (&fields)[kTimeFieldCount], EntryValues* values);

// A table line of `length` bytes at `start`, not terminated, parsed and its
// fields expanded; false for an empty or overlong line, or one that is no
// valid entry.
bool ReadEntryValues(const char* start, size_t length, EntryValues* values, char (&command)[kCommandSize]);

// How often a line is due in a window, by the rule, and its first and last
// due minutes (local and UTC); count 0 when never.
struct DueCount {
    uint32_t count = 0;
    int64_t firstLocal = 0;
    int64_t firstUtc = 0;
    int64_t lastLocal = 0;
    int64_t lastUtc = 0;
};
DueCount CountDue(const EntryValues& values, const DueWindow& window);
