#include "scheduler/table_scan.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_match.h"
#include "scheduler/guarded_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {

void HandleLine(const char* line, uint32_t number, const std::tm* tickTime)
{
    char command[kCommandSize];
    if (EntryMatches(line, command, tickTime)) {
        char origin[24];
        std::snprintf(origin, sizeof origin, kTableLineOrigin, number);
        LaunchAndReport(command, origin);
    }
}

}  // namespace

void ScanTableContent(const char* content, size_t length, const std::tm* tickTime)
{
    uint32_t number = 0;
    ForEachTableLine(content, length, [tickTime, &number](const char* start, size_t lineLength) {
        ++number;
        if (lineLength > 0 && lineLength <= kMaxLineLength) {
            char line[kLineSize];
            std::memcpy(line, start, lineLength);
            line[lineLength] = '\0';
            HandleLine(line, number, tickTime);
        }
    });
}

TableContent ReadTableContent(FileHandle table, char** content, size_t* length, uint64_t* size)
{
    *content = nullptr;
    if (!PlatformGetFileSize(table, size)) {
        return TableContent::Unreadable;
    }
    if (*size > kMaxTableSize) {
        return TableContent::TooLarge;
    }
    size_t capacity = static_cast<size_t>(*size) + kReadSlack;
    char* buffer = new (std::nothrow) char[capacity];
    if (buffer == nullptr || !PlatformReadFile(table, buffer, capacity, length)) {
        delete[] buffer;
        return TableContent::Unreadable;
    }
    if (*length == capacity) {
        while (*length > 0 && buffer[*length - 1] != '\r' && buffer[*length - 1] != '\n') {
            --*length;
        }
    }
    *content = buffer;
    return TableContent::Read;
}

void ScanScheduleTable(const char* tablePath, const std::tm* tickTime)
{
    // A table held by another process with no sharing (an editor saving it)
    // is tried again for a moment; a missing table is no fault.
    FileHandle table = PlatformOpenTable(tablePath);
    uint32_t error = table == kNoFile ? PlatformLastError() : 0;
    for (int retry = 0; table == kNoFile && PlatformErrorMeansHeld(error) && retry < kTableHeldRetries; ++retry) {
        PlatformPause(kTableHeldRetryPauseMs);
        table = PlatformOpenTable(tablePath);
        error = table == kNoFile ? PlatformLastError() : 0;
    }
    if (table == kNoFile) {
        if (!PlatformErrorMeansMissing(error)) {
            NoteTableUnreadable(tablePath, error);
        }
        return;
    }
    // Whoever may change the table may run anything as the scheduler.
    if (!MayUseFile(GuardedFile::Table, tablePath)) {
        PlatformCloseFile(table);
        return;
    }
    // The table stays open, so that others may read and write it but not
    // delete it, until its last line has been handled and its commands started.
    char* content = nullptr;
    size_t length = 0;
    uint64_t size = 0;
    switch (ReadTableContent(table, &content, &length, &size)) {
    case TableContent::Read:
        NoteTableRead(tablePath);
        ScanTableContent(content, length, tickTime);
        delete[] content;
        break;
    case TableContent::TooLarge: {
        char message[sizeof kLogTableTooLarge + 2 * 20];
        std::snprintf(message, sizeof message, kLogTableTooLarge, size, kMaxTableSize);
        WriteLog(message);
        break;
    }
    case TableContent::Unreadable:
        NoteTableUnreadable(tablePath, PlatformLastError());
        break;
    }
    PlatformCloseFile(table);
}
