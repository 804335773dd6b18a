// Starting commands: one command line as a process, with its launch report.
#pragma once

#include "platform/platform.h"
#include "scheduler/scheduler_limits.h"

// The files a command's program could be, as the log and the check name them:
// "a", "b" and 2 more.
using CandidateList = char[kListedCandidates * (kPathSize + 4) + 32];
void ListCandidates(const ProgramCandidates& candidates, CandidateList& list);

// Starts `commandLine` as an independent process and returns without waiting
// for it. A command line longer than kMaxCommandLength is never started (the
// platform refuses it), nor one whose program path could name more than one
// file: `refused` then receives the files, and its count is more than one.
// A start that fails leaves the system's code in `error`.
// `origin` names where it comes from ("line12", "Run3"), for its output file.
bool LaunchCommand(const char* commandLine, const char* origin, ProgramCandidates* refused, uint32_t* error);

// The launch report around one start: a timestamped "Try to run task" line,
// the start, and " - success." or " - failure." to end that line; for a
// refused start one more line names the files its program could be, for
// another failure one more line gives the system's reason; with Events=1 a
// failure is also a warning event. With
// overlaps skipped, a command whose job still runs gets one line instead.
// Lines about watched jobs never come between the halves of the report.
void LaunchAndReport(const char* commandLine, const char* origin);
