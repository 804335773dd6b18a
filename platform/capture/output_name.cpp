// The names of the files of job output, made and read back in one place:
// the scheduler names a run's file with them, and the capture knows the
// folder's own files by them.
#include <cstdio>
#include <cstring>

#include "platform/output.h"

namespace {

// The minute the run started at, and the separator before its entry.
constexpr char kMinuteFormat[] = "%04u%02u%02u-%02u%02u-";
constexpr size_t kMinuteLength = 14;
// The entry: "line12", "Run3", "fleet4".
constexpr char kTableLinePrefix[] = "line";
constexpr char kStartupListPrefix[] = "Run";
constexpr char kFleetLinePrefix[] = "fleet";

const char* PrefixOf(EntryKind kind)
{
    switch (kind) {
    case EntryKind::TableLine:
        return kTableLinePrefix;
    case EntryKind::StartupList:
        return kStartupListPrefix;
    case EntryKind::FleetLine:
        break;
    }
    return kFleetLinePrefix;
}
// A copy past the first: "-2".
constexpr char kCopyFormat[] = "-%u";
constexpr char kExtension[] = ".txt";

bool IsLeapYear(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t DaysInMonth(uint32_t year, uint32_t month)
{
    static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool PartsInRange(const OutputFileName& name)
{
    return name.year <= 9999 && name.month >= 1 && name.month <= 12 && name.day >= 1 &&
           name.day <= DaysInMonth(name.year, name.month) && name.hour <= 23 && name.minute <= 59 &&
           (name.entry.kind == EntryKind::StartupList || name.entry.number >= 1) && name.copy >= kOutputFirstCopy &&
           name.copy <= kOutputLastCopy;
}

// fixed = exactly `count` digits
bool ReadFixedDigits(const char*& at, int count, uint32_t* value)
{
    uint32_t read = 0;
    for (int i = 0; i < count; ++i) {
        if (at[i] < '0' || at[i] > '9') {
            return false;
        }
        read = read * 10 + static_cast<uint32_t>(at[i] - '0');
    }
    at += count;
    *value = read;
    return true;
}

// number = "0" | a digit 1-9 followed by digits, within 32 bits
bool ReadNumber(const char*& at, uint32_t* value)
{
    if (*at < '0' || *at > '9' || (at[0] == '0' && at[1] >= '0' && at[1] <= '9')) {
        return false;
    }
    uint64_t read = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        read = read * 10 + static_cast<uint64_t>(*at - '0');
        if (read > UINT32_MAX) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(read);
    return true;
}

bool ReadText(const char*& at, const char* text)
{
    size_t length = std::strlen(text);
    if (std::strncmp(at, text, length) != 0) {
        return false;
    }
    at += length;
    return true;
}

// minute = YYYYMMDD "-" HHMM "-"
bool ReadMinute(const char*& at, OutputFileName* name)
{
    return ReadFixedDigits(at, 4, &name->year) && ReadFixedDigits(at, 2, &name->month) &&
           ReadFixedDigits(at, 2, &name->day) && ReadText(at, "-") && ReadFixedDigits(at, 2, &name->hour) &&
           ReadFixedDigits(at, 2, &name->minute) && ReadText(at, "-");
}

// entry = "line" number | "Run" number | "fleet" number
bool ReadEntry(const char*& at, EntryRef* entry)
{
    if (ReadText(at, kTableLinePrefix)) {
        entry->kind = EntryKind::TableLine;
    } else if (ReadText(at, kStartupListPrefix)) {
        entry->kind = EntryKind::StartupList;
    } else if (ReadText(at, kFleetLinePrefix)) {
        entry->kind = EntryKind::FleetLine;
    } else {
        return false;
    }
    return ReadNumber(at, &entry->number);
}

// copy = nothing (the first) | "-" number, from 2 to the last copy
bool ReadCopy(const char*& at, uint32_t* copy)
{
    *copy = kOutputFirstCopy;
    if (at[0] != '-') {
        return true;
    }
    ++at;
    return ReadNumber(at, copy) && *copy > kOutputFirstCopy;
}

}  // namespace

bool MakeOutputFileName(const OutputFileName& name, char* text, size_t size)
{
    if (!PartsInRange(name)) {
        return false;
    }
    char copy[16] = "";
    if (name.copy != kOutputFirstCopy) {
        std::snprintf(copy, sizeof copy, kCopyFormat, name.copy);
    }
    char made[kMinuteLength + 32];
    std::snprintf(made, sizeof made, kMinuteFormat, name.year, name.month, name.day, name.hour, name.minute);
    std::snprintf(made + kMinuteLength, sizeof made - kMinuteLength, "%s%u%s%s", PrefixOf(name.entry.kind),
                  name.entry.number, copy, kExtension);
    if (std::strlen(made) >= size) {
        return false;
    }
    std::memcpy(text, made, std::strlen(made) + 1);
    return true;
}

// name = minute entry copy ".txt"
bool ParseOutputFileName(const char* text, OutputFileName* name)
{
    OutputFileName read{};
    const char* at = text;
    if (!ReadMinute(at, &read) || !ReadEntry(at, &read.entry) || !ReadCopy(at, &read.copy) ||
        !ReadText(at, kExtension) || *at != '\0' || !PartsInRange(read)) {
        return false;
    }
    *name = read;
    return true;
}
