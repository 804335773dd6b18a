// The scan of a tick that stands for more than its own minute: the local
// minutes the clocks skipped going forward into it. Rare (once a year), so
// each line is read whole, its fields expanded to the values they match
// (due_minutes.h) and counted over the skipped minutes; the fast scan of
// table_scan.cpp handles every other tick.
#pragma once

#include <cstddef>

#include "scheduler/tick_minutes.h"

// In table order: the lines due at the tick's own minute start, as the fast
// scan starts them; a line of fixed hours due in the skipped minutes starts
// at once in their place, unless it is due at the minute anyway.
void ScanTableForWindow(const char* content, size_t length, const TickMinutes& tick);
