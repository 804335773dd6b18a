#include "framework/debug_mode.h"

#include <cstdio>

#include "framework/messages.h"
#include "framework/service_names.h"
#include "platform/platform.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/scheduler_run.h"

namespace {
// No service controller to tell.
bool ReportRunningToNoOne()
{
    return true;
}

// No event log either; natively the system log takes what it would.
void ReportToSystemLog(const HostEvent& event)
{
    PlatformWriteSystemLog(event.id == kEventProblem, event.text);
}
}  // namespace

int RunDebugMode()
{
    std::printf(kConsoleDebugging, kDisplayName);
    std::fflush(stdout);
    PlatformAddConsoleCtrlHandler(ConsoleCtrlHandler);  // without it Ctrl+C ends the process at once
    SetHostReport(ReportToSystemLog);
    RunEnd end = RunFromProgramDirectory(ReportRunningToNoOne, ClockNotices::FromTheSystem);
    if (end == RunEnd::AlreadyRunning || end == RunEnd::LockUnavailable || end == RunEnd::LockTakenOver) {
        char directory[kPathSize];
        if (!PlatformProgramDirectory(directory, sizeof directory)) {
            directory[0] = '\0';
        }
        if (end == RunEnd::AlreadyRunning) {
            std::printf(kConsoleAlreadyRunning, directory);
        } else if (end == RunEnd::LockTakenOver) {
            std::printf(kConsoleLockTakenOver, directory);
        } else {
            char reason[256];
            PlatformDescribeError(RunEndError(), reason, sizeof reason);
            std::printf(kConsoleLockUnavailable, directory, kLockFileName, reason);
            // Left by a run of another account (root's, or the system's), or
            // made into something else: it is removed by hand, as no run can
            // tell whether another holds it.
            if (PlatformErrorMeansDenied(RunEndError()) || PlatformErrorMeansNotAFile(RunEndError())) {
                std::printf(kConsoleLockRemedy, directory, directory, kLockFileName);
            }
        }
    } else if (end == RunEnd::ProgramDirectoryTooLong) {
        std::printf(kConsoleDirectoryTooLong, static_cast<int>(kPathSize - 1));
    }
    std::fflush(stdout);
    return end == RunEnd::Stopped ? 0 : 1;
}

bool ConsoleCtrlHandler(uint32_t eventCode)
{
    if (eventCode != kConsoleCtrlC && eventCode != kConsoleCtrlBreak) {
        return false;
    }
    std::printf(kConsoleStopping, kDisplayName);
    std::fflush(stdout);
    RequestStop();
    return true;
}
