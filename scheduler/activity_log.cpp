#include "scheduler/activity_log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/guarded_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"

namespace {

char gLogPath[kPathSize] = "";
uint64_t gMaxLogBytes = 0;  // 0: never rotated
uint32_t gLogKeep = kDefaultLogKeep;
// The names of the renamed logs would not fit in a path: nothing is renamed.
bool gRotationTooLong = false;
// The last message written left its line open (a launch report waiting for
// its end). When that end is lost, the next line begins with a line end of
// its own, so that it is never glued to the report.
bool gLineLeftOpen = false;

// VeskNT.log.N; false when the path does not fit, and then nothing is renamed.
bool RotatedName(uint32_t number, char (&path)[kPathSize])
{
    int length = std::snprintf(path, sizeof path, "%s.%u", gLogPath, static_cast<unsigned>(number));
    return length > 0 && static_cast<size_t>(length) < sizeof path &&
           static_cast<size_t>(length) <= PlatformLongestPath();
}

// The renamed logs are moved up to the first free number (the last one
// removed when none is free), then the log becomes VeskNT.log.1. A file that
// cannot be moved, held by a reader, stops it there: every file still has a
// name of the rotation, and the next line tries again from where it stopped,
// so no retry removes a second file. So does a name that holds anything but
// a plain file of the scheduler's. Each is renamed by its name in the log's
// folder.
void RotateLog()
{
    if (gRotationTooLong) {
        return;
    }
    char from[kPathSize];
    char to[kPathSize];
    uint32_t free = 1;
    RenamedLog found = RenamedLog::Found;
    while (free <= gLogKeep && RotatedName(free, to) && (found = FindRenamedLog(to)) == RenamedLog::Found) {
        ++free;
    }
    if (found == RenamedLog::Refused) {
        return;
    }
    if (free > gLogKeep) {
        free = gLogKeep;
        if (!RotatedName(free, to) || !RemoveFileOfPath(to)) {
            return;
        }
    }
    for (uint32_t number = free; number > 1; --number) {
        if (!RotatedName(number - 1, from) || !RotatedName(number, to) || !RenameFileOfPath(from, to)) {
            return;
        }
    }
    if (RotatedName(1, to)) {
        RenameFileOfPath(gLogPath, to);
    }
}

// Whether `length` more bytes would take the open log past its size. An
// empty log takes any line: nothing would make room for it.
bool WouldPassTheSize(FileHandle log, size_t length)
{
    uint64_t size = 0;
    return gMaxLogBytes != 0 && PlatformGetFileSize(log, &size) && size != 0 && size + length > gMaxLogBytes;
}

void Append(bool withTimestamp, const char* message)
{
    if (gLogPath[0] == '\0') {
        return;
    }
    char stamp[64];
    size_t stampLength = 0;
    if (withTimestamp) {
        // A reading of its own: the tick time of a scan is never touched.
        ClockReading now;
        PlatformReadClock(&now);
        int length =
            std::snprintf(stamp, sizeof stamp, kLogTimestampFormat, static_cast<unsigned>(now.local.tm_mday),
                          static_cast<unsigned>(now.local.tm_mon + 1), static_cast<unsigned>(now.local.tm_year + 1900),
                          static_cast<unsigned>(now.local.tm_hour), static_cast<unsigned>(now.local.tm_min),
                          static_cast<unsigned>(now.local.tm_sec));
        stampLength = length > 0 ? static_cast<size_t>(length) : 0;
    }
    size_t messageLength = std::strlen(message);
    FileHandle log = OpenActivityLog(gLogPath);
    if (log == kNoFile) {
        return;
    }
    // Only the start of a line may rotate the log, so that a line is never
    // split: the end of a launch report follows its start, even past the size.
    if (withTimestamp && WouldPassTheSize(log, stampLength + messageLength)) {
        PlatformCloseFile(log);
        // A rename that fails leaves the log as it is, and the line goes there.
        RotateLog();
        log = OpenActivityLog(gLogPath);
        if (log == kNoFile) {
            return;
        }
    }
    // A new file (the log rotated, moved or removed meanwhile) has no line
    // left open in it.
    uint64_t size = 0;
    if (withTimestamp && gLineLeftOpen && PlatformGetFileSize(log, &size) && size != 0) {
        PlatformWriteFile(log, kLogLineEnd, sizeof kLogLineEnd - 1);
    }
    // The stamp and its message in one write where they fit together, so
    // that a line costs one call and no other writer's line comes between.
    char joined[sizeof stamp + kLogMessageSize];
    if (stampLength != 0 && stampLength + messageLength <= sizeof joined) {
        std::memcpy(joined, stamp, stampLength);
        std::memcpy(joined + stampLength, message, messageLength);
        PlatformWriteFile(log, joined, stampLength + messageLength);
    } else {
        if (stampLength != 0) {
            PlatformWriteFile(log, stamp, stampLength);
        }
        PlatformWriteFile(log, message, messageLength);
    }
    PlatformCloseFile(log);
    gLineLeftOpen = messageLength < 2 || std::strcmp(message + messageLength - 2, kLogLineEnd) != 0;
}

}  // namespace

void SetActivityLog(const char* path)
{
    std::snprintf(gLogPath, sizeof gLogPath, "%s", path);
    gMaxLogBytes = 0;
    gLogKeep = kDefaultLogKeep;
    gRotationTooLong = false;
    gLineLeftOpen = false;
}

void SetLogRotation(const LogSettings& settings)
{
    gMaxLogBytes = static_cast<uint64_t>(settings.maxSizeKB) * 1024;
    gLogKeep = settings.keep;
    // The last copy has the longest name: where it does not fit, no name of
    // the rotation is used, so that no copy is renamed part of the way.
    char last[kPathSize];
    gRotationTooLong = gMaxLogBytes != 0 && !RotatedName(gLogKeep, last);
    if (gRotationTooLong) {
        char message[sizeof kLogRotationTooLong + 2 * kPathSize + 32];
        std::snprintf(message, sizeof message, kLogRotationTooLong, gLogPath, gLogPath, static_cast<unsigned>(gLogKeep),
                      PlatformLongestPath());
        WriteLog(message);
    }
}

void WriteLog(const char* message)
{
    Append(true, message);
}

void ContinueLogLine(const char* message)
{
    Append(false, message);
}
