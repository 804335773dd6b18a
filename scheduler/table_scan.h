// The work of one minute tick: the schedule table read anew and every due
// command started.
#pragma once

#include <cstddef>
#include <ctime>

// Reads the table at `tablePath` whole and starts, in the order of the lines,
// the command of every entry due at `tickTime`. A table that cannot be read
// makes the tick do nothing.
void ScanScheduleTable(const char* tablePath, const std::tm* tickTime);

// Handles the lines of a table's content: every CR and every LF ends a line,
// and empty lines are passed over. Lines longer than kMaxLineLength are not
// entries: a cut line must never start a cut command.
void ScanTableContent(const char* content, size_t length, const std::tm* tickTime);
