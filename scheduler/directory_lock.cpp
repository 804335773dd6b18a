/*
 * Locks the program folder once and then, on each check, locks it anew if the platform reports the
 * lock no longer held. The result of that second try decides both the log line and whether the run
 * goes on. Checks share the last error code logged, so a lasting failure is logged again only when
 * its code changes.
 */
#include "scheduler/directory_lock.h"

#include <cstdio>

#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"

namespace {
// The system's code of the last lock that could not be had anew, said once; 0 when none.
uint32_t gUnavailableSaid = 0;
}  // namespace

DirectoryLock TakeDirectoryLock()
{
    gUnavailableSaid = 0;
    return PlatformLockProgramDirectory(ProgramFolder());
}

bool KeepDirectoryLock(const char* lockPath)
{
    if (PlatformLockStillHeld(ProgramFolder())) {
        return true;
    }
    DirectoryLock lock = PlatformLockProgramDirectory(ProgramFolder());
    // Read at once, before formatting or logging can make system calls that replace the last
    // error.
    uint32_t error = lock == DirectoryLock::Unavailable ? PlatformLastError() : 0;
    char message[kLogMessageSize];
    switch (lock) {
    case DirectoryLock::Taken:
        gUnavailableSaid = 0;
        std::snprintf(message, sizeof message, kLogLockTakenAgain, lockPath);
        WriteLog(message);
        return true;
    case DirectoryLock::HeldByAnother:
        std::snprintf(message, sizeof message, kLogLockTakenOver, lockPath);
        WriteLog(message);
        return false;
    case DirectoryLock::Unavailable:
        if (error != gUnavailableSaid) {
            gUnavailableSaid = error;
            char reason[256];
            PlatformDescribeError(error, reason, sizeof reason);
            std::snprintf(message, sizeof message, kLogLockUnavailableAgain, lockPath, reason);
            WriteLog(message);
        }
        return true;
    }
    return true;
}
