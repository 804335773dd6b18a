// The files of the program, each beside the program's executable, in the
// folder the run holds by handle.
#pragma once

#include "scheduler/scheduler_limits.h"

inline constexpr char kTableFileName[] = "VeskNT.tab";
inline constexpr char kSettingsFileName[] = "VeskNT.ini";
inline constexpr char kLogFileName[] = "VeskNT.log";
// The lines that run on one host of a fleet at each minute they are due.
inline constexpr char kFleetTableFileName[] = "VeskNT.fleet.tab";

struct ProgramFiles {
    char directory[kPathSize];  // with its trailing separator
    char table[kPathSize];
    char fleetTable[kPathSize];  // kFleetTableFileName
    char settings[kPathSize];
    char log[kPathSize];
    char lock[kPathSize];  // kLockFileName
};

// The full paths of the program directory and its files. False when they
// cannot be had whole: the paths are then empty, so that no file is ever
// looked for cut short or in the current directory.
bool ResolveProgramFiles(ProgramFiles* files);
