// The work of one minute tick: the schedule table read anew and every due
// command started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

// Reads the table at `tablePath` whole and starts, in the order of the lines,
// the command of every entry due at `tickTime`. A table that cannot be read
// makes the tick do nothing.
void ScanScheduleTable(const char* tablePath, const std::tm* tickTime);

// Handles the lines of a table's content: every CR and every LF ends a line,
// and empty lines are passed over. Lines longer than kMaxLineLength are not
// entries: a cut line must never start a cut command.
void ScanTableContent(const char* content, size_t length, const std::tm* tickTime);

// The table's content in a buffer of its size plus kReadSlack, read in one
// piece from the open table; the caller deletes the buffer. A read that fills
// the buffer met a table that grew by more than the slack meanwhile: the piece
// after its last line end may be the start of a line, and is left out. A
// table larger than kMaxTableSize is not read; `*size` then tells its size.
enum class TableContent { Read, Unreadable, TooLarge };
TableContent ReadTableContent(FileHandle table, char** content, size_t* length, uint64_t* size);

// Calls visit(start, length) for every run of bytes between line ends, in
// order, the empty runs included: every carriage return and every line feed
// ends a run, and each is looked for only once.
template <typename Visitor>
void ForEachTableLine(const char* content, size_t length, Visitor&& visit)
{
    const char* end = content + length;
    auto findNext = [end](const char* from, char mark) {
        const void* found = std::memchr(from, mark, static_cast<size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* nextReturn = findNext(content, '\r');
    const char* nextFeed = findNext(content, '\n');
    for (const char* start = content; start < end;) {
        if (nextReturn < start) {
            nextReturn = findNext(start, '\r');
        }
        if (nextFeed < start) {
            nextFeed = findNext(start, '\n');
        }
        const char* stop = nextReturn < nextFeed ? nextReturn : nextFeed;
        visit(start, static_cast<size_t>(stop - start));
        start = stop + 1;
    }
}
