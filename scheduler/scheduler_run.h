// The scheduler run: start, the minute loop and the stop.
#pragma once

#include <atomic>

#include "platform/platform.h"
#include "scheduler/program_files.h"

// Raised once by RequestStop, never cleared.
extern std::atomic<bool> gStopFlag;

// How a run ended. Only a run that took the lock of its program directory
// writes to the activity log or starts anything.
enum class RunEnd {
    Stopped,                  // the stop flag was seen, and the stop message written
    CantRunService,           // the RUNNING report was refused
    ProgramDirectoryTooLong,  // the paths of the program's files cannot be had whole
    AlreadyRunning,           // another scheduler runs from the program directory
    LockUnavailable,          // the lock of the program directory cannot be had: RunEndError says why
    LockTakenOver,            // its lock was replaced, and another scheduler holds the new one: the run stopped
};

// The system's code of why the last run could not have its lock.
uint32_t RunEndError();

// Tells whoever hosts the run that it runs: the service controller, or no
// one in the console. False when the report was refused.
using ReportRunning = bool (*)();

// The whole life of the scheduler over the program's files; returns once
// the stop flag has been seen, or at once when the run cannot begin. The
// notices of settings of the clock come as `clockNotices` says: from the
// system, or from the host through PlatformClockWasSet.
RunEnd RunScheduler(const ProgramFiles& files, ReportRunning reportRunning, ClockNotices clockNotices);

// The same from the program's own directory, whose files it resolves first.
RunEnd RunFromProgramDirectory(ReportRunning reportRunning, ClockNotices clockNotices);

// What a run does first, from the settings file, which it opens once: the
// section Jobs, whose settings hold for the whole run, then the startup
// list. A file too large to be read is logged instead, and the run goes on
// with the default job settings and no startup list.
void StartFromSettingsFile(const char* settingsPath);

// Raises the stop flag and ends the pause under way. Safe from any thread.
void RequestStop();
