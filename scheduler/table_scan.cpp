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

// Where the next `mark` lies at or after `from`, or `end` when there is none.
const char* FindNext(const char* from, const char* end, char mark)
{
    const void* found = std::memchr(from, mark, static_cast<size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

void ScanTableContent(const char* content, size_t length, const std::tm* tickTime)
{
    // Each carriage return and each line feed is looked for once.
    const char* end = content + length;
    const char* nextReturn = FindNext(content, end, '\r');
    const char* nextFeed = FindNext(content, end, '\n');
    for (const char* start = content; start < end;) {
        if (nextReturn < start) {
            nextReturn = FindNext(start, end, '\r');
        }
        if (nextFeed < start) {
            nextFeed = FindNext(start, end, '\n');
        }
        const char* stop = nextReturn < nextFeed ? nextReturn : nextFeed;
        size_t lineLength = static_cast<size_t>(stop - start);
        if (lineLength > 0 && lineLength <= kMaxLineLength) {
            char line[kLineSize];
            std::memcpy(line, start, lineLength);
            line[lineLength] = '\0';
            HandleLine(line, tickTime);
        }
        start = stop + 1;
    }
}

void ScanScheduleTable(const char* tablePath, const std::tm* tickTime)
{
    FileHandle table = PlatformOpenTable(tablePath);
    if (table == kNoFile) {
        return;
    }
    // The table stays open, so that others may read and write it but not
    // delete it, until its last line has been handled and its commands started.
    size_t size = 0;
    if (PlatformGetFileSize(table, &size) && size <= SIZE_MAX - kReadSlack) {
        size_t capacity = size + kReadSlack;
        char* content = new (std::nothrow) char[capacity];
        size_t length = 0;
        if (content != nullptr && PlatformReadFile(table, content, capacity, &length)) {
            ScanTableContent(content, length, tickTime);
        }
        delete[] content;
    }
    PlatformCloseFile(table);
}
