// Whether a table line is due: an entry whose time fields match the tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "scheduler/character_classes.h"
#include "scheduler/field_expression.h"
#include "scheduler/field_match.h"
#include "scheduler/scheduler_limits.h"

// True when `line` is an entry whose four time fields match `time`. The
// command buffer is filled whenever the line is an entry, due or not. The
// fields are tested in order and the first one that does not match ends the
// test, so later fields are not even parsed; one that cannot be read is
// reported in the activity log when the test reaches it.
bool EntryMatches(const char* line, char (&command)[kCommandSize], const std::tm* time);

// The values of a tick that the time fields are matched against, in the
// order of the fields: minute, hour, day of month, day of week.
struct FieldValues {
    int32_t ofField[kTimeFieldCount];
};

inline FieldValues TickFieldValues(const std::tm* time)
{
    return {{time->tm_min, time->tm_hour, time->tm_mday, time->tm_wday}};
}

// EntryRuledOut for any line: each field read by MatchField in turn. Out of
// line: few lines need it, and the scan's loop stays small without it.
[[gnu::noinline]] inline bool EntryRuledOutByTheTable(const char* line, const FieldValues& values, const char** readTo)
{
    const char* p = line;
    bool ruledOut = false;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        while (IsOfClass(static_cast<unsigned char>(*p), kFieldSeparator)) {
            ++p;
        }
        if (!IsOfClass(static_cast<unsigned char>(*p), kFieldCharacter)) {
            ruledOut = true;  // a comment or the end before the field: no entry
            break;
        }
        const char* begin = p;
        FieldMatch match;
        p = MatchField<true>(p, values.ofField[i], &match);
        if (match != FieldMatch::Match) {
            // A field that cannot be read is reported only when the line is an
            // entry, which the whole reading tells.
            ruledOut = match == FieldMatch::NoMatch;
            break;
        }
        // The reading of a matching field may stop before its end (after a
        // step); the next field begins after it.
        while (IsOfClass(static_cast<unsigned char>(*p), kFieldCharacter)) {
            ++p;
        }
        if (static_cast<size_t>(p - begin) > kMaxFieldTextLength) {
            ruledOut = true;  // a field too long: no entry
            break;
        }
    }
    *readTo = p;
    return ruledOut;
}

// EntryRuledOut for the fields after a minute that matched, which ends at
// `minuteEnd`: the usual fields one blank apart read the shortest way, and
// at anything else the whole line by the table. Out of line, as the lines
// whose minute matches are few.
[[gnu::noinline]] inline bool LaterFieldsRuleOut(const char* line, const char* minuteEnd, const FieldValues& values,
                                                 const char** readTo)
{
    const char* p = minuteEnd;
    for (int i = 1; i < kTimeFieldCount; ++i) {
        // A field that is not followed by one separator, and one that goes on
        // after its step, is left to the table's reading.
        if (!IsOfClass(static_cast<unsigned char>(*p), kFieldSeparator) ||
            IsOfClass(static_cast<unsigned char>(p[1]), kFieldSeparator)) {
            return EntryRuledOutByTheTable(line, values, readTo);
        }
        ++p;
        FieldMatch match;
        const char* stop = MatchUsualField<true>(p, values.ofField[i], &match);
        if (stop == nullptr) {
            return EntryRuledOutByTheTable(line, values, readTo);
        }
        if (match == FieldMatch::NoMatch) {
            *readTo = stop;
            return true;
        }
        p = stop;
    }
    *readTo = p;
    return false;
}

// True when the line cannot be due at the tick and EntryMatches would say so
// without a word: a time field that does not match comes before any that
// cannot be read, or the line is no entry. The fields are read where they
// lie, in order, and the reading stops at the first that does not match;
// false leaves the line to EntryMatches. The line ends at its first NUL, CR
// or LF, so that it is read in place in the table's content; `*readTo` is
// where the reading stopped, never past that end, so that the search for the
// line's end can start there. Inline: the scan asks it of every line.
inline bool EntryRuledOut(const char* line, const FieldValues& values, const char** readTo)
{
    // Nine lines in ten are ruled out at their minute, which most tables
    // write at the very start of the line as a usual field (MatchUsualField):
    // that case takes the shortest way. A line that begins otherwise is read
    // by the table.
    FieldMatch match;
    const char* stop = MatchUsualField<true>(line, values.ofField[0], &match);
    if (stop == nullptr) {
        return EntryRuledOutByTheTable(line, values, readTo);
    }
    if (match == FieldMatch::NoMatch) {
        *readTo = stop;
        return true;
    }
    return LaterFieldsRuleOut(line, stop, values, readTo);
}

inline bool EntryRuledOut(const char* line, const FieldValues& values)
{
    const char* readTo = nullptr;
    return EntryRuledOut(line, values, &readTo);
}
