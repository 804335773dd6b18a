#include "scheduler/table_scan.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/command_launch.h"
#include "scheduler/compared_read.h"
#include "scheduler/entry_match.h"
#include "scheduler/entry_state.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"
#include "scheduler/guarded_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/metrics_file.h"
#include "scheduler/prepared_table.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/state_keeping.h"
#include "scheduler/table_text.h"
#include "scheduler/window_scan.h"

namespace {

// Kept from tick to tick: the table is read anew each minute, into the same
// memory while it is large enough; and so is a table with a byte-order mark
// once it is put into the system's code page.
ContentBuffer gContentBuffer;
ConvertedTable gConverted;
// The lines of the last table read, prepared: a minute whose table has the
// same bytes, or the same lines, matches them alone. Its bytes are
// gContentBuffer's.
PreparedTable gPreparedTable;

// Out of line: the lines read whole are the few that are due or hold a
// field that cannot be read, and the loop over the others stays small.
// `number` is the line's as the check counts them (a CR LF one line end),
// which names the file of its output; its text and its occurrence among the
// due lines of that text, its state (lines of one text are all due or none).
struct DueHandler {
    DueEntry due;
    void* context;
};

[[gnu::noinline]] void HandleLine(const char* start, size_t length, uint32_t number, const std::tm* tickTime,
                                  FixedHours fixedHours, const DueHandler& handler)
{
    char line[kLineSize];
    std::memcpy(line, start, length);
    line[length] = '\0';
    char command[kCommandSize];
    if (EntryMatches(line, command, tickTime)) {
        if (fixedHours == FixedHours::PassOver && LineHasFixedHours(line)) {
            ReportFixedHoursPassedOver(command, tickTime);
            return;
        }
        if (handler.due != nullptr) {
            handler.due(line, length, command, number, handler.context);
            return;
        }
        std::string_view text(line, length);
        LaunchAndReport(command, {{EntryKind::TableLine, number}, text, DueOccurrence(text)});
    }
}

// A line that is not ruled out, from `start` to its end, which is searched
// for from `readTo` on, before `end`: read whole unless it is too long to be
// an entry. Returns its end. Out of line for the same reason.
[[gnu::noinline]] const char* HandleLineNotRuledOut(const char* start, const char* readTo, const char* end,
                                                    uint32_t number, const std::tm* tickTime, FixedHours fixedHours,
                                                    const DueHandler& handler)
{
    const char* stop = FindLineEnd(readTo, end);
    size_t length = static_cast<size_t>(stop - start);
    if (length - 1 < kMaxLineLength) {
        HandleLine(start, length, number, tickTime, fixedHours, handler);
    }
    return stop;
}

}  // namespace

void HandleTableLine(const char* start, size_t length, uint32_t number, const std::tm* tickTime, FixedHours fixedHours)
{
    HandleLine(start, length, number, tickTime, fixedHours, DueHandler{nullptr, nullptr});
}

bool LineHasFixedHours(const char* line)
{
    FieldText fields[kTimeFieldCount];
    char command[kCommandSize];
    return ParseEntry(line, fields, command) && FieldHasFixedValues(fields[1]);
}

void ReportFixedHoursPassedOver(const char* command, const std::tm* tickTime)
{
    char message[sizeof kLogFixedHoursPassedOver + kCommandSize];
    std::snprintf(message, sizeof message, kLogFixedHoursPassedOver, command, static_cast<unsigned>(tickTime->tm_hour),
                  static_cast<unsigned>(tickTime->tm_min));
    WriteLog(message);
}

void ScanTableContent(const char* content, size_t length, const std::tm* tickTime, FixedHours fixedHours, DueEntry due,
                      void* context)
{
    const DueHandler handler{due, context};
    // Every line before the last line end ends at a CR or LF, where its
    // reading in place stops; a last line without one is read from a copy.
    size_t ended = length;
    while (ended > 0 && content[ended - 1] != '\r' && content[ended - 1] != '\n') {
        --ended;
    }
    const FieldValues values = TickFieldValues(tickTime);
    BeginScanOfEntries();
    const char* end = content + ended;
    const char* start = content;
    uint32_t number = 0;
    while (start < end) {
        ++number;
        // The search for the line's end goes on from where the reading of its
        // fields stopped, so that no byte is looked at twice.
        const char* readTo;
        const char* stop = EntryRuledOut(start, values, &readTo)
                               ? FindLineEnd(readTo, end)
                               : HandleLineNotRuledOut(start, readTo, end, number, tickTime, fixedHours, handler);
        // The LF of a CR LF ends an empty line, which says nothing.
        start = stop + 1;
        if (start < end && std::memcmp(stop, "\r\n", 2) == 0) {
            ++start;
        }
    }
    size_t last = length - ended;
    if (last > 0 && last <= kMaxLineLength) {
        char line[kLineSize];
        std::memcpy(line, content + ended, last);
        line[last] = '\0';
        if (!EntryRuledOut(line, values)) {
            HandleLine(line, last, number + 1, tickTime, fixedHours, handler);
        }
    }
}

bool FindNumberedTableLine(const char* content, size_t length, uint32_t number, const char** line, size_t* lineLength)
{
    bool found = false;
    ForEachNumberedTableLine(content, length, [&](uint32_t at, const char* start, size_t runLength) {
        if (at == number) {
            *line = start;
            *lineLength = runLength;
            found = true;
        }
    });
    return found;
}

void ReleaseContentBuffer(ContentBuffer* buffer)
{
    delete[] buffer->data;
    *buffer = ContentBuffer{};
}

TableContent ReadTableContent(FileHandle table, ContentBuffer* buffer, size_t* length, uint64_t* size)
{
    if (!PlatformGetFileSize(table, size)) {
        return TableContent::Unreadable;
    }
    if (*size > kMaxTableSize) {
        ReleaseContentBuffer(buffer);
        return TableContent::TooLarge;
    }
    // One byte past the slack, so that a read that fills the request tells
    // growth beyond the slack from growth of exactly the slack.
    size_t request = static_cast<size_t>(*size) + kReadSlack + 1;
    if (buffer->capacity < request) {
        ReleaseContentBuffer(buffer);
        // Room to grow by an eighth, so that a table that grows a line at a
        // time does not take fresh memory at every tick.
        size_t capacity = request + request / 8;
        buffer->data = new (std::nothrow) char[capacity];
        if (buffer->data == nullptr) {
            return TableContent::Unreadable;
        }
        buffer->capacity = capacity;
    }
    if (!PlatformReadFile(table, buffer->data, request, length)) {
        return TableContent::Unreadable;
    }
    if (*length == request) {
        *length = LengthToLastLineEnd(buffer->data, *length);
    }
    return TableContent::Read;
}

bool TableTextInCodePage(const char* tablePath, const char** text, size_t* length)
{
    TableEncoding encoding = TableEncodingOf(*text, *length);
    if (encoding == TableEncoding::Ansi) {
        // A table saved anew as ANSI keeps no memory of its Unicode text.
        if (gConverted.text.data != nullptr) {
            ReleaseConvertedTable(&gConverted);
        }
        NoteUnconvertedLines(tablePath, nullptr, 0, 0);
        return true;  // read where it lies, byte for byte
    }
    if (!ConvertTableText(*text, *length, encoding, &gConverted)) {
        ReleaseConvertedTable(&gConverted);
        return false;
    }
    NoteUnconvertedLines(tablePath, gConverted.unconverted.data(), gConverted.unconverted.size(), gConverted.digest);
    *text = gConverted.text.data;
    *length = gConverted.length;
    return true;
}

FileHandle OpenScheduleTable(const char* tablePath)
{
    // A table held by another process with no sharing (an editor saving it)
    // is tried again for a moment; a missing table is no fault. Whoever may
    // change the table may run anything as the scheduler: it is judged on
    // the handle it is then read from, before a byte of it is read.
    TrustVerdict verdict;
    FileHandle table = OpenFileOfPath(tablePath, FileUse::Table, &verdict);
    for (int retry = 0; table == kNoFile && verdict.trust == Trust::Unopened && PlatformErrorMeansHeld(verdict.error) &&
                        retry < kTableHeldRetries;
         ++retry) {
        PlatformPause(kTableHeldRetryPauseMs);
        table = OpenFileOfPath(tablePath, FileUse::Table, &verdict);
    }
    if (!MayUseFile(GuardedFile::Table, tablePath, verdict)) {
        if (table != kNoFile) {
            PlatformCloseFile(table);
        }
        if (verdict.trust == Trust::Unopened && PlatformErrorMeansMissing(verdict.error)) {
            NoteTableMissingForMetrics();
        }
        return kNoFile;
    }
    return table;
}

namespace {

// Reads the table at `tablePath` and hands its content to `handle`, with the
// table open until `handle` has returned.
template <typename Handle>
void ScanTable(const char* tablePath, Handle&& handle)
{
    FileHandle table = OpenScheduleTable(tablePath);
    if (table == kNoFile) {
        return;
    }
    // The table stays open, so that others may read and write it but not
    // delete it, until its last line has been handled and its commands started.
    size_t length = 0;
    uint64_t size = 0;
    const char* text = nullptr;
    // While lines are prepared, the table is compared with the last one as
    // it is read, in the memory that holds it.
    UnchangedBytes unchanged;
    TableContent read = gPreparedTable.made ? ReadTableComparing(table, &gContentBuffer, gPreparedTable.length, &length,
                                                                 &size, &unchanged)
                                            : ReadTableContent(table, &gContentBuffer, &length, &size);
    switch (read) {
    case TableContent::Read: {
        text = gContentBuffer.data;
        if (!TableTextInCodePage(tablePath, &text, &length)) {
            ReleasePreparedTable(&gPreparedTable);
            NoteTableUnreadable(tablePath, PlatformLastError(), GuardedFile::Table);
            break;
        }
        NoteTableRead(tablePath, GuardedFile::Table);
        // A table with a byte-order mark is scanned from its converted
        // text, which is not compared: it is read as it lies.
        if (text != gContentBuffer.data) {
            ReleasePreparedTable(&gPreparedTable);
        }
        handle(text, length, text == gContentBuffer.data ? &unchanged : nullptr);
        // After the starts, which they must not hold back.
        PruneStatesWhenDue(text, length);
        NoteTableForMetrics(text, length);
        break;
    }
    case TableContent::TooLarge: {
        ReleasePreparedTable(&gPreparedTable);
        char message[sizeof kLogTableTooLarge + 2 * 20];
        std::snprintf(message, sizeof message, kLogTableTooLarge, size, kMaxTableSize);
        WriteLog(message);
        break;
    }
    case TableContent::Unreadable:
        ReleasePreparedTable(&gPreparedTable);
        NoteTableUnreadable(tablePath, PlatformLastError(), GuardedFile::Table);
        break;
    }
    PlatformCloseFile(table);
}

// The scan of a tick of its minute alone: from the prepared lines, made
// anew where the table changed, when the text is the table's bytes; else
// every line as it lies.
void ScanContentOfMinute(const char* content, size_t length, const UnchangedBytes* unchanged, const std::tm* tickTime,
                         FixedHours fixedHours)
{
    if (unchanged != nullptr && TickInPreparedDomains(tickTime)) {
        // Without memory for them, the lines not yet scanned are read as
        // they lie, and the table is prepared anew at the next tick.
        const PreparedTick tick{tickTime, fixedHours};
        RefreshPreparedTable(content, length, *unchanged, &gPreparedTable, &tick);
        return;
    }
    ReleasePreparedTable(&gPreparedTable);
    ScanTableContent(content, length, tickTime, fixedHours);
}

}  // namespace

void ScanScheduleTable(const char* tablePath, const std::tm* tickTime)
{
    ScanTable(tablePath, [tickTime](const char* content, size_t length, const UnchangedBytes* unchanged) {
        ScanContentOfMinute(content, length, unchanged, tickTime, FixedHours::Run);
    });
}

void ReadScheduleTable(const char* tablePath, TableHandler handle, void* context)
{
    ScanTable(tablePath, [handle, context](const char* content, size_t length, const UnchangedBytes* unchanged) {
        // The read replaced the last tick's bytes, which the prepared lines
        // must follow, or the next tick would take them for these.
        if (unchanged == nullptr || !RefreshPreparedTable(content, length, *unchanged, &gPreparedTable)) {
            ReleasePreparedTable(&gPreparedTable);
        }
        handle(content, length, context);
    });
}

void ScanScheduleTable(const char* tablePath, const TickMinutes& tick)
{
    ScanTable(tablePath, [&tick](const char* content, size_t length, const UnchangedBytes* unchanged) {
        if (tick.skipped.Empty()) {
            ScanContentOfMinute(content, length, unchanged, &tick.time,
                                tick.secondPass ? FixedHours::PassOver : FixedHours::Run);
            return;
        }
        // The lines are kept up with the table, and all read as they lie.
        if (unchanged == nullptr || !RefreshPreparedTable(content, length, *unchanged, &gPreparedTable)) {
            ReleasePreparedTable(&gPreparedTable);
        }
        ScanTableForWindow(content, length, tick);
    });
}
