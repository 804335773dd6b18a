#include "check/table_check.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "check/check_messages.h"
#include "check/next_due.h"
#include "platform/platform.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/program_files.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

namespace {

constexpr int kDueTimesShown = 3;
constexpr int kDaysAhead = 366;

struct TimeField {
    const char* name;
    int low;
    int high;
};
constexpr TimeField kTimeFields[kTimeFieldCount] = {
    {"minute", 0, 59}, {"hour", 0, 23}, {"day of month", 1, 31}, {"day of week", 0, 6}};

struct Counts {
    int entries = 0;
    int comments = 0;  // and blank lines
    int notEntries = 0;
    int warnings = 0;
    int invalidFields = 0;
};

struct Check {
    time_t now;
    DueCalendar calendar;
    std::map<std::string, bool> programFound;  // the platform's search, once per command
    Counts counts;
};

// A local time with its offset from UTC, which also tells the two halves of
// a repeated hour apart. (Zone abbreviations are not the same on every C
// runtime.)
std::string TimeText(time_t time)
{
    std::tm local = *std::localtime(&time);
    std::tm utc = *std::gmtime(&time);
    int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    int offset = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char text[64];
    size_t length = std::strftime(text, sizeof text, kCheckTimeFormat, &local);
    int magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text + length, sizeof text - length, kCheckZoneFormat, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

// The text from `from` on, without the blanks around it.
std::string Trimmed(const char* from)
{
    std::string text = from;
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Prints a warning and counts it.
template <typename... Arguments>
void Warn(Check* check, const char* format, Arguments... arguments)
{
    std::printf(format, arguments...);
    ++check->counts.warnings;
}

bool ProgramFound(Check* check, const char* command)
{
    auto known = check->programFound.find(command);
    if (known != check->programFound.end()) {
        return known->second;
    }
    bool found = PlatformFindProgram(command);
    check->programFound.emplace(command, found);
    return found;
}

// Text that the scheduler passes over after the command: the rest of an
// unquoted word's line, what follows a closing quote, or a quote left open.
void WarnAboutTheCommandsEnd(Check* check, const char* line, const EntryDetails& details)
{
    const char* end = line + details.commandEnd;
    if (!details.quoted) {
        std::string rest = Trimmed(end);
        if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
            Warn(check, kCheckIgnoredAfterWord, rest.c_str());
        }
    } else if (details.closed) {
        std::string rest = Trimmed(end + 1);
        if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
            Warn(check, kCheckIgnoredAfterQuote, rest.c_str());
        }
    } else if (*end == '#' || *end == ';') {
        Warn(check, kCheckCommentInQuotes, *end, Trimmed(end).c_str());
    } else if (*end == '\0') {
        Warn(check, kCheckQuoteNotClosed);
    }
}

void CheckEntry(Check* check, const char* line, const FieldText (&fields)[kTimeFieldCount], const char* command,
                const EntryDetails& details)
{
    std::printf("%s", kCheckEntry);
    std::printf(kCheckFields, fields[0], fields[1], fields[2], fields[3]);
    std::printf(kCheckStarts, command);
    WarnAboutTheCommandsEnd(check, line, details);

    FieldValues values[kTimeFieldCount];
    bool valid = true;
    bool outside = false;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        const TimeField& field = kTimeFields[i];
        if (!ExpandField(fields[i], field.low, field.high, &values[i])) {
            std::printf(kCheckInvalidField, field.name, fields[i], fields[i]);
            ++check->counts.invalidFields;
            valid = false;
        } else if (values[i].outside) {
            Warn(check, kCheckOutsideRange, field.name, values[i].firstOutside, field.low, field.high);
            outside = true;
        }
    }
    if (!ProgramFound(check, command)) {
        Warn(check, kCheckProgramNotFound);
    }

    time_t due[kDueTimesShown];
    int found = valid ? NextDueTimes(check->calendar, values, check->now, due, kDueTimesShown) : 0;
    if (found > 0) {
        std::string times;
        for (int i = 0; i < found; ++i) {
            times += (i > 0 ? kCheckNextDueSeparator : "") + TimeText(due[i]);
        }
        std::printf(kCheckNextDue, times.c_str());
    } else if (valid && !outside) {
        Warn(check, kCheckNeverDueWarning);  // nothing else says why
    } else {
        std::printf("%s", kCheckNeverDue);
    }
}

const char* WhyNotAnEntry(EntryProblem problem)
{
    switch (problem) {
    case EntryProblem::CommentBeforeCommand: return kCheckWhyCommentBeforeCommand;
    case EntryProblem::TooFewFields: return kCheckWhyTooFewFields;
    case EntryProblem::FourthFieldNotClosed: return kCheckWhyFourthFieldNotClosed;
    case EntryProblem::FieldTooLong: return kCheckWhyFieldTooLong;
    case EntryProblem::EmptyCommand: return kCheckWhyEmptyCommand;
    default: return "";
    }
}

void CheckLine(Check* check, int number, const char* start, size_t length)
{
    std::printf(kCheckLine, number);
    if (length > kMaxLineLength) {
        std::printf(kCheckNotEntry, kCheckWhyLineTooLong);
        ++check->counts.notEntries;
        return;
    }
    char line[kLineSize];
    std::memcpy(line, start, length);
    line[length] = '\0';
    if (std::strspn(line, " \t") == std::strlen(line)) {
        std::printf("%s", kCheckBlank);
        ++check->counts.comments;
        return;
    }
    FieldText fields[kTimeFieldCount];
    char command[kCommandSize];
    EntryDetails details;
    if (ParseEntry(line, fields, command, &details)) {
        ++check->counts.entries;
        CheckEntry(check, line, fields, command, details);
    } else if (details.problem == EntryProblem::Comment) {
        std::printf("%s", kCheckComment);
        ++check->counts.comments;
    } else {
        std::printf(kCheckNotEntry, WhyNotAnEntry(details.problem));
        ++check->counts.notEntries;
    }
}

// The lines as an editor numbers them: the scheduler's lines (every CR and
// every LF ends one) less the empty one between the CR and the LF of a line end.
void CheckLines(Check* check, const char* content, size_t length)
{
    const char* end = content + length;
    int number = 0;
    ForEachTableLine(content, length, [&](const char* start, size_t lineLength) {
        bool betweenReturnAndFeed = lineLength == 0 && start > content && start[-1] == '\r' && start < end &&
                                    *start == '\n';
        if (!betweenReturnAndFeed) {
            CheckLine(check, ++number, start, lineLength);
        }
    });
}

void CheckStartupList(Check* check, const char* settingsPath)
{
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenStartupList(settingsPath, &settings, &size)) {
        Warn(check, kCheckSettingsTooLarge, settingsPath, size, kMaxSettingsSize);
        return;
    }
    bool any = false;
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        if (!ReadStartupValue(settings, number, key, value)) {
            continue;
        }
        if (!any) {
            std::printf(kCheckStartupHeader, settingsPath);
            any = true;
        }
        if (std::strlen(value) > kMaxCommandLength) {
            Warn(check, kCheckStartupTooLong, key);
            continue;
        }
        std::printf(kCheckStartupStarts, key, value);
        if (!ProgramFound(check, value)) {
            Warn(check, kCheckProgramNotFound);
        }
    }
    if (!any) {
        std::printf(kCheckStartupNone, settingsPath);
    }
    PlatformCloseSettings(settings);
}

}  // namespace

int RunTableCheck(const ProgramFiles* files, const char* tablePath)
{
    if (files == nullptr) {
        std::printf(kCheckDirectoryTooLong, static_cast<int>(kPathSize - 1));
        return 1;
    }
    const char* table = tablePath != nullptr ? tablePath : files->table;

    Check check;
    ClockReading now;
    PlatformReadClock(&now);
    check.now = std::mktime(&now.local);

    FileHandle file = PlatformOpenTable(table);
    char* content = nullptr;
    size_t length = 0;
    uint64_t size = 0;
    TableContent read = file != kNoFile ? ReadTableContent(file, &content, &length, &size) : TableContent::Unreadable;
    if (file != kNoFile) {
        PlatformCloseFile(file);
    }
    if (read == TableContent::TooLarge) {
        std::printf(kCheckTableTooLarge, table, size, kMaxTableSize);
        return 1;
    }
    if (read != TableContent::Read) {
        std::printf(kCheckCannotRead, table);
        return 1;
    }
    std::printf(kCheckHeader, table, TimeText(check.now).c_str());
    MakeDueCalendar(check.now, kDaysAhead + 1, &check.calendar);
    CheckLines(&check, content, length);
    delete[] content;

    CheckStartupList(&check, files->settings);
    const Counts& c = check.counts;
    std::printf(kCheckSummary, c.entries, c.comments, c.notEntries, c.warnings, c.invalidFields);
    std::fflush(stdout);
    return c.notEntries + c.warnings + c.invalidFields > 0 ? 1 : 0;
}
