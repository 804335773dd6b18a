#include "check/next_due.h"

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
        RangeReach reach{range, false, 0, 0};
        for (int value = low; value <= high; ++value) {
            if (RangeHolds(range, value)) {
                reach.matchedLow = reach.matches ? reach.matchedLow : value;
                reach.matchedHigh = value;
                reach.matches = true;
                if (value % step == 0) {
                    result.bits |= uint64_t{1} << value;
                }
            }
        }
        bool any = range.low == kAnyValueLow && range.high == kAnyValueHigh;
        bool beyond = range.low < low || range.low > high || range.high < low || range.high > high;
        if (!any && beyond) {
            result.outside.push_back(reach);
        }
    }
    *values = std::move(result);
    return true;
}

FieldValues AnyValue(int low, int high)
{
    FieldValues values;
    for (int value = low; value <= high; ++value) {
        values.bits |= uint64_t{1} << value;
    }
    return values;
}

namespace {

// Slots of `minutes` that begin at local minute numbers divisible by it,
// from the one that holds `from`. False when a slot would not begin so,
// because the zone's offset is no multiple of the slot there.
bool MakeAlignedSlots(time_t from, time_t end, int minutes, DueCalendar* calendar)
{
    calendar->slotMinutes = minutes;
    calendar->days.clear();
    calendar->slots.clear();
    calendar->slots.reserve(static_cast<size_t>((end - from) / (minutes * 60) + 2));
    std::tm local = *std::localtime(&from);
    time_t start = from - local.tm_sec - (local.tm_min % minutes) * 60;
    for (; start < end; start += minutes * 60) {
        local = *std::localtime(&start);
        if (local.tm_sec != 0 || local.tm_min % minutes != 0) {
            if (minutes > 1) {
                return false;
            }
            start -= local.tm_sec;  // the offset changed by odd seconds: the local minute's own start
            local = *std::localtime(&start);
        }
        if (calendar->days.empty() || calendar->days.back().dayOfMonth != local.tm_mday) {
            calendar->days.push_back({static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday),
                                      static_cast<uint32_t>(calendar->slots.size()), 0});
        }
        calendar->slots.push_back({start, static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min)});
        ++calendar->days.back().slotCount;
    }
    return true;
}

}  // namespace

void MakeDueCalendar(time_t from, int dayCount, DueCalendar* calendar)
{
    time_t end = from + static_cast<time_t>(dayCount) * 24 * 60 * 60;
    if (!MakeAlignedSlots(from, end, kQuarterHourMinutes, calendar)) {
        MakeAlignedSlots(from, end, 1, calendar);
    }
}

int NextDueTimes(const DueCalendar& calendar, const FieldValues (&fields)[kTimeFieldCount], time_t after, time_t* times,
                 int count)
{
    auto has = [](const FieldValues& values, int value) { return ((values.bits >> value) & 1) != 0; };
    for (const FieldValues& values : fields) {
        if (values.bits == 0) {
            return 0;  // a field that no value matches
        }
    }
    const uint64_t slotMask = (uint64_t{1} << calendar.slotMinutes) - 1;
    int found = 0;
    for (const DueDay& day : calendar.days) {
        if (!has(fields[2], day.dayOfMonth) || !has(fields[3], day.dayOfWeek)) {
            continue;
        }
        for (uint32_t s = day.firstSlot; s < day.firstSlot + day.slotCount; ++s) {
            const DueSlot& slot = calendar.slots[s];
            if (!has(fields[1], slot.hour) || ((fields[0].bits >> slot.minute) & slotMask) == 0) {
                continue;
            }
            for (int minute = slot.minute; minute < slot.minute + calendar.slotMinutes; ++minute) {
                time_t due = slot.start + (minute - slot.minute) * 60;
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
