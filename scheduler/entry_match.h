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

// True when the line cannot be due at the tick and EntryMatches would say so
// without a word: a time field that does not match comes before any that
// cannot be read, or the line is no entry. The fields are read where they
// lie, in order, and the reading stops at the first that does not match;
// false leaves the line to EntryMatches. The line ends at its first NUL, CR
// or LF, so that it is read in place in the table's content. Inline: the
// scan asks it of every line.
inline bool EntryRuledOut(const char* line, const FieldValues& values)
{
    const char* p = line;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        while (IsOfClass(static_cast<unsigned char>(*p), kFieldSeparator)) {
            ++p;
        }
        if (!IsOfClass(static_cast<unsigned char>(*p), kFieldCharacter)) {
            return true;  // a comment or the end before the field: no entry
        }
        const char* begin = p;
        FieldMatch match;
        p = MatchField<true>(p, values.ofField[i], &match);
        if (match == FieldMatch::Invalid) {
            return false;  // reported only when the line is an entry, which the whole reading tells
        }
        while (IsOfClass(static_cast<unsigned char>(*p), kFieldCharacter)) {
            ++p;
        }
        if (match == FieldMatch::NoMatch || static_cast<size_t>(p - begin) > kMaxFieldTextLength) {
            return true;
        }
    }
    return false;
}
