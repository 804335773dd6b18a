#include "scheduler/scheduler_run.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/catch_up.h"
#include "scheduler/command_launch.h"
#include "scheduler/directory_lock.h"
#include "scheduler/fleet_settings.h"
#include "scheduler/fleet_table.h"
#include "scheduler/guarded_files.h"
#include "scheduler/job_settings.h"
#include "scheduler/job_supervision.h"
#include "scheduler/log_messages.h"
#include "scheduler/log_settings.h"
#include "scheduler/metrics_file.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_now.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/settings_file.h"
#include "scheduler/spread_offset.h"
#include "scheduler/startup_list.h"
#include "scheduler/state_keeping.h"
#include "scheduler/table_scan.h"
#include "scheduler/tick_minutes.h"

std::atomic<bool> gStopFlag{false};

namespace {
uint32_t gRunEndError = 0;

// The first poll of a rhythm of kPollPeriodMs from `lastPoll` that is not
// before `now`, and never `lastPoll` itself (elapsed milliseconds).
int64_t NextPollOfTheRhythm(int64_t lastPoll, int64_t now)
{
    int64_t periods = (now - lastPoll + kPollPeriodMs - 1) / kPollPeriodMs;
    return lastPoll + (periods > 1 ? periods : 1) * kPollPeriodMs;
}

// Why the minutes before `tick` were missed: the machine slept; or the
// elapsed time since the last tick, which no setting of the clock moves,
// covers them, and the scheduler only looked too late; or else the clock
// was set forward over them.
MissedBecause WhyMissed(const TickMinutes& tick, bool resumed, int64_t sinceLastTickMs)
{
    if (resumed) {
        return MissedBecause::Slept;
    }
    return sinceLastTickMs >= (tick.minute - tick.missedFrom) * 60000 ? MissedBecause::Busy
                                                                      : MissedBecause::ClockSetForward;
}

// The section Fleet in force, or the fleet off with one line that says which
// value is not taken and why.
void BeginFleetFromSettings(SettingsHandle settings, const char* settingsPath)
{
    FleetSettings fleet;
    FleetSettingProblem problem;
    if (ReadFleetSettings(settings, settingsPath, &fleet, &problem) == FleetSettingsRead::Refused) {
        std::string message(sizeof kLogFleetSettingRefused + problem.value.size() + problem.why.size() + 64, '\0');
        std::snprintf(message.data(), message.size(), kLogFleetSettingRefused, problem.key, problem.value.c_str(),
                      problem.why.c_str());
        WriteLog(message.c_str());
    }
    BeginFleet(fleet);
}

}  // namespace

uint32_t RunEndError()
{
    return gRunEndError;
}

// The times the loop keeps:
//  - the minutes of tick_minutes: the last minute processed, as a minute of
//    UTC, or the start's. A tick is a minute after it: a clock set back by up
//    to five minutes brings none until it passes that minute again, and
//    otherwise a tick is a change of the minute number, so a minute that no
//    poll sees is never caught up, and a jump of the clock to the same
//    minute number is no tick.
//  - the tick: the minute of the poll that saw it, its local time and its
//    place among the zone's changes. Every line of that tick's scan is
//    matched against it, however long it takes.
//  - no tick before: after a setting of the clock, the elapsed time of the
//    poll that may tick.
// A poll comes at the start of each minute (later by the host's spread), so that a tick is seen within
// milliseconds of it. Where the platform cannot tell of a setting of the
// clock, polls come at most kPollPeriodMs apart instead. Where it can, the
// poll after a setting comes when those polls would have come, not at once:
// just after a minute begins, a time service that sets the clock back by a
// fraction of a second would otherwise have that poll see the minute
// before, and both minutes would run again. Only the tick waits for it: a
// stop or a job's end is seen at once, as ever. The state and the metrics
// are written at the polls, when they have changed and enough time has
// passed since their last write; the pause ends for the next that is due.
RunEnd RunScheduler(const ProgramFiles& files, ReportRunning reportRunning, ClockNotices clockNotices)
{
    ClockReading now;
    PlatformReadClock(&now);

    // The program folder, held for the run: every file of it is opened by
    // its name relative to it. Without it there is no lock to take.
    if (!HoldProgramFolder(files.directory)) {
        gRunEndError = PlatformLastError();
        return RunEnd::LockUnavailable;
    }
    // A second scheduler beside the first would start every job twice.
    DirectoryLock lock = TakeDirectoryLock();
    if (lock != DirectoryLock::Taken) {
        gRunEndError = lock == DirectoryLock::Unavailable ? PlatformLastError() : 0;
        ReleaseProgramFolder();
        return lock == DirectoryLock::HeldByAnother ? RunEnd::AlreadyRunning : RunEnd::LockUnavailable;
    }
    SetActivityLog(files.log);
    ForgetFileVerdicts();
    if (!reportRunning()) {
        WriteLog(kLogCantRunService);
        PlatformUnlockProgramDirectory();
        ReleaseProgramFolder();
        return RunEnd::CantRunService;
    }
    const uint32_t pauseLimit = PlatformWatchClock(clockNotices) ? kPauseWithoutLimit : kPollPeriodMs;
    WriteLog(kLogServiceStarted);
    BeginStateKeeping(files.directory);
    // Taken from now on, answered from the first poll: a key of the startup
    // list once the list has read it.
    BeginRunRequests();
    StartFromSettingsFile(files.settings);
    BeginMetrics(JobSettingsOfRun(), files.table, files.fleetTable);
    const uint32_t catchUpHours = JobSettingsOfRun().catchUpHours;
    BeginTickMinutes(now, HostMinutesLateMs(JobSettingsOfRun().spreadSeconds), catchUpHours != 0);
    // The start's minute is one the run is up for.
    BeginCatchUp(catchUpHours);
    PlatformResumedSinceLastLook();  // where later looks count from
    NoteMinuteUp(FirstTickMinute());
    CatchUpAtStart(files.table, files.fleetTable, FirstTickMinute());
    int64_t lastTick = PlatformElapsedMilliseconds();

    RunEnd end = RunEnd::Stopped;
    int64_t noTickBefore = PlatformElapsedMilliseconds();
    while (!gStopFlag.load()) {
        // A job that has ended is logged before the scan, whose overlaps it
        // no longer is, and before a start asked for now, for the same reason.
        PollWatchedJobs();
        StartThoseWhoseOverlapEnded();
        ServeRunRequests(files.table, files.fleetTable);
        StartFleetRuns();
        StartCatchUpsDue();
        int64_t elapsed = PlatformElapsedMilliseconds();
        if (elapsed < noTickBefore) {
            PlatformPause(PauseBeforeCatchUp(PauseBeforeJobDeadline(static_cast<uint32_t>(noTickBefore - elapsed))));
            continue;
        }
        PlatformReadClock(&now);
        TickMinutes tick;
        if (TickDue(now, &tick)) {
            const bool resumed = PlatformResumedSinceLastLook();
            const int64_t sinceLastTick = PlatformElapsedMilliseconds() - lastTick;
            lastTick += sinceLastTick;
            // The folder and its lock as they are now, before its table is read.
            FollowProgramFolder();
            if (!KeepDirectoryLock(files.lock)) {
                end = RunEnd::LockTakenOver;
                break;
            }
            KeepRunRequests();
            ScanScheduleTable(files.table, tick);
            // The missed minutes' lines after the minute's own, which they must not hold back.
            CatchUpAtTick(files.table, files.fleetTable, tick, WhyMissed(tick, resumed, sinceLastTick));
            NoteTickForMetrics({tick.minute * 60, now.utcOffsetMinutes, true});
            // After the ordinary starts, which never wait on the store.
            ScanFleetTable(files.fleetTable, tick);
            TickDone(tick);
            NoteMinuteUp(tick.minute);
            PlatformReadClock(&now);  // the scan took its time
            if (MinuteOfReading(now, MinutesReadLateMs()) != tick.minute) {
                continue;  // it outlasted its minute: the next poll comes at once
            }
        }
        KeepStateWhenDue();
        KeepMetricsWhenDue();
        int64_t lastPoll = PlatformElapsedMilliseconds();
        uint32_t pause =
            PauseBeforeCatchUp(PauseBeforeMetricsWrite(PauseBeforeStateWrite(PauseBeforeJobDeadline(pauseLimit))));
        if (PlatformPauseUntilNextMinute(now, pause, MinutesReadLateMs())) {
            noTickBefore = NextPollOfTheRhythm(lastPoll, PlatformElapsedMilliseconds());
        }
    }
    DropCatchUps();
    EndFleet();
    EndSupervision();
    EndRunRequests();
    EndMetrics();
    EndStateKeeping();
    WriteLog(kLogServiceStopped);
    PlatformUnlockProgramDirectory();
    ReleaseProgramFolder();
    return end;
}

void StartFromSettingsFile(const char* settingsPath)
{
    ForgetStartupList();
    // Whoever may change the settings may have anything started, or end jobs.
    // One that is not there, or cannot be opened, reads as one without keys.
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(settingsPath, FileUse::Settings, &verdict);
    if (!MayUseFile(GuardedFile::Settings, settingsPath, verdict) && verdict.trust != Trust::Unopened) {
        if (file != kNoFile) {
            PlatformCloseFile(file);
        }
        BeginSupervision(JobSettings{});
        BeginFleet(FleetSettings{});
        return;
    }
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(file, settingsPath, &settings, &size)) {
        char message[sizeof kLogSettingsTooLarge + 2 * 20];
        std::snprintf(message, sizeof message, kLogSettingsTooLarge, size, kMaxSettingsSize);
        WriteLog(message);
        BeginSupervision(JobSettings{});
        BeginFleet(FleetSettings{});
        return;
    }
    // Before the startup list, whose lines may come in a burst.
    SetLogRotation(ReadLogSettings(settings));
    // The startup list's commands are jobs too: watched as the settings say.
    BeginSupervision(ReadJobSettings(settings));
    BeginFleetFromSettings(settings, settingsPath);
    RunStartupList(settings);
    PlatformCloseSettings(settings);
}

RunEnd RunFromProgramDirectory(ReportRunning reportRunning, ClockNotices clockNotices)
{
    ProgramFiles files;
    if (!ResolveProgramFiles(&files)) {
        return RunEnd::ProgramDirectoryTooLong;
    }
    return RunScheduler(files, reportRunning, clockNotices);
}

void RequestStop()
{
    gStopFlag.store(true);
    PlatformWakePause();
}
