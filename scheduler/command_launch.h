// Starting commands: one command line as a process, and the startup list.
#pragma once

#include "scheduler/scheduler_limits.h"

// The startup list: keys Run0 to Run31 of section Startup of the settings file.
using StartupKey = char[16];
using StartupValue = char[kStartupValueSize];

// Reads key `number` of the startup list into `key` (its name) and `value`;
// false when the value is empty or missing.
bool ReadStartupValue(const char* settingsPath, int number, StartupKey& key, StartupValue& value);

// Starts `commandLine` as an independent process and returns without waiting
// for it. A command line longer than kMaxCommandLength is never started.
bool LaunchCommand(const char* commandLine);

// The launch report around one start: a timestamped "Try to run task" line,
// the start, and " - success." or " - failure." to end that line.
void LaunchAndReport(const char* commandLine);

// Starts the values of Run0 to Run31 of section Startup of the settings file,
// in the order of their numbers, each with its launch report.
void RunStartupList(const char* settingsPath);
