#include "check/table_check.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "check/check_messages.h"
#include "check/next_due.h"
#include "platform/platform.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/job_settings.h"
#include "scheduler/program_files.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/settings_file.h"
#include "scheduler/startup_list.h"
#include "scheduler/table_scan.h"

namespace {

constexpr int kDueTimesShown = 3;
constexpr int kDaysAhead = 366;
// Room for the key names of section Jobs; the warnings stop with the names that fit.
constexpr uint32_t kKeyNamesSize = 32 * 1024;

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

// What the report says of a command's program, kept for the commands seen
// first, so that a table of one command in many lines asks the system once.
struct ProgramReport {
    std::string text;
    int warnings;
};
constexpr size_t kProgramReportsKept = 4096;

struct Check {
    time_t now;
    DueCalendar calendar;
    std::map<std::string, ProgramReport> programs;
    bool showsHighBytes;
    bool lineHasControl = false;  // something printed of the line under way held a control byte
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

// `text` as it can be shown without misleading: control bytes (and, where
// the console cannot show them, bytes above 0x7F) as \xHH, and the quote too
// when `inQuotes` (the text is shown between quotes).
std::string Shown(Check* check, const std::string& text, bool inQuotes = false)
{
    std::string shown;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool control = byte < 0x20 || byte == 0x7F;
        if (control || (byte > 0x7F && !check->showsHighBytes) || (inQuotes && c == '"')) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
            check->lineHasControl = check->lineHasControl || control;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Formats into a string.
template <typename... Arguments>
std::string Format(const char* format, Arguments... arguments)
{
    int length = std::snprintf(nullptr, 0, format, arguments...);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, arguments...);
    return text;
}

// What starting `command` would run, by the platform's own resolution: the
// file, or why there is none.
ProgramReport DescribeProgram(Check* check, const char* command)
{
    static ProgramResolution resolution;
    PlatformResolveProgram(command, &resolution);
    const ProgramCandidates& candidates = resolution.candidates;
    switch (resolution.problem) {
    case ProgramProblem::NoExecutePermission:
        return {Format(kCheckNoExecutePermission, Shown(check, resolution.problemPath).c_str()), 1};
    case ProgramProblem::ScriptWithoutInterpreter:
        return {Format(kCheckScriptWithoutInterpreter, Shown(check, resolution.problemPath).c_str()), 1};
    case ProgramProblem::None:
        break;
    }
    if (candidates.count == 1) {
        return {Format(kCheckRuns, Shown(check, candidates.paths[0]).c_str()), 0};
    }
    if (candidates.count == 0) {
        return {kCheckProgramNotFound, 1};
    }
    CandidateList list;
    ListCandidates(candidates, list);
    return {Format(kCheckAmbiguousProgram, candidates.count, Shown(check, list).c_str()), 1};
}

void ReportProgram(Check* check, const char* command)
{
    auto known = check->programs.find(command);
    ProgramReport report = known != check->programs.end() ? known->second : DescribeProgram(check, command);
    if (known == check->programs.end() && check->programs.size() < kProgramReportsKept) {
        check->programs.emplace(command, report);
    }
    std::printf("%s", report.text.c_str());
    check->counts.warnings += report.warnings;
}

// A warning at the end of what is said of a line whose printed texts held
// control bytes.
void WarnAboutControlCharacters(Check* check)
{
    if (check->lineHasControl) {
        Warn(check, kCheckControlCharacters);
    }
    check->lineHasControl = false;
}

// Text that the scheduler passes over after the command: the rest of an
// unquoted word's line, what follows a closing quote, or a quote left open.
void WarnAboutTheCommandsEnd(Check* check, const char* line, const EntryDetails& details)
{
    const char* end = line + details.commandEnd;
    if (!details.quoted) {
        std::string rest = Trimmed(end);
        if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
            Warn(check, kCheckIgnoredAfterWord, Shown(check, rest).c_str());
        }
    } else if (details.closed) {
        std::string rest = Trimmed(end + 1);
        if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
            Warn(check, kCheckIgnoredAfterQuote, Shown(check, rest).c_str());
        }
    } else if (*end == '#' || *end == ';') {
        Warn(check, kCheckCommentInQuotes, *end, Shown(check, Trimmed(end)).c_str());
    } else if (*end == '\0') {
        Warn(check, kCheckQuoteNotClosed);
    }
}

// A range as the field's text gives it: one number, or low-high.
std::string RangeText(const FieldRange& range)
{
    return range.low == range.high ? Format("%d", range.low) : Format("%d-%d", range.low, range.high);
}

// Ranges that reach beyond their field: what they still match, or that they
// never match. True when one of them never matches.
bool WarnAboutRangesOutside(Check* check, const TimeField& field, const FieldValues& values)
{
    bool never = false;
    for (const RangeReach& reach : values.outside) {
        std::string range = RangeText(reach.range);
        if (!reach.matches) {
            Warn(check, kCheckOutsideRange, field.name, range.c_str(), field.low, field.high);
            never = true;
        } else {
            std::string matched = reach.matchedLow == reach.matchedHigh
                                      ? Format(kCheckMatchedValue, reach.matchedLow)
                                      : Format(kCheckMatchedValues, reach.matchedLow, reach.matchedHigh);
            Warn(check, kCheckPartlyOutside, field.name, range.c_str(), field.low, field.high, matched.c_str());
        }
    }
    return never;
}

// The scheduler tests the fields in order and stops at the first that does
// not match or cannot be read: an invalid field is reported only when every
// field before it can match at one tick, and a later one never.
void ReportInvalidFields(Check* check, const FieldText (&fields)[kTimeFieldCount], const bool (&valid)[kTimeFieldCount],
                         const FieldValues (&values)[kTimeFieldCount])
{
    int first = -1;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        if (valid[i]) {
            continue;
        }
        const char* name = kTimeFields[i].name;
        ++check->counts.invalidFields;
        if (first >= 0) {
            std::printf(kCheckInvalidFieldAfterInvalid, name, fields[i], kTimeFields[first].name);
            continue;
        }
        first = i;
        FieldValues before[kTimeFieldCount];
        for (int j = 0; j < kTimeFieldCount; ++j) {
            before[j] = j < i ? values[j] : AnyValue(kTimeFields[j].low, kTimeFields[j].high);
        }
        time_t tick;
        if (i == 0 || NextDueTimes(check->calendar, before, check->now, &tick, 1) > 0) {
            std::printf(kCheckInvalidField, name, fields[i], fields[i]);
        } else {
            std::printf(kCheckInvalidFieldUnreached, name, fields[i]);
        }
    }
}

void CheckEntry(Check* check, const char* line, const FieldText (&fields)[kTimeFieldCount], const char* command,
                const EntryDetails& details)
{
    std::printf("%s", kCheckEntry);
    std::printf(kCheckFields, fields[0], fields[1], fields[2], fields[3]);
    std::printf(kCheckStarts, Shown(check, command).c_str());
    WarnAboutTheCommandsEnd(check, line, details);
    ReportProgram(check, command);

    FieldValues values[kTimeFieldCount];
    bool valid[kTimeFieldCount];
    bool explained = false;  // a field that matches nothing, with a warning that says why
    for (int i = 0; i < kTimeFieldCount; ++i) {
        valid[i] = ExpandField(fields[i], kTimeFields[i].low, kTimeFields[i].high, &values[i]);
        if (valid[i]) {
            explained = (WarnAboutRangesOutside(check, kTimeFields[i], values[i]) && values[i].bits == 0) || explained;
        }
    }
    ReportInvalidFields(check, fields, valid, values);
    WarnAboutControlCharacters(check);

    bool allValid = valid[0] && valid[1] && valid[2] && valid[3];
    time_t due[kDueTimesShown];
    int found = allValid ? NextDueTimes(check->calendar, values, check->now, due, kDueTimesShown) : 0;
    if (found > 0) {
        std::string times;
        for (int i = 0; i < found; ++i) {
            times += (i > 0 ? kCheckNextDueSeparator : "") + TimeText(due[i]);
        }
        std::printf(kCheckNextDue, times.c_str());
    } else if (allValid && !explained) {
        Warn(check, kCheckNeverDueWarning);  // nothing else says why
    } else {
        std::printf("%s", kCheckNeverDue);
    }
}

const char* WhyNotAnEntry(EntryProblem problem)
{
    switch (problem) {
    case EntryProblem::CommentBeforeCommand:
        return kCheckWhyCommentBeforeCommand;
    case EntryProblem::TooFewFields:
        return kCheckWhyTooFewFields;
    case EntryProblem::FourthFieldNotClosed:
        return kCheckWhyFourthFieldNotClosed;
    case EntryProblem::FieldTooLong:
        return kCheckWhyFieldTooLong;
    case EntryProblem::EmptyCommand:
        return kCheckWhyEmptyCommand;
    default:
        return "";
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
        bool betweenReturnAndFeed =
            lineLength == 0 && start > content && start[-1] == '\r' && start < end && *start == '\n';
        if (!betweenReturnAndFeed) {
            CheckLine(check, ++number, start, lineLength);
        }
    });
}

void CheckStartupList(Check* check, SettingsHandle settings, const char* settingsPath)
{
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
        std::printf(kCheckStartupStarts, key, Shown(check, value, true).c_str());
        StartupValue written;
        PlatformReadProfileRawString(settings, kStartupSection, key, written, sizeof written);
        if (std::strcmp(written, value) != 0) {
            Warn(check, kCheckStartupQuotesRemoved, Shown(check, written).c_str());
        }
        ReportProgram(check, value);
        WarnAboutControlCharacters(check);
    }
    if (!any) {
        std::printf(kCheckStartupNone, settingsPath);
    }
}

const char* JobSettingValues(const char* key)
{
    if (std::strcmp(key, kLogEndKey) == 0) {
        return kCheckLogEndValues;
    }
    return std::strcmp(key, kOverlapKey) == 0 ? kCheckOverlapValues : kCheckTimeoutValues;
}

// The settings in force, by the run's own reading, and every key or value
// of the section that the run passes over.
void CheckJobSettings(Check* check, SettingsHandle settings, const char* settingsPath)
{
    std::printf(kCheckJobsHeader, settingsPath);
    JobSettings jobs = ReadJobSettings(settings);
    std::printf(jobs.logEnd ? kCheckLogEndOn : kCheckLogEndOff);
    std::printf(jobs.skipOverlap ? kCheckOverlapSkip : kCheckOverlapRun);
    if (jobs.timeoutMinutes != 0) {
        std::printf(kCheckTimeoutOn, jobs.timeoutMinutes, jobs.timeoutMinutes);
    } else {
        std::printf(kCheckTimeoutOff);
    }
    if (!SettingsAskForWatching(jobs)) {
        std::printf(kCheckJobsUnwatched);
    }
    for (const char* key : kJobSettingKeys) {
        char value[kJobValueSize];
        JobSettings scratch;
        JobSettingRead read = ReadJobSetting(settings, key, value, &scratch);
        if (read == JobSettingRead::NotUnderstood) {
            Warn(check, kCheckJobValueNotUnderstood, key, Shown(check, value).c_str(), JobSettingValues(key));
        } else if (read == JobSettingRead::TooLong) {
            Warn(check, kCheckJobValueTooLong, key, static_cast<int>(kJobValueSize - 2));
        }
    }
    std::vector<char> names(kKeyNamesSize);
    const char* listed = names.data();
    const char* end = listed + PlatformReadProfileKeyNames(settings, kJobsSection, names.data(), kKeyNamesSize);
    for (const char* name = listed; name < end; name += std::strlen(name) + 1) {
        if (*name != '\0' && !IsJobSettingKey(name)) {
            Warn(check, kCheckJobKeyUnknown, Shown(check, name).c_str());
        }
    }
    WarnAboutControlCharacters(check);
}

void CheckSettings(Check* check, const char* settingsPath)
{
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(settingsPath, &settings, &size)) {
        Warn(check, kCheckSettingsTooLarge, settingsPath, size, kMaxSettingsSize);
        return;
    }
    CheckStartupList(check, settings, settingsPath);
    CheckJobSettings(check, settings, settingsPath);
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
    check.showsHighBytes = PlatformConsoleShowsHighBytes();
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

    CheckSettings(&check, files->settings);
    const Counts& c = check.counts;
    std::printf(kCheckSummary, c.entries, c.comments, c.notEntries, c.warnings, c.invalidFields);
    std::fflush(stdout);
    return c.notEntries + c.warnings + c.invalidFields > 0 ? 1 : 0;
}
