#include "check/next_due.h"

#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"

bool ExpandField(const char* text, int low, int high, FieldValues* values)
{
    FieldRange ranges[kMaxFieldRanges];
    int count = 0;
    int32_t step = 1;
    if (!ParseField(text, ranges, &count, &step)) {
        return false;
    }
    FieldValues result;
    for (int i = 0; i < count; ++i) {
        const FieldRange& range = ranges[i];
        bool any = range.low == kAnyValueLow && range.high == kAnyValueHigh;
        if (!any && !result.outside) {
            for (int32_t end : {range.low, range.high}) {
                if (end < low || end > high) {
                    result.outside = true;
                    result.firstOutside = end;
                    break;
                }
            }
        }
        for (int value = low; value <= high; ++value) {
            if (RangeHolds(range, value) && value % step == 0) {
                result.bits |= uint64_t{1} << value;
            }
        }
    }
    *values = result;
    return true;
}

void MakeDueCalendar(time_t from, int dayCount, DueCalendar* calendar)
{
    constexpr time_t kQuarter = 15 * 60;
    calendar->days.clear();
    calendar->quarters.clear();
    calendar->quarters.reserve(static_cast<size_t>(dayCount) * 100);
    time_t end = from + static_cast<time_t>(dayCount) * 24 * 60 * 60;
    for (time_t start = from - from % kQuarter; start < end; start += kQuarter) {
        std::tm local = *std::localtime(&start);
        if (calendar->days.empty() || calendar->days.back().dayOfMonth != local.tm_mday) {
            calendar->days.push_back({static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday),
                                      static_cast<uint32_t>(calendar->quarters.size()), 0});
        }
        calendar->quarters.push_back({start, static_cast<uint8_t>(local.tm_hour),
                                      static_cast<uint8_t>(local.tm_min - local.tm_min % 15)});
        ++calendar->days.back().quarterCount;
    }
}

int NextDueTimes(const DueCalendar& calendar, const FieldValues (&fields)[4], time_t after, time_t* times,
                 int count)
{
    auto has = [](const FieldValues& values, int value) { return ((values.bits >> value) & 1) != 0; };
    for (const FieldValues& values : fields) {
        if (values.bits == 0) {
            return 0;  // a field that no value matches
        }
    }
    int found = 0;
    for (const DueDay& day : calendar.days) {
        if (!has(fields[2], day.dayOfMonth) || !has(fields[3], day.dayOfWeek)) {
            continue;
        }
        for (uint32_t q = day.firstQuarter; q < day.firstQuarter + day.quarterCount; ++q) {
            const DueQuarter& quarter = calendar.quarters[q];
            if (!has(fields[1], quarter.hour) || ((fields[0].bits >> quarter.minute) & 0x7fff) == 0) {
                continue;
            }
            for (int minute = quarter.minute; minute < quarter.minute + 15; ++minute) {
                time_t due = quarter.start + (minute - quarter.minute) * 60;
                if (has(fields[0], minute) && due > after) {
                    times[found++] = due;
                    if (found == count) {
                        return found;
                    }
                }
            }
        }
    }
    return found;
}
