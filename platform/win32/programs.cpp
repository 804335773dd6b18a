// The program of a command line, found as CreateProcess would find it. Runs
// on the scheduler's thread and in the table check.
#include <cstdio>
#include <cstring>

#include "platform/win32/internal.h"
#include "platform/windows_rules/program_candidates.h"

namespace {

// CreateProcess's search for a program named without a path: the program's
// directory, the current directory (unless the system is told to leave it
// out), the system directories, the Windows directory, then PATH.
constexpr size_t kSearchPathSize = kPathSize + 4 * (MAX_PATH + 8) + 32768;
struct SearchPaths {
    char withCurrent[kSearchPathSize];
    char withoutCurrent[kSearchPathSize];
};

void MakeSearchPaths(SearchPaths* paths)
{
    char program[kPathSize] = "";
    char current[MAX_PATH + 1] = "";
    char system[MAX_PATH + 1] = "";
    char windows[MAX_PATH + 1] = "";
    static char environmentPath[32768];
    environmentPath[0] = '\0';
    if (PlatformProgramDirectory(program, sizeof program) && program[0] != '\0') {
        program[std::strlen(program) - 1] = '\0';  // without its trailing separator
    }
    DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length == 0 || length >= sizeof current) {
        current[0] = '\0';
    }
    length = GetSystemDirectoryA(system, sizeof system);
    if (length == 0 || length >= sizeof system) {
        system[0] = '\0';
    }
    length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) {
        windows[0] = '\0';
    }
    length = GetEnvironmentVariableA("PATH", environmentPath, sizeof environmentPath);
    if (length == 0 || length >= sizeof environmentPath) {
        environmentPath[0] = '\0';
    }
    std::snprintf(paths->withCurrent, sizeof paths->withCurrent, "%s;%s;%s;%s\\System;%s;%s", program, current, system,
                  windows, windows, environmentPath);
    std::snprintf(paths->withoutCurrent, sizeof paths->withoutCurrent, "%s;%s;%s\\System;%s;%s", program, system,
                  windows, windows, environmentPath);
}

bool FindOnSearchPath(const char* name, char* path, size_t size, void* context)
{
    const SearchPaths* paths = static_cast<const SearchPaths*>(context);
    const char* searchPath = NeedCurrentDirectoryForExePathA(name) ? paths->withCurrent : paths->withoutCurrent;
    DWORD length = SearchPathA(searchPath, name, nullptr, static_cast<DWORD>(size), path, nullptr);
    if (length == 0) {
        return false;
    }
    if (length >= size) {
        path[0] = '\0';  // there is a file, whose path does not fit
        return true;
    }
    DWORD attributes = GetFileAttributesA(path);  // a directory is no program
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    static SearchPaths paths;  // the scheduler's thread alone starts processes
    MakeSearchPaths(&paths);
    ResolveWindowsProgram(commandLine, FindOnSearchPath, &paths, resolution);
}
