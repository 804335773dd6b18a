// The lines of the table as they were prepared when they were first read, so
// that a minute whose table is the last minute's (or whose lines are, one by
// one) matches each line with a few tests of bits instead of reading its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "scheduler/compared_read.h"
#include "scheduler/table_scan.h"

// One line that may be due or may have to report: the hour, day and weekday
// fields as the sets of the values each matches, one bit a value, and where
// the line lies in the content. A field that cannot be read for some value,
// and every field after it, holds every value: the line is then read whole
// wherever the fields before it match, and the whole reading says what it
// must. A line that can never be due nor say anything (a comment, a field
// that no value matches) holds no value at all.
// The minutes' sets lie apart, by minute: for each minute, one bit a line
// (PreparedTable::byMinute), so that a tick visits only the lines whose
// minute it is.
struct PreparedLine {
    uint32_t hours;    // bit h for hour h, 0-23
    uint32_t days;     // bit d for day d of the month, 1-31
    uint32_t start;    // the line's first byte in the content
    uint32_t number;   // the line's number, as the scan counts them
    uint16_t length;   // its bytes, up to its line end
    uint8_t weekdays;  // bit w for day w of the week, 0 (Sunday) to 6
};
// With its 60 bits of minutes and one of its own: at most 32 bytes a line
// beyond the table's own bytes, which are not copied.
static_assert(sizeof(PreparedLine) + 61.0 / 8 <= 32, "a prepared line costs at most 32 bytes");

// The prepared lines of the content last read, kept from tick to tick. The
// content itself is the read buffer's: it is never copied.
struct PreparedTable {
    // Every line that may be an entry (1 to kMaxLineLength bytes), in order.
    std::vector<PreparedLine> lines;
    size_t count = 0;
    // For each minute 0-59, `words` words of one bit a line, the first line
    // in the lowest bit: set when the line's minute field matches it; then
    // `words` more, set for each line not yet prepared, read as it lies.
    uint64_t* byMinute = nullptr;
    size_t words = 0;
    size_t plain = 0;   // lines not yet prepared
    size_t length = 0;  // of the content the lines are of
    bool made = false;
};

// `table` made anew for `content`, read where `unchanged` says it holds the
// bytes of the content the table was last made for (ReadTableComparing); a
// table not yet made keeps nothing. A line whose text lies whole among those
// bytes keeps what was prepared of it, and is prepared now if it was read as
// it lies at the last tick. Every other line is read as it lies at this
// tick, as ScanTableContent reads it, and prepared at the next one that
// finds it unchanged: a table that changes at every tick costs little more
// than that reading. False when there is no memory for it; `table` is then
// released.
// With `tick`, the lines are scanned at that tick too, in their order, as
// ScanPreparedTable scans them: the lines read anew are scanned as they are
// found. Without memory, the lines not yet scanned are then read as they lie.
struct PreparedTick {
    const std::tm* time;  // in the fields' domains (TickInPreparedDomains)
    FixedHours fixedHours;
};
bool RefreshPreparedTable(const char* content, size_t length, const UnchangedBytes& unchanged, PreparedTable* table,
                          const PreparedTick* tick = nullptr);

// Starts, in the order of the lines, the command of every line of `table`
// due at `tickTime`, and writes what a line that cannot be read says: every
// outcome that ScanTableContent has over `content`, which the table was last
// made for. Only for a tick whose values lie in the fields' domains, which
// the local time always gives (TickInPreparedDomains).
void ScanPreparedTable(const PreparedTable& table, const char* content, const std::tm* tickTime, FixedHours fixedHours);
bool TickInPreparedDomains(const std::tm* tickTime);

void ReleasePreparedTable(PreparedTable* table);
