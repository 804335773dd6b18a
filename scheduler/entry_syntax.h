// Schedule entries: four time fields and a command on one table line.
#pragma once

#include <ctime>

#include "scheduler/scheduler_limits.h"

using FieldText = char[kFieldTextSize];

// Cuts `line` into the texts of its four time fields (minute, hour, day of
// month, day of week) and its command. Returns false when the line is not a
// schedule entry, and then writes none of the outputs.
bool ParseEntry(const char* line, FieldText (&fields)[kTimeFieldCount], char (&command)[kCommandSize]);

// True when `line` is an entry whose four time fields match `time`. The
// command buffer is filled whenever the line is an entry, due or not. The
// fields are tested in order and the first one that does not match ends the
// test, so later fields are not even parsed.
bool EntryMatches(const char* line, char (&command)[kCommandSize], const std::tm* time);
