// Starting commands: one command line as a process, and the startup list.
#pragma once

#include "platform/platform.h"
#include "scheduler/scheduler_limits.h"

// The startup list: keys Run0 to Run31 of section Startup of the settings file.
inline constexpr char kStartupSection[] = "Startup";
using StartupKey = char[16];
using StartupValue = char[kStartupValueSize];

// Opens the settings file for the startup list; false, with its size, when
// it is too large to be read (every key then reads as missing).
bool OpenStartupList(const char* settingsPath, SettingsHandle* settings, uint64_t* size);

// Reads key `number` of the startup list into `key` (its name) and `value`;
// false when the value is empty or missing.
bool ReadStartupValue(SettingsHandle settings, int number, StartupKey& key, StartupValue& value);

// The files a command's program could be, as the log and the check name them:
// "a", "b" and 2 more.
using CandidateList = char[kListedCandidates * (kPathSize + 4) + 32];
void ListCandidates(const ProgramCandidates& candidates, CandidateList& list);

// Starts `commandLine` as an independent process and returns without waiting
// for it. A command line longer than kMaxCommandLength is never started (the
// platform refuses it), nor one whose program path could name more than one
// file: `refused` then receives the files, and its count is more than one.
bool LaunchCommand(const char* commandLine, ProgramCandidates* refused);

// The launch report around one start: a timestamped "Try to run task" line,
// the start, and " - success." or " - failure." to end that line; for a
// refused start one more line names the files its program could be. With
// overlaps skipped, a command whose job still runs gets one line instead.
// Lines about watched jobs never come between the halves of the report.
void LaunchAndReport(const char* commandLine);

// Reads the settings file, once: first the section Jobs, whose settings
// hold for the whole run (the startup list's commands are jobs too), then
// the values of Run0 to Run31 of section Startup, which it starts in the
// order of their numbers, each with its launch report.
void RunStartupList(const char* settingsPath);
