// The scheduler run: start, the minute loop and the stop.
#pragma once

#include <atomic>

// Raised once by RequestStop, never cleared.
extern std::atomic<bool> gStopFlag;

// How a run ended. Only a run that took the lock of its program directory
// writes to the activity log or starts anything.
enum class RunEnd {
    Stopped,                  // the stop flag was seen, and the stop message written
    CantRunService,           // the RUNNING report was refused
    ProgramDirectoryTooLong,  // the paths of the program's files cannot be had whole
    AlreadyRunning,           // another scheduler runs from the program directory
};

// The whole life of the scheduler; returns once the stop flag has been seen,
// or at once when the run cannot begin.
RunEnd RunScheduler();

// Raises the stop flag and ends the pause under way. Safe from any thread.
void RequestStop();
