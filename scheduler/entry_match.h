// Whether a table line is due: an entry whose time fields match the tick.
#pragma once

#include <ctime>

#include "scheduler/scheduler_limits.h"

// True when `line` is an entry whose four time fields match `time`. The
// command buffer is filled whenever the line is an entry, due or not. The
// fields are tested in order and the first one that does not match ends the
// test, so later fields are not even parsed; one that cannot be read is
// reported in the activity log when the test reaches it.
bool EntryMatches(const char* line, char (&command)[kCommandSize], const std::tm* time);
