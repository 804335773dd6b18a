#include "scheduler/due_minutes.h"

#include <bit>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/civil_time.h"
#include "scheduler/field_expression.h"

int32_t OffsetAtMinute(int64_t utcMinute)
{
    int32_t offset = 0;
    return PlatformZoneOffsetAt(utcMinute * 60, &offset) ? offset : 0;
}

namespace {

// The end of the second pass that `utcMinute` lies in: the first UTC minute
// after it whose local time is new again; `utcMinute` itself when it lies
// in none. A second pass follows a change of the offset downwards by up to
// three hours, and lasts as long as the change: so the offset three hours
// before tells whether there was one, and a search between finds it. (Two
// changes within three hours are taken for one, as no zone has them.)
int64_t SecondPassEnd(int64_t utcMinute)
{
    int32_t offset = OffsetAtMinute(utcMinute);
    int64_t before = utcMinute - kMaxOffsetChangeMinutes;
    if (OffsetAtMinute(before) <= offset) {
        return utcMinute;
    }
    // The offset is higher at `before` than at `utcMinute`: the change lies
    // after `before`, at or before `utcMinute`.
    int64_t low = before;
    int64_t high = utcMinute;
    while (high - low > 1) {
        int64_t middle = low + (high - low) / 2;
        (OffsetAtMinute(middle) > offset ? low : high) = middle;
    }
    int64_t change = OffsetAtMinute(low) - offset;
    int64_t end = high + change;
    return change <= kMaxOffsetChangeMinutes && utcMinute < end ? end : utcMinute;
}

// Adds the local minutes [from, to), hour by hour, due for `dueFor`; the
// UTC minute of local minute m is m - `offset`, or `jumpedAt` for skipped
// minutes.
void AddLocalMinutes(int64_t from, int64_t to, int32_t offset, DueFor dueFor, bool skipped, int64_t jumpedAt,
                     DueWindow* window)
{
    for (int64_t minute = from; minute < to;) {
        int64_t hourStart = FloorDivide(minute, 60) * 60;
        int64_t end = hourStart + 60 < to ? hourStart + 60 : to;
        uint64_t bits = 0;
        for (int64_t m = minute; m < end; ++m) {
            bits |= uint64_t{1} << (m - hourStart);
        }
        std::tm time = BreakDownMinute(hourStart);
        int64_t dayStart = FloorDivide(hourStart, 24 * 60) * 24 * 60;
        if (window->days.empty() ||
            FloorDivide(window->hours[window->days.back().firstHour].localStart, 24 * 60) * 24 * 60 != dayStart) {
            window->days.push_back({static_cast<uint8_t>(time.tm_mday), static_cast<uint8_t>(time.tm_wday),
                                    static_cast<uint32_t>(window->hours.size()), 0});
        }
        window->hours.push_back({hourStart, skipped ? jumpedAt : hourStart - offset, bits,
                                 static_cast<uint8_t>(time.tm_hour), dueFor, skipped});
        ++window->days.back().hourCount;
        minute = end;
    }
}

// The values of a field within [low, high] that it matches, one bit each.
bool FieldValueBits(const char* text, int low, int high, uint64_t* bits)
{
    FieldRange ranges[kMaxFieldRanges];
    int count = 0;
    int32_t step = 1;
    if (!ParseField(text, ranges, &count, &step)) {
        return false;
    }
    *bits = 0;
    for (int value = low; value <= high; ++value) {
        if (value % step != 0) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (RangeHolds(ranges[i], value)) {
                *bits |= uint64_t{1} << value;
                break;
            }
        }
    }
    return true;
}

}  // namespace

bool IsSecondPass(int64_t utcMinute)
{
    return SecondPassEnd(utcMinute) != utcMinute;
}

LocalSpan SkippedBefore(int64_t utcMinute)
{
    int32_t before = OffsetAtMinute(utcMinute - 1);
    int32_t after = OffsetAtMinute(utcMinute);
    if (after <= before || after - before > kMaxOffsetChangeMinutes) {
        return {};
    }
    return {utcMinute + before, utcMinute + after};
}

void AddSkippedMinutes(const LocalSpan& span, int64_t jumpedAt, DueWindow* window)
{
    AddLocalMinutes(span.from, span.to, 0, DueFor::FixedHours, true, jumpedAt, window);
}

void AddUtcMinutes(int64_t from, int64_t to, DueWindow* window)
{
    // Runs of minutes of one offset and one pass, each added whole; the
    // offset is read once a minute, and the zone's changes only where it changes.
    for (int64_t start = from; start < to;) {
        int32_t offset = OffsetAtMinute(start);
        const int64_t passEnd = SecondPassEnd(start);
        LocalSpan skipped = SkippedBefore(start);
        if (!skipped.Empty()) {
            AddSkippedMinutes(skipped, start, window);
        }
        const bool secondPass = start < passEnd;
        int64_t end = start + 1;
        while (end < to && OffsetAtMinute(end) == offset && (end < passEnd) == secondPass) {
            ++end;
        }
        AddLocalMinutes(start + offset, end + offset, offset, secondPass ? DueFor::OtherHours : DueFor::AnyLine, false,
                        0, window);
        start = end;
    }
}

bool ExpandEntry(const FieldText (&fields)[kTimeFieldCount], EntryValues* values)
{
    uint64_t bits[kTimeFieldCount];
    static constexpr int kLow[kTimeFieldCount] = {0, 0, 1, 0};
    static constexpr int kHigh[kTimeFieldCount] = {59, 23, 31, 6};
    for (int i = 0; i < kTimeFieldCount; ++i) {
        if (!FieldValueBits(fields[i], kLow[i], kHigh[i], &bits[i])) {
            return false;
        }
    }
    values->minute = bits[0];
    values->hour = static_cast<uint32_t>(bits[1]);
    values->dayOfMonth = static_cast<uint32_t>(bits[2]);
    values->dayOfWeek = static_cast<uint32_t>(bits[3]);
    values->fixedHours = FieldHasFixedValues(fields[1]);
    return true;
}

DueCount CountDue(const EntryValues& values, const DueWindow& window)
{
    DueCount due;
    const DueFor passedOver = values.fixedHours ? DueFor::OtherHours : DueFor::FixedHours;
    for (const WindowDay& day : window.days) {
        if (((values.dayOfMonth >> day.dayOfMonth) & 1) == 0 || ((values.dayOfWeek >> day.dayOfWeek) & 1) == 0) {
            continue;
        }
        for (uint32_t h = day.firstHour; h < day.firstHour + day.hourCount; ++h) {
            const WindowHour& hour = window.hours[h];
            uint64_t bits = values.minute & hour.minutes;
            if (bits == 0 || ((values.hour >> hour.hour) & 1) == 0 || hour.dueFor == passedOver) {
                continue;
            }
            int first = std::countr_zero(bits);
            int last = 63 - std::countl_zero(bits);
            if (due.count == 0) {
                due.firstLocal = hour.localStart + first;
                due.firstUtc = hour.skipped ? hour.utcBase : hour.utcBase + first;
            }
            due.lastLocal = hour.localStart + last;
            due.lastUtc = hour.skipped ? hour.utcBase : hour.utcBase + last;
            due.count += static_cast<uint32_t>(std::popcount(bits));
        }
    }
    return due;
}

bool ReadEntryValues(const char* start, size_t length, EntryValues* values, char (&command)[kCommandSize])
{
    if (length == 0 || length > kMaxLineLength) {
        return false;
    }
    char line[kLineSize];
    std::memcpy(line, start, length);
    line[length] = '\0';
    FieldText fields[kTimeFieldCount];
    return ParseEntry(line, fields, command) && ExpandEntry(fields, values);
}
