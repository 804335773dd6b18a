// The three files of the program, each beside the program's executable.
#pragma once

#include "scheduler/scheduler_limits.h"

inline constexpr char kTableFileName[] = "VeskNT.tab";
inline constexpr char kSettingsFileName[] = "VeskNT.ini";
inline constexpr char kLogFileName[] = "VeskNT.log";

// Bare names until the run resolves them to full paths, once per process.
extern char gTablePath[kPathSize];
extern char gSettingsPath[kPathSize];
extern char gLogPath[kPathSize];

// Replaces the bare name in `name` by its full path in the program directory.
// When that path cannot be had whole, the name becomes empty, so that the file
// is never looked for cut short or in the current directory; returns false.
bool ResolveProgramFile(char* name);
