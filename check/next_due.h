// When an entry is due next: each time field expanded to its set of values,
// searched through a calendar of the coming days, day by day and quarter hour
// by quarter hour, never minute by minute across a year.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

// The values of a time field that lie within its natural range, one bit each.
struct FieldValues {
    uint64_t bits = 0;
    bool outside = false;    // a range reaches beyond the natural range
    int32_t firstOutside = 0;  // ... with this value
};

// False when `text` is not a valid field expression.
bool ExpandField(const char* text, int low, int high, FieldValues* values);

// The local quarter hours of the coming days: the times at which the minute
// numbers of a quarter begin, with the local hour, day of month and day of
// week they fall on. Real zones move their clocks by whole quarter hours, so
// every due minute lies in one of these quarters, and a repeated hour comes
// twice, a skipped one not at all.
struct DueQuarter {
    time_t start;
    uint8_t hour;
    uint8_t minute;  // 0, 15, 30 or 45
};
struct DueDay {
    uint8_t dayOfMonth;
    uint8_t dayOfWeek;
    uint32_t firstQuarter;
    uint32_t quarterCount;
};
struct DueCalendar {
    std::vector<DueDay> days;
    std::vector<DueQuarter> quarters;
};

void MakeDueCalendar(time_t from, int dayCount, DueCalendar* calendar);

// Up to `count` times after `after` at which an entry with these four value
// sets (minute, hour, day of month, day of week) is due; returns how many.
int NextDueTimes(const DueCalendar& calendar, const FieldValues (&fields)[4], time_t after, time_t* times,
                 int count);
