// When an entry is due next: each time field expanded to its set of values,
// searched through a calendar of the coming days, day by day and quarter hour
// by quarter hour (minute by minute only in a zone whose offset is no whole
// quarter hour), by the daylight-saving rule: a line of fixed hours is due
// once for each local time it names and, for the local times the clocks
// skip, once at the jump; any other line follows the clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"

// A range of a field that reaches beyond the field's natural range, and the
// values within it that it matches (none when `matches` is false).
struct RangeReach {
    FieldRange range;
    bool matches;
    int matchedLow;
    int matchedHigh;
};

// The values of a time field that lie within its natural range, one bit each,
// and the ranges that reach beyond it.
struct FieldValues {
    uint64_t bits = 0;
    std::vector<RangeReach> outside;
};

// False when `text` is not a valid field expression.
bool ExpandField(const char* text, int low, int high, FieldValues* values);

// Every value of a field from `low` to `high`.
FieldValues AnyValue(int low, int high);

// The local slots of the coming days: the times at which the minute numbers
// of a slot begin, with the local hour, day of month and day of week they
// fall on. A slot is a quarter hour where the zone's offset is a whole
// quarter hour throughout, as for every real zone today; otherwise a minute.
// Either way a repeated hour comes twice, the second time as slots of the
// second pass, and a skipped one as slots that all start at the jump, for
// changes of the offset of up to three hours.
inline constexpr int kQuarterHourMinutes = 15;
inline constexpr int kMaxZoneChangeMinutes = 180;
enum class DuePass : uint8_t { Once, SecondPass, Skipped };
struct DueSlot {
    time_t start;
    uint8_t hour;
    uint8_t minute;  // the first minute of the slot
    DuePass pass;
};
struct DueDay {
    uint8_t dayOfMonth;
    uint8_t dayOfWeek;
    uint32_t firstSlot;
    uint32_t slotCount;
};
struct DueCalendar {
    int slotMinutes = kQuarterHourMinutes;
    std::vector<DueDay> days;
    std::vector<DueSlot> slots;
};

void MakeDueCalendar(time_t from, int dayCount, DueCalendar* calendar);

// Up to `count` times after `after` at which an entry with these four value
// sets (minute, hour, day of month, day of week) is due; returns how many.
// With `fixedHours` the entry passes over the second pass of a repeated
// hour and runs once at a jump over skipped minutes it is due in; without,
// it follows the clock, as the fields alone are tested at every tick.
int NextDueTimes(const DueCalendar& calendar, const FieldValues (&fields)[kTimeFieldCount], bool fixedHours,
                 time_t after, time_t* times, int count);

// The first change of the zone's offset in the calendar, by up to three
// hours: the instant it comes at, and the local minutes (counted as
// civil_time.h counts them) that come twice or are skipped.
struct ZoneChange {
    bool found = false;
    bool forward = false;  // skipped minutes; otherwise repeated ones
    time_t at = 0;
    int64_t localFrom = 0;
    int64_t localTo = 0;  // not included
};
ZoneChange FirstZoneChange(const DueCalendar& calendar);

// How often an entry is due in the local minutes [from, to), and the first.
struct DueInChange {
    int count = 0;
    int64_t firstLocal = 0;
};
DueInChange CountDueInChange(const FieldValues (&fields)[kTimeFieldCount], int64_t from, int64_t to);
