// The startup list: commands of the settings file started once, when the
// scheduler starts.
#pragma once

#include "platform/platform.h"
#include "scheduler/scheduler_limits.h"

// Keys Run0 to Run31 of section Startup of the settings file.
inline constexpr char kStartupSection[] = "Startup";
using StartupKey = char[16];
using StartupValue = char[kStartupValueSize];

// Reads key `number` of the startup list into `key` (its name) and `value`;
// false when the value is empty or missing.
bool ReadStartupValue(SettingsHandle settings, int number, StartupKey& key, StartupValue& value);

// Starts the values of Run0 to Run31 of the open settings file in the order
// of their numbers, each with its launch report, and keeps them for the run:
// a start of a key asked for later starts what was read here.
void RunStartupList(SettingsHandle settings);

// The value of key `number` that the run's startup list read; null when it
// read none (no such key, or no startup list).
const char* StartupValueRead(uint32_t number);
// Nothing read, as before a run.
void ForgetStartupList();
