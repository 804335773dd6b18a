#include "scheduler/activity_log.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {

char gLogPath[kPathSize] = "";

void Append(bool withTimestamp, const char* message)
{
    if (gLogPath[0] == '\0') {
        return;
    }
    FileHandle log = PlatformOpenLog(gLogPath);
    if (log == kNoFile) {
        return;
    }
    if (withTimestamp) {
        // A reading of its own: the tick time of a scan is never touched.
        ClockReading now;
        PlatformReadClock(&now);
        char stamp[64];
        int length =
            std::snprintf(stamp, sizeof stamp, kLogTimestampFormat, static_cast<unsigned>(now.local.tm_mday),
                          static_cast<unsigned>(now.local.tm_mon + 1), static_cast<unsigned>(now.local.tm_year + 1900),
                          static_cast<unsigned>(now.local.tm_hour), static_cast<unsigned>(now.local.tm_min),
                          static_cast<unsigned>(now.local.tm_sec));
        if (length > 0) {
            PlatformWriteFile(log, stamp, static_cast<size_t>(length));
        }
    }
    PlatformWriteFile(log, message, std::strlen(message));
    PlatformCloseFile(log);
}

}  // namespace

void SetActivityLog(const char* path)
{
    std::snprintf(gLogPath, sizeof gLogPath, "%s", path);
}

void WriteLog(const char* message)
{
    Append(true, message);
}

void ContinueLogLine(const char* message)
{
    Append(false, message);
}
