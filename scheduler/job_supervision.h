// The jobs the scheduler has started, watched until they end: their ends
// for the entries' states, and, as the settings ask, their end lines,
// overlaps and time limits. The start itself and its report are
// command_launch's; the output's folder and files are job_output's.
// Everything here runs on the scheduler's thread; the platform's watchers
// only hand outcomes over. Without section Jobs a job is watched for its
// end alone, which the log does not show.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "scheduler/entry_state.h"
#include "scheduler/job_settings.h"

// The settings of this run, from its start on, with no job watched yet.
void BeginSupervision(const JobSettings& settings);

// Whether this run's settings ask for anything of its jobs beyond their
// ends (end lines, overlaps, time limits, events, output).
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
bool WaitForOverlapToEnd(const char* commandLine, const EntryRef& entry, std::string_view text, uint32_t occurrence);
// A start that waited for its overlap to end, and may now be made; false
// when there is none. The entry's state is known by `text` and `occurrence`
// (as a start's origin gives them), kept while the start waits.
bool TakeStartAfterOverlap(std::string* commandLine, EntryRef* entry, std::string* text, uint32_t* occurrence);

// How every start is watched: to be ended with a time limit, watched
// otherwise, for its end.
Supervision SupervisionOfStarts();

// Watches the job that `commandLine` has just started for the entry of
// `key`, as `supervision` asked, for its end, its end line, its overlaps
// and its time limit. True when it was to be ended at its time limit and
// cannot be: its launch report says so. A start that the system could not
// watch (kNoJob) runs on unwatched.
bool WatchStartedJob(const char* commandLine, const EntryKeyView& key, Supervision supervision,
                     const StartedJob& started);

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
