// The program that a command line starts, found before anything is started.
#pragma once

#include <cstddef>

// The files that a command line's program could be, in the order the
// platform's process creation tries them; `count` counts them all, `paths`
// holds the first kListedCandidates.
inline constexpr int kListedCandidates = 8;
inline constexpr size_t kPathSize = 512;          // a full path and its NUL
inline constexpr size_t kMaxCommandLength = 511;  // longer command lines are never started
struct ProgramCandidates {
    int count;
    char paths[kListedCandidates][kPathSize];
};

// How a command line is started. On Windows, when its program is not quoted
// and the line holds a blank, every blank-delimited prefix could name the
// program (`C:\my dir\prog.exe a` tries C:\my.exe first). Exactly one of them
// may exist: it is started by its path as the application name, quoted in
// the rebuilt command line, unless it is the first word, when the line is
// started as it is. Elsewhere the program is the first word of the line,
// found by its path or on PATH, passing over files that may not be executed.
enum class ProgramProblem {
    None,
    NoExecutePermission,       // the file found may not be executed
    ScriptWithoutInterpreter,  // a text without #! that the system cannot start
};
struct ProgramResolution {
    ProgramCandidates candidates;
    ProgramProblem problem;       // elsewhere than on Windows: why the file found cannot start
    char problemPath[kPathSize];  // ... and that file
    bool rebuilt;                 // start `applicationName` with `commandLine`
    char applicationName[kPathSize];
    char commandLine[2 + kPathSize + kMaxCommandLength];  // the quoted program, the rest of the line
};
void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution);
