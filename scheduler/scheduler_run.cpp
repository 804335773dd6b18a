#include "scheduler/scheduler_run.h"

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/command_launch.h"
#include "scheduler/job_supervision.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

std::atomic<bool> gStopFlag{false};

namespace {

// The times the loop keeps:
//  - the last processed minute: the minute number (0-59) of the last tick, or
//    of the start. A tick is a change of the minute number, nothing else, so a
//    minute that no poll sees is never caught up, and a jump of the clock to
//    the same minute number is no tick.
//  - the tick time: the local time of the poll that saw a new minute. Every
//    line of that tick's scan is matched against it, however long it takes.
//  - the pause: polls come at most kPollPeriodMs apart so that a change of the
//    clock is seen soon, and one comes at the start of each minute so that a
//    tick is seen within milliseconds of it.
uint32_t PauseBeforeNextPoll(const ClockReading& now)
{
    int second = now.local.tm_sec > 59 ? 59 : now.local.tm_sec;  // a leap second counts as the last one
    uint32_t untilNextMinute = static_cast<uint32_t>((59 - second) * 1000 + (1000 - now.millisecond));
    return untilNextMinute < kPollPeriodMs ? untilNextMinute : kPollPeriodMs;
}

}  // namespace

RunEnd RunScheduler(const ProgramFiles& files, ReportRunning reportRunning)
{
    ClockReading now;
    PlatformReadClock(&now);
    int lastProcessedMinute = now.local.tm_min;

    // A second scheduler beside the first would start every job twice.
    if (!PlatformLockProgramDirectory()) {
        return RunEnd::AlreadyRunning;
    }
    SetActivityLog(files.log);
    if (!reportRunning()) {
        WriteLog(kLogCantRunService);
        PlatformUnlockProgramDirectory();
        return RunEnd::CantRunService;
    }
    WriteLog(kLogServiceStarted);
    SuperviseJobs(JobSettings{});  // until the settings file says otherwise
    RunStartupList(files.settings);

    while (!gStopFlag.load()) {
        // A job that has ended is logged before the scan, whose overlaps it
        // no longer is.
        WatchJobs();
        PlatformReadClock(&now);
        if (now.local.tm_min != lastProcessedMinute) {
            std::tm tickTime = now.local;
            ScanScheduleTable(files.table, &tickTime);
            lastProcessedMinute = tickTime.tm_min;
            PlatformReadClock(&now);  // the scan took its time
        }
        PlatformPause(PauseBeforeJobDeadline(PauseBeforeNextPoll(now)));
    }
    EndSupervision();
    WriteLog(kLogServiceStopped);
    PlatformUnlockProgramDirectory();
    return RunEnd::Stopped;
}

RunEnd RunFromProgramDirectory(ReportRunning reportRunning)
{
    ProgramFiles files;
    if (!ResolveProgramFiles(&files)) {
        return RunEnd::ProgramDirectoryTooLong;
    }
    return RunScheduler(files, reportRunning);
}

void RequestStop()
{
    gStopFlag.store(true);
    PlatformWakePause();
}
