// Starting a command line as an independent process, never waited for.
// Runs on the scheduler's thread.
#include <cstdio>
#include <cstring>

#include "platform/win32/internal.h"
#include "platform/windows_rules/program_candidates.h"

using namespace win32;

namespace win32 {

// Creates the process with `flags` and hands back its handles.
bool CreateIndependentProcess(const char* applicationName, const char* commandLine, DWORD flags,
                              PROCESS_INFORMATION* created)
{
    // CreateProcess may write into the command line it is given.
    char line[sizeof ProgramResolution::commandLine];
    std::snprintf(line, sizeof line, "%s", commandLine);

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    std::memset(created, 0, sizeof *created);
    return CreateProcessA(applicationName, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, created) !=
           FALSE;
}

bool CreateIndependentProcess(const char* applicationName, const char* commandLine)
{
    PROCESS_INFORMATION process;
    if (!CreateIndependentProcess(applicationName, commandLine, 0, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The program a command line starts, as the system would find it: nullptr
// when it finds the program itself. Decides refusals, as for any start.
StartResult ResolveStart(const char* commandLine, ProgramCandidates* refused, const char** applicationName,
                         const char** line)
{
    *applicationName = nullptr;
    *line = commandLine;
    if (std::strlen(commandLine) > kMaxCommandLength) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return StartResult::Failed;
    }
    if (!NeedsProgramResolution(commandLine)) {
        return StartResult::Started;
    }
    // The system would try every prefix and start the first file it finds:
    // only a line whose program can be one file alone is started.
    static ProgramResolution resolution;  // the scheduler's thread alone starts processes
    PlatformResolveProgram(commandLine, &resolution);
    StartResult decided = DecideStart(resolution, refused);
    if (decided == StartResult::Failed) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // no file that the line could name
    }
    if (decided == StartResult::Started && resolution.rebuilt) {
        *applicationName = resolution.applicationName;
        *line = resolution.commandLine;
    }
    return decided;
}

}  // namespace win32

StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates* refused)
{
    const char* applicationName;
    const char* line;
    StartResult decided = ResolveStart(commandLine, refused, &applicationName, &line);
    if (decided != StartResult::Started) {
        return decided;
    }
    return CreateIndependentProcess(applicationName, line) ? StartResult::Started : StartResult::Failed;
}
