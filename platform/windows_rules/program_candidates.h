// The program of a Windows command line, found as CreateProcess finds it when
// it is given no application name, so that the scheduler can see every file
// the line could start before anything is started.
#pragma once

#include <cstddef>

#include "platform/processes.h"

// Looks one name up as the system's search does. True when it names a
// regular file; `path` then holds its full path, or "" when that does not fit.
using FindProgramFile = bool (*)(const char* name, char* path, size_t size, void* context);

// A resolution that has found nothing yet: the line as it is, no candidate.
void BeginResolution(const char* commandLine, ProgramResolution* resolution);

// True when the start of `commandLine` must not be left to the system: its
// program is not quoted and the line holds a blank.
bool NeedsProgramResolution(const char* commandLine);

// The candidates of `commandLine` in the order CreateProcess tries them: the
// quoted program alone, or else each blank-delimited prefix of the line, with
// ".exe" appended when its last component has no extension, each looked up
// with `find`. Exactly one candidate that is not the first word gives the
// rebuilt line, with the program quoted, and the application name.
void ResolveWindowsProgram(const char* commandLine, FindProgramFile find, void* context, ProgramResolution* resolution);

// What a start does with a resolution: Refused, with the candidates in
// `refused`, when more than one file could be the program; Failed when none
// can; Started when the resolution's program may be started.
StartResult DecideStart(const ProgramResolution& resolution, ProgramCandidates* refused);
