// The jobs the scheduler has started, watched until they end when the
// settings ask for it: their end lines, overlaps and time limits. Everything
// here runs on the scheduler's thread; the platform's watchers only hand
// outcomes over. Without watching, none of it does anything.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scheduler/job_settings.h"

// The settings of this run, from its start on, with no job watched yet.
void BeginSupervision(const JobSettings& settings);

// Whether this run watches the jobs it starts: its settings ask for it.
bool IsWatchingJobs();

// Writes the log line that `commandLine` is not started and returns true
// when overlaps are skipped and the job it started before still runs; false,
// writing nothing, when it may start now.
bool SkipOverlappingStart(const char* commandLine);

// Starts `commandLine` as a watched job, as LaunchCommand starts a process.
// With section Jobs' Output, its output goes to a file named after the
// minute and `origin`.
bool StartWatchedJob(const char* commandLine, const char* origin, ProgramCandidates* refused, uint32_t* error);

// Whether the settings ask for warning events of failed starts and jobs.
bool JobEventsAsked();

// What follows a launch report: the line for a job that cannot be ended at
// its time limit, and the end lines of the jobs that have ended meanwhile.
void ReportAfterLaunch();

// One poll's share: the end lines of the jobs that have ended, and the
// time limits that have been reached.
void PollWatchedJobs();

// The pause that brings the next poll in time for the next time limit, at
// most `pause`.
uint32_t PauseBeforeJobDeadline(uint32_t pause);

// At the stop: the end lines still due and how many jobs run on; they are
// left running, unwatched.
void EndSupervision();
