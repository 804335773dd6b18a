// Schedule entries: four time fields and a command on one table line.
#pragma once

#include <cstddef>

#include "scheduler/scheduler_limits.h"

using FieldText = char[kFieldTextSize];

// Why a line is not a schedule entry.
enum class EntryProblem {
    None,                  // it is one
    Comment,               // a comment character before any time field
    CommentBeforeCommand,  // a comment character after a time field, before the command
    TooFewFields,          // the line ends before the fourth time field
    FourthFieldNotClosed,  // the line ends right after the fourth time field
    FieldTooLong,          // a time field of more than kMaxFieldTextLength characters
    EmptyCommand,          // no command after the fourth time field
};

// What the table checker wants to know of a line beyond its parts.
struct EntryDetails {
    EntryProblem problem = EntryProblem::None;
    bool quoted = false;    // the command began with a quote
    bool closed = false;    // ... and a closing quote ended it
    size_t commandEnd = 0;  // for an entry: where the command ends in the line
};

// Cuts `line` into the texts of its four time fields (minute, hour, day of
// month, day of week) and its command. Returns false when the line is not a
// schedule entry, and then writes none of the outputs. `details`, when
// given, receives why not, or how the command was read.
bool ParseEntry(const char* line, FieldText (&fields)[kTimeFieldCount], char (&command)[kCommandSize],
                EntryDetails* details = nullptr);
