/*
 * Judges a table line by line as the scheduler would take it, and prints the kind of each line
 * and, for an entry, its warnings and next due times. CheckLines hands numbered lines to
 * CheckLine, which sorts out blank lines, comments and lines that are no entries, and gives the
 * rest to CheckEntry. There the field texts become sets of values, which feed the search for due
 * times and the daylight-saving report. Calendar, zone change and unconverted lines come from the
 * shared Check, which has to be filled before the first line.
 */
#include "check/line_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/check_messages.h"
#include "check/check_state.h"
#include "check/next_due.h"
#include "check/program_report.h"
#include "check/report_text.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

namespace {

constexpr int kDueTimesShown = 3;

struct TimeField {
    const char* name;
    int low;
    int high;
};
// The position is the meaning: field i of an entry is judged by row i, and CheckEntry takes field
// 1 as the hour. Day of month begins at 1, the others at 0.
constexpr TimeField kTimeFields[kTimeFieldCount] = {
    {"minute", 0, 59}, {"hour", 0, 23}, {"day of month", 1, 31}, {"day of week", 0, 6}};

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
        // The end stands on the closing quote here, so the rest begins one further: after "a b" -x
        // it is -x. A rest that begins with # or ; is a comment and gets no warning.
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
    return range.low == range.high ? Format(kCheckRangeOfOne, range.low) : Format(kCheckRange, range.low, range.high);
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
            // One range that never matches is enough for true, even beside others that do; the
            // caller still looks at whether the field as a whole matches something.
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
            // The fields before i keep their values and those from i on match anything, so the
            // search asks just whether the test can get as far as field i. With minute 75 and hour
            // x nothing is found, and the hour is reported as unreached.
            before[j] = j < i ? values[j] : AnyValue(kTimeFields[j].low, kTimeFields[j].high);
        }
        time_t tick;
        // The first field has nothing before it and needs no search. For a later one the number
        // found matters, not the time, and a match beyond the calendar does not count.
        if (i == 0 || NextDueTimes(check->calendar, before, false, check->now, &tick, 1) > 0) {
            std::printf(kCheckInvalidField, name, fields[i], fields[i]);
        } else {
            std::printf(kCheckInvalidFieldUnreached, name, fields[i]);
        }
    }
}

// What the line does at the coming change of the zone's offset, when it is
// due in the minutes that come twice or are skipped.
void ReportZoneChangeOfLine(const Check& check, const FieldValues (&values)[kTimeFieldCount], bool fixedHours)
{
    const ZoneChange& change = check.zoneChange;
    if (!change.found) {
        return;
    }
    DueInChange due = CountDueInChange(values, change.localFrom, change.localTo);
    if (due.count == 0) {
        return;
    }
    std::string date = LocalDateText(change.localFrom);
    std::string first = LocalClockText(due.firstLocal);
    if (change.forward && fixedHours) {
        std::printf(kCheckSkippedFixed, date.c_str(), due.count, first.c_str(), TimeText(change.at).c_str());
    } else if (change.forward) {
        std::printf(kCheckSkippedFollows, date.c_str(), due.count, first.c_str());
    } else if (fixedHours) {
        std::printf(kCheckRepeatedFixed, date.c_str(), due.count, first.c_str());
    } else {
        std::printf(kCheckRepeatedFollows, date.c_str(), due.count, first.c_str(), 2 * due.count);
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
            // The call stands first so that it runs for each valid field: with explained on the
            // left, the first explained field would silence the warnings of later ones. A field
            // such as 75,10 warns but still matches 10, so its bits are not 0 and it explains
            // nothing.
            explained = (WarnAboutRangesOutside(check, kTimeFields[i], values[i]) && values[i].bits == 0) || explained;
        }
    }
    ReportInvalidFields(check, fields, valid, values);
    // Comes after the line's texts have been printed, as lineHasControl tells whether one of them
    // held such a byte.
    WarnAboutControlCharacters(check);

    bool allValid = valid[0] && valid[1] && valid[2] && valid[3];
    time_t due[kDueTimesShown];
    // Field 1 is the hour. Whether it is fixed goes into the search for due times and also chooses
    // the daylight-saving text.
    bool fixedHours = FieldHasFixedValues(fields[1]);
    // With an invalid field there is no full set of values to search with, so the search is left
    // out and nothing is due.
    int found = allValid ? NextDueTimes(check->calendar, values, fixedHours, check->now, due, kDueTimesShown) : 0;
    if (found > 0) {
        std::string times;
        for (int i = 0; i < found; ++i) {
            times += (i > 0 ? kCheckNextDueSeparator : "") + TimeText(due[i]);
        }
        std::printf(kCheckNextDue, times.c_str());
        ReportZoneChangeOfLine(*check, values, fixedHours);
    } else if (allValid && !explained) {
        // Reached by valid fields that do not meet, such as day 31 together with one day of the
        // week, which can miss each other for the whole search.
        Warn(check, kCheckNeverDueWarning, kDaysAhead);  // nothing else says why
    } else {
        std::printf("%s", kCheckNeverDue);
    }
}

std::string WhyNotAnEntry(EntryProblem problem)
{
    switch (problem) {
    case EntryProblem::CommentBeforeCommand:
        return kCheckWhyCommentBeforeCommand;
    case EntryProblem::TooFewFields:
        return kCheckWhyTooFewFields;
    case EntryProblem::FourthFieldNotClosed:
        return kCheckWhyFourthFieldNotClosed;
    case EntryProblem::FieldTooLong:
        return Format(kCheckWhyFieldTooLong, static_cast<int>(kMaxFieldTextLength));
    case EntryProblem::EmptyCommand:
        return kCheckWhyEmptyCommand;
    default:
        return "";
    }
}

void CheckLine(Check* check, int number, const char* start, size_t length)
{
    std::printf(kCheckLine, number);
    // The binary search needs the numbers in rising order, and they have to be counted as
    // ForEachNumberedTableLine counts them.
    if (std::binary_search(check->unconverted.begin(), check->unconverted.end(), static_cast<uint32_t>(number))) {
        std::printf(kCheckNotConverted, check->codePage);
        ++check->counts.notEntries;
        return;
    }
    // Comes before the copy, which it keeps within the buffer: a line of exactly kMaxLineLength
    // characters passes, so kLineSize needs room for one more, the final zero.
    if (length > kMaxLineLength) {
        std::printf(kCheckNotEntry, Format(kCheckWhyLineTooLong, static_cast<int>(kMaxLineLength)).c_str());
        ++check->counts.notEntries;
        return;
    }
    char line[kLineSize];
    std::memcpy(line, start, length);
    line[length] = '\0';
    // An empty line counts as blank too, as both lengths are 0.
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
        std::printf(kCheckNotEntry, WhyNotAnEntry(details.problem).c_str());
        ++check->counts.notEntries;
    }
}

}  // namespace

void CheckLines(Check* check, const char* content, size_t length)
{
    ForEachNumberedTableLine(content, length, [&](uint32_t number, const char* start, size_t lineLength) {
        CheckLine(check, static_cast<int>(number), start, lineLength);
    });
}
