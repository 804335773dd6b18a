// Starting a command line as a process, watched or not, through one call:
// the program found as the system would find it, and one CreateProcessA.
// Runs on the scheduler's thread.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/internal.h"
#include "platform/windows_rules/program_candidates.h"

using namespace win32;

namespace {

// Creates the process with `flags` and hands back its handles; with
// `output`, that handle is its output and error streams, the null device its
// input, and no other handle is inherited.
bool CreateIndependentProcess(const char* applicationName, const char* commandLine, DWORD flags, HANDLE output,
                              PROCESS_INFORMATION* created)
{
    // CreateProcess may write into the command line it is given.
    char line[sizeof ProgramResolution::commandLine];
    std::snprintf(line, sizeof line, "%s", commandLine);

    STARTUPINFOEXA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_SHOW;
    std::memset(created, 0, sizeof *created);
    if (output == nullptr) {
        return CreateProcessA(applicationName, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                              &startup.StartupInfo, created) != FALSE;
    }
    // The two handles the child is to have, and no other: the list keeps
    // any other inheritable handle of the process out of it.
    static HANDLE nothing = [] {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                           nullptr);
    }();
    HANDLE inherited[2] = {output, nothing};
    alignas(8) static char listRoom[128];
    SIZE_T size = sizeof listRoom;
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listRoom);
    if (nothing == INVALID_HANDLE_VALUE || !InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        return false;
    }
    bool made = false;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                  nullptr)) {
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nothing;
        startup.StartupInfo.hStdOutput = output;
        startup.StartupInfo.hStdError = output;
        startup.lpAttributeList = list;
        made = CreateProcessA(applicationName, line, nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                              nullptr, nullptr, &startup.StartupInfo, created) != FALSE;
    }
    DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    SetLastError(error);
    return made;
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

}  // namespace

StartResult PlatformStartProcess(const char* commandLine, Supervision supervision, OutputCapture* request,
                                 ProgramCandidates* refused, StartedJob* job)
{
    *job = {kNoJob, false, false, 0};
    const char* applicationName;
    const char* line;
    StartResult decided = ResolveStart(commandLine, refused, &applicationName, &line);
    if (decided != StartResult::Started) {
        return decided;
    }
    bool watched = supervision != Supervision::Unwatched;
    if (watched && gOutcomeEvent == nullptr) {
        gOutcomeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    // A job that may have to be ended starts suspended, so that it is in its
    // job object before it can start anything of its own.
    bool endable = supervision == Supervision::WatchAndEnd;
    std::shared_ptr<Capture> capture;
    HANDLE childEnd = nullptr;
    if (watched && request != nullptr) {
        capture = OpenCapture(*request, &childEnd, &job->captureError);
    }
    PROCESS_INFORMATION created;
    if (!CreateIndependentProcess(applicationName, line, endable ? CREATE_SUSPENDED : 0, childEnd, &created)) {
        if (capture) {
            DWORD error = GetLastError();
            CancelCapture(capture, childEnd);
            SetLastError(error);
        }
        return StartResult::Failed;
    }
    if (capture) {
        RunCapture(capture, childEnd);
        job->captured = true;
    }
    if (!watched) {
        CloseHandle(created.hThread);
        CloseHandle(created.hProcess);
        return StartResult::Started;
    }
    WatchProcess(created, endable, std::move(capture), job);
    return StartResult::Started;
}
