// The jobs the scheduler has started, watched until they end when the
// settings ask for it: their end lines, overlaps and time limits. The start
// itself and its report are command_launch's; the output's folder and files
// are job_output's. Everything here runs on the scheduler's thread; the
// platform's watchers only hand outcomes over. Without watching, none of it
// does anything.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "scheduler/job_settings.h"

// The settings of this run, from its start on, with no job watched yet.
void BeginSupervision(const JobSettings& settings);

// Whether this run watches the jobs it starts: its settings ask for it.
bool IsWatchingJobs();
// The settings of this run.
const JobSettings& JobSettingsOfRun();

// Writes the log line that `commandLine` is not started and returns true
// when overlaps are skipped and the job it started before still runs; false,
// writing nothing, when it may start now. `since`, when given, receives the
// local time that job started at.
bool SkipOverlappingStart(const char* commandLine, std::tm* since = nullptr);

// With overlaps skipped, a start whose job of the same command line reaches
// its time limit before this minute ends (or has reached it, and is being
// ended) waits for that job's end instead of being skipped: the job is ended
// at its limit first, and this start follows in the same minute. True when
// the start of `commandLine` for `entry` waits so; it is then taken back by
// TakeStartAfterOverlap once the job has ended, or, should the minute end
// first, dropped with the line that it is not started.
bool WaitForOverlapToEnd(const char* commandLine, const EntryRef& entry);
// A start that waited for its overlap to end, and may now be made; false
// when there is none.
bool TakeStartAfterOverlap(std::string* commandLine, EntryRef* entry);

// How the settings ask every start to be watched: unwatched without
// watching, watched to be ended with a time limit, watched otherwise.
Supervision SupervisionOfStarts();

// Watches the job that `commandLine` has just started as `supervision`
// asked, for its end line, its overlaps and its time limit. True when it was
// to be ended at its time limit and cannot be: its launch report says so.
// A start that the system could not watch (kNoJob) runs on unwatched. A job
// started watched where the settings ask for no watching (for one who waits
// for its end) is watched all the same, and gets no end line.
bool WatchStartedJob(const char* commandLine, Supervision supervision, const StartedJob& started);

// Each watched job's outcome as it is taken, after its end line: whether it
// was ended at its time limit. One listener at a time; null for none.
using OutcomeListener = void (*)(const JobOutcome& outcome, bool timedOut);
void ListenToOutcomes(OutcomeListener listener);

// Whether the settings ask for warning events of failed starts and jobs.
bool JobEventsAsked();

// The end lines, events and released outputs of the jobs that have ended
// meanwhile, after a launch report.
void ReportEndedJobs();

// One poll's share: the end lines of the jobs that have ended, and the
// time limits that have been reached.
void PollWatchedJobs();

// The pause that brings the next poll in time for the next time limit, at
// most `pause`.
uint32_t PauseBeforeJobDeadline(uint32_t pause);

// At the stop: the end lines still due and how many jobs run on; they are
// left running, unwatched.
void EndSupervision();
