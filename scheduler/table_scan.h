// The work of one minute tick: the schedule table read anew and every due
// command started.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "scheduler/tick_minutes.h"

// The table at `tablePath`, opened to be read as a tick reads it: a table
// held by another process is tried again for a moment. kNoFile when it is
// not there, or may not or cannot be used, which is said once
// (guarded_files.h).
FileHandle OpenScheduleTable(const char* tablePath);

// Reads the table at `tablePath` whole and starts, in the order of the lines,
// the command of every entry due at `tickTime`. A table that cannot be read
// makes the tick do nothing.
void ScanScheduleTable(const char* tablePath, const std::tm* tickTime);
// The same for a tick that may stand for more than its own minute: a tick of
// its minute alone, nearly every one, is the scan above; one in the second
// pass of a repeated hour passes over the lines of fixed hours; one that
// stands for skipped minutes as well reads every line (ScanTableForWindow).
void ScanScheduleTable(const char* tablePath, const TickMinutes& tick);

// Reads the table at `tablePath` as a tick does (judged, put into the code
// page, its states pruned) and hands its text to `handle` with `context`.
using TableHandler = void (*)(const char* content, size_t length, void* context);
void ReadScheduleTable(const char* tablePath, TableHandler handle, void* context);

// What a scan does with a due line whose hours are fixed: starts it, or, in
// the second pass of a repeated hour, passes it over with a line in the log.
enum class FixedHours { Run, PassOver };

// What is done with an entry due at the tick in place of its start: the
// line's text (without its end), its command, and its number as the check
// counts the lines.
using DueEntry = void (*)(const char* line, size_t length, const char* command, uint32_t number, void* context);

// Handles the lines of a table's content: every CR and every LF ends a line,
// and empty lines are passed over. Lines longer than kMaxLineLength are not
// entries: a cut line must never start a cut command. Each entry due is
// started, or handed to `due` with `context` when one is given.
void ScanTableContent(const char* content, size_t length, const std::tm* tickTime,
                      FixedHours fixedHours = FixedHours::Run, DueEntry due = nullptr, void* context = nullptr);

// Whether the entry `line` names fixed hours (FieldHasFixedValues of its hour
// field); false for a line that is no entry.
bool LineHasFixedHours(const char* line);
// The log's line for a due line of fixed hours passed over at `tickTime`.
void ReportFixedHoursPassedOver(const char* command, const std::tm* tickTime);

// One line of the schedule table read whole, from a copy: its command
// started when it is due (or passed over, as `fixedHours` says), or what a
// field that cannot be read says. `number` names the file of its output.
void HandleTableLine(const char* start, size_t length, uint32_t number, const std::tm* tickTime, FixedHours fixedHours);

// Memory for a table's content that its owner keeps from one read to the
// next, so that a read of a table no larger than the last one touches no
// fresh pages.
struct ContentBuffer {
    char* data = nullptr;
    size_t capacity = 0;
};

// The table's content, read in one piece from the open table into `buffer`,
// which grows to the table's size plus kReadSlack and one byte when it is
// smaller. A read that fills that met a table that grew by more than the
// slack meanwhile: the piece after its last line end (in the table's
// encoding) may be the start of a line, and is left out. A table larger than kMaxTableSize is not read, and
// the buffer is released; `*size` then tells its size.
enum class TableContent { Read, Unreadable, TooLarge };
TableContent ReadTableContent(FileHandle table, ContentBuffer* buffer, size_t* length, uint64_t* size);
void ReleaseContentBuffer(ContentBuffer* buffer);

// The table's text that the scan reads, for the table at `tablePath` read
// into `*text`: the content itself when it has no byte-order mark, else the
// content put into the system's code page (scheduler/table_text.h), whose
// lines that cannot be written there are said once. False when the memory
// for that cannot be had.
bool TableTextInCodePage(const char* tablePath, const char** text, size_t* length);

// The carriage returns and line feeds among the 16 bytes at `block`, one bit
// each, the first byte in the lowest bit.
inline uint32_t LineEndBits(const char* block)
{
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i found =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return static_cast<uint32_t>(_mm_movemask_epi8(found));
#else
    uint32_t ends = 0;
    for (int i = 0; i < 16; ++i) {
        ends |= static_cast<uint32_t>(block[i] == '\r' || block[i] == '\n') << i;
    }
    return ends;
#endif
}

// The first CR or LF from `from` on, before `end`; `end` when there is none.
// While 48 bytes remain they are looked at together, 16 at a time, with one
// test: most lines end within 48 bytes of where the reading of their time
// fields stopped.
inline const char* FindLineEnd(const char* from, const char* end)
{
    for (; end - from >= 48; from += 48) {
        uint64_t ends = LineEndBits(from) | static_cast<uint64_t>(LineEndBits(from + 16)) << 16 |
                        static_cast<uint64_t>(LineEndBits(from + 32)) << 32;
        if (ends != 0) {
            return from + std::countr_zero(ends);
        }
    }
    for (; from < end; ++from) {
        if (*from == '\r' || *from == '\n') {
            return from;
        }
    }
    return end;
}

// Calls visit(start, length) for every run of bytes between line ends, in
// order, the empty runs included: every carriage return and every line feed
// ends a run.
template <typename Visitor>
void ForEachTableLine(const char* content, size_t length, Visitor&& visit)
{
    const char* end = content + length;
    for (const char* start = content; start < end;) {
        const char* stop = FindLineEnd(start, end);
        visit(start, static_cast<size_t>(stop - start));
        if (stop == end) {
            break;
        }
        start = stop + 1;
    }
}

// Calls visit(number, start, length) for every line as an editor and the
// check number them, from 1 on: the runs of ForEachTableLine less the empty
// one between the CR and the LF of a line end. The scan gives a line's
// output file the same number.
template <typename Visitor>
void ForEachNumberedTableLine(const char* content, size_t length, Visitor&& visit)
{
    const char* end = content + length;
    uint32_t number = 0;
    ForEachTableLine(content, length, [&](const char* start, size_t lineLength) {
        bool betweenReturnAndFeed =
            lineLength == 0 && start > content && start[-1] == '\r' && start < end && *start == '\n';
        if (!betweenReturnAndFeed) {
            visit(++number, start, lineLength);
        }
    });
}

// Line `number` of a table's content as ForEachNumberedTableLine numbers
// them; false when the content has fewer lines.
bool FindNumberedTableLine(const char* content, size_t length, uint32_t number, const char** line, size_t* lineLength);
