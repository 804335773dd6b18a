// The scheduler run: start, the minute loop and the stop.
#pragma once

#include <atomic>

// Raised once by RequestStop, never cleared.
extern std::atomic<bool> gStopFlag;

// The whole life of the scheduler; returns once the stop flag has been seen.
void RunScheduler();

// Raises the stop flag and ends the pause under way. Safe from any thread.
void RequestStop();
