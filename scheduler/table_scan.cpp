#include "scheduler/table_scan.h"

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/scheduler_limits.h"

namespace {

void HandleLine(const char* line, const std::tm* tickTime)
{
    char command[kCommandSize];
    if (EntryMatches(line, command, tickTime)) {
        LaunchAndReport(command);
    }
}

}  // namespace

void ScanTableContent(const char* content, size_t length, const std::tm* tickTime)
{
    ForEachTableLine(content, length, [tickTime](const char* start, size_t lineLength) {
        if (lineLength > 0 && lineLength <= kMaxLineLength) {
            char line[kLineSize];
            std::memcpy(line, start, lineLength);
            line[lineLength] = '\0';
            HandleLine(line, tickTime);
        }
    });
}

char* ReadTableContent(FileHandle table, size_t* length)
{
    size_t size = 0;
    if (!PlatformGetFileSize(table, &size) || size > SIZE_MAX - kReadSlack) {
        return nullptr;
    }
    size_t capacity = size + kReadSlack;
    char* content = new (std::nothrow) char[capacity];
    if (content != nullptr && !PlatformReadFile(table, content, capacity, length)) {
        delete[] content;
        return nullptr;
    }
    return content;
}

void ScanScheduleTable(const char* tablePath, const std::tm* tickTime)
{
    FileHandle table = PlatformOpenTable(tablePath);
    if (table == kNoFile) {
        return;
    }
    // The table stays open, so that others may read and write it but not
    // delete it, until its last line has been handled and its commands started.
    size_t length = 0;
    if (char* content = ReadTableContent(table, &length)) {
        ScanTableContent(content, length, tickTime);
        delete[] content;
    }
    PlatformCloseFile(table);
}
