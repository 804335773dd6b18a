#include "check/next_due.h"

#include "scheduler/civil_time.h"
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

// The local minute of a broken-down local time, counted as civil_time.h counts them.
int64_t LocalMinute(const std::tm& local)
{
    int64_t days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                 static_cast<unsigned>(local.tm_mday));
    return days * 24 * 60 + local.tm_hour * 60 + local.tm_min;
}

void AddSlot(DueCalendar* calendar, time_t start, const std::tm& local, DuePass pass)
{
    if (calendar->days.empty() || calendar->days.back().dayOfMonth != local.tm_mday) {
        calendar->days.push_back({static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday),
                                  static_cast<uint32_t>(calendar->slots.size()), 0});
    }
    calendar->slots.push_back({start, static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min), pass});
    ++calendar->days.back().slotCount;
}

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
    int64_t previous = 0;  // the local minute of the slot before
    int64_t latest = 0;    // the latest local minute of any slot before
    for (; start < end; start += minutes * 60) {
        local = *std::localtime(&start);
        if (local.tm_sec != 0 || local.tm_min % minutes != 0) {
            if (minutes > 1) {
                return false;
            }
            start -= local.tm_sec;  // the offset changed by odd seconds: the local minute's own start
            local = *std::localtime(&start);
        }
        int64_t minute = LocalMinute(local);
        DuePass pass = DuePass::Once;
        if (!calendar->slots.empty()) {
            // The clocks went forward: the local slots between them start at the jump.
            int64_t gap = minute - previous - minutes;
            for (int64_t skipped = previous + minutes; gap > 0 && gap <= kMaxZoneChangeMinutes && skipped < minute;
                 skipped += minutes) {
                AddSlot(calendar, start, BreakDownMinute(skipped), DuePass::Skipped);
            }
            if (minute <= latest && latest - minute < kMaxZoneChangeMinutes) {
                pass = DuePass::SecondPass;  // the clocks went back: this local time came once already
            }
        }
        AddSlot(calendar, start, local, pass);
        previous = minute;
        latest = minute > latest ? minute : latest;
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

int NextDueTimes(const DueCalendar& calendar, const FieldValues (&fields)[kTimeFieldCount], bool fixedHours,
                 time_t after, time_t* times, int count)
{
    auto has = [](const FieldValues& values, int value) { return ((values.bits >> value) & 1) != 0; };
    for (const FieldValues& values : fields) {
        if (values.bits == 0) {
            return 0;  // a field that no value matches
        }
    }
    const uint64_t slotMask = (uint64_t{1} << calendar.slotMinutes) - 1;
    const DuePass passedOver = fixedHours ? DuePass::SecondPass : DuePass::Skipped;
    int found = 0;
    for (const DueDay& day : calendar.days) {
        if (!has(fields[2], day.dayOfMonth) || !has(fields[3], day.dayOfWeek)) {
            continue;
        }
        for (uint32_t s = day.firstSlot; s < day.firstSlot + day.slotCount; ++s) {
            const DueSlot& slot = calendar.slots[s];
            if (slot.pass == passedOver || !has(fields[1], slot.hour) ||
                ((fields[0].bits >> slot.minute) & slotMask) == 0) {
                continue;
            }
            for (int minute = slot.minute; minute < slot.minute + calendar.slotMinutes; ++minute) {
                // Every skipped minute stands for the jump, where the entry
                // runs once however many of them it names.
                time_t due = slot.start + (slot.pass == DuePass::Skipped ? 0 : (minute - slot.minute) * 60);
                bool again = found > 0 && times[found - 1] == due;
                if (has(fields[0], minute) && due > after && !again) {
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

ZoneChange FirstZoneChange(const DueCalendar& calendar)
{
    ZoneChange change;
    for (size_t s = 0; s < calendar.slots.size(); ++s) {
        const DueSlot& slot = calendar.slots[s];
        if (slot.pass == DuePass::Once) {
            continue;
        }
        std::tm local = *std::localtime(&slot.start);
        change.found = true;
        change.forward = slot.pass == DuePass::Skipped;
        change.at = slot.start;
        // The skipped slots come before the slot of the jump; the second
        // pass's slots are those of the repeated local times themselves.
        size_t end = s;
        while (end < calendar.slots.size() && calendar.slots[end].pass == slot.pass) {
            ++end;
        }
        int64_t jump = LocalMinute(local);
        if (change.forward) {
            change.localTo = jump;
            change.localFrom = jump - static_cast<int64_t>(end - s) * calendar.slotMinutes;
        } else {
            change.localFrom = jump;
            change.localTo = jump + static_cast<int64_t>(end - s) * calendar.slotMinutes;
        }
        return change;
    }
    return change;
}

DueInChange CountDueInChange(const FieldValues (&fields)[kTimeFieldCount], int64_t from, int64_t to)
{
    auto has = [](const FieldValues& values, int value) { return ((values.bits >> value) & 1) != 0; };
    DueInChange due;
    for (int64_t minute = from; minute < to; ++minute) {
        std::tm local = BreakDownMinute(minute);
        if (has(fields[0], local.tm_min) && has(fields[1], local.tm_hour) && has(fields[2], local.tm_mday) &&
            has(fields[3], local.tm_wday)) {
            due.firstLocal = due.count == 0 ? minute : due.firstLocal;
            ++due.count;
        }
    }
    return due;
}
