// The platform on Windows: the Win32 calls, flags and sharing modes the
// scheduler was made for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/profile_reader.h"
#include "platform/program_candidates.h"
#include "platform/win32_names.h"

static_assert(kConsoleCtrlC == CTRL_C_EVENT && kConsoleCtrlBreak == CTRL_BREAK_EVENT &&
              kConsoleClose == CTRL_CLOSE_EVENT && kConsoleLogoff == CTRL_LOGOFF_EVENT &&
              kConsoleShutdown == CTRL_SHUTDOWN_EVENT);
static_assert(kPauseWithoutLimit == INFINITE);

namespace {

// The pause waits on this event; PlatformWakePause sets it, and it stays set.
const HANDLE gWakeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);

HANDLE AsHandle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle FromHandle(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

ConsoleCtrlHandlerFunction gConsoleCtrlHandler = nullptr;

BOOL WINAPI CallConsoleCtrlHandler(DWORD eventCode)
{
    return gConsoleCtrlHandler(eventCode) ? TRUE : FALSE;
}

}  // namespace

void PlatformReadClock(ClockReading* reading)
{
    // The clock that time() reads, broken down by the system's time-zone
    // information as it is now: the C runtime reads the zone once and keeps it.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    TIME_ZONE_INFORMATION zone;
    DWORD zoneState = GetTimeZoneInformation(&zone);
    if (!FileTimeToSystemTime(&now, &utc) || zoneState == TIME_ZONE_ID_INVALID ||
        !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
        std::memset(reading, 0, sizeof *reading);
        return;
    }
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int year = local.wYear;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::tm& tm = reading->local;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_wday = local.wDayOfWeek;
    tm.tm_yday = kDaysBeforeMonth[tm.tm_mon] + local.wDay - 1 + (leap && local.wMonth > 2 ? 1 : 0);
    tm.tm_isdst = zoneState == TIME_ZONE_ID_DAYLIGHT ? 1 : 0;
    reading->millisecond = local.wMilliseconds;
}

// Set while a job's outcome waits to be taken; made with the first watched
// start.
HANDLE gOutcomeEvent = nullptr;

namespace {

// Set by a notice of a setting of the clock, taken by the pause it ends.
HANDLE gClockSetEvent = nullptr;
// Due at the next minute of the wall clock; null until the clock is watched.
HANDLE gMinuteTimer = nullptr;

// Waits on the wake-up, the outcomes, the notices of the clock and `extra`
// when it is not null.
DWORD PauseOn(HANDLE extra, uint32_t milliseconds)
{
    if (gWakeEvent == nullptr) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    HANDLE events[4] = {gWakeEvent};
    DWORD count = 1;
    for (HANDLE event : {gOutcomeEvent, gClockSetEvent, extra}) {
        if (event != nullptr) {
            events[count++] = event;
        }
    }
    return WaitForMultipleObjects(count, events, FALSE, milliseconds);  // kPauseWithoutLimit is INFINITE
}

}  // namespace

void PlatformPause(uint32_t milliseconds)
{
    PauseOn(nullptr, milliseconds);
}

void PlatformWakePause()
{
    if (gWakeEvent != nullptr) {
        SetEvent(gWakeEvent);
    }
}

namespace {

constexpr char kClockWindowClass[] = "VeskNTClockNotices";

LRESULT CALLBACK ClockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMECHANGE) {
        SetEvent(gClockSetEvent);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The system sends WM_TIMECHANGE to every top-level window: one that is
// never shown, on a thread of its own that lives as long as the process.
DWORD WINAPI ReceiveClockNotices(LPVOID created)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ClockWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClockWindowClass;
    HWND window = nullptr;
    if (RegisterClassA(&windowClass) != 0) {
        window = CreateWindowExA(0, kClockWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    }
    *static_cast<bool*>(created) = window != nullptr;
    SetEvent(gClockSetEvent);  // the window is there, or never will be; taken by the caller
    if (window == nullptr) {
        return 0;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace

bool PlatformWatchClock(ClockNotices notices)
{
    if (gMinuteTimer != nullptr) {
        return true;
    }
    gClockSetEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (gClockSetEvent == nullptr) {
        return false;
    }
    if (notices == ClockNotices::FromTheSystem) {
        bool created = false;
        HANDLE thread = CreateThread(nullptr, 0, ReceiveClockNotices, &created, 0, nullptr);
        if (thread == nullptr) {
            return false;
        }
        CloseHandle(thread);
        WaitForSingleObject(gClockSetEvent, INFINITE);
        if (!created) {
            return false;
        }
    }
    gMinuteTimer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    return gMinuteTimer != nullptr;
}

void PlatformClockWasSet()
{
    if (gClockSetEvent != nullptr) {
        SetEvent(gClockSetEvent);
    }
}

void PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds)
{
    constexpr uint64_t kTicksPerMinute = 60ull * 10000000;  // of 100 ns
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    uint64_t nextMinute = (ticks / kTicksPerMinute + 1) * kTicksPerMinute;
    if (gMinuteTimer == nullptr) {
        // Without the timer the pause is a plain one, cut at the minute.
        uint64_t untilMinute = (nextMinute - ticks + 9999) / 10000;
        PlatformPause(untilMinute < milliseconds ? static_cast<uint32_t>(untilMinute) : milliseconds);
        return;
    }
    // An absolute due time, in UTC: a timer that fell due while the machine
    // slept is signalled as it wakes. Set first, then the minute compared, so
    // that a setting of the clock in between is seen one way or the other.
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(nextMinute);
    if (!SetWaitableTimer(gMinuteTimer, &due, 0, nullptr, nullptr, FALSE)) {
        return;
    }
    ClockReading current;
    PlatformReadClock(&current);
    if (current.local.tm_min == seen.local.tm_min) {
        PauseOn(gMinuteTimer, milliseconds);
    }
    CancelWaitableTimer(gMinuteTimer);
}

FileHandle PlatformOpenLog(const char* path)
{
    HANDLE log =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        SetFilePointer(log, 0, nullptr, FILE_END);
    }
    return FromHandle(log);
}

void PlatformWriteFile(FileHandle file, const char* data, size_t length)
{
    DWORD written = 0;
    WriteFile(AsHandle(file), data, static_cast<DWORD>(length), &written, nullptr);
}

FileHandle PlatformOpenTable(const char* path)
{
    return FromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PlatformGetFileSize(FileHandle file, uint64_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length)
{
    DWORD read = 0;
    if (!ReadFile(AsHandle(file), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
        return false;
    }
    *length = read;
    return true;
}

void PlatformCloseFile(FileHandle file)
{
    CloseHandle(AsHandle(file));
}

namespace {

// The system's profile reader reads the file by its path, key by key.
struct SettingsFile {
    char path[kPathSize];
};

}  // namespace

bool PlatformOpenSettings(const char* path, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    *settings = 0;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) {
        *size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
        if (*size > maxSize) {
            return false;
        }
    }
    SettingsFile* file = new (std::nothrow) SettingsFile;
    if (file != nullptr &&
        std::snprintf(file->path, sizeof file->path, "%s", path) < static_cast<int>(sizeof file->path)) {
        *settings = reinterpret_cast<SettingsHandle>(file);
    } else {
        delete file;
    }
    return true;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    const SettingsFile* file = reinterpret_cast<const SettingsFile*>(settings);
    if (file == nullptr) {
        return static_cast<uint32_t>(std::snprintf(buffer, size, "%s", defaultValue));
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file->path);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    // The system gives the section's lines as "name=value", each value as
    // the file holds it; read as a section of their own by the same rules.
    const SettingsFile* file = reinterpret_cast<const SettingsFile*>(settings);
    static char lines[65536];
    DWORD length = file != nullptr ? GetPrivateProfileSectionA(section, lines + 1, sizeof lines - 1, file->path) : 0;
    lines[0] = '\n';
    for (DWORD i = 1; i <= length; ++i) {
        if (lines[i] == '\0') {
            lines[i] = '\n';
        }
    }
    return ReadProfileRawString(lines, length + 1, nullptr, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    const SettingsFile* file = reinterpret_cast<const SettingsFile*>(settings);
    if (file == nullptr || size < 2) {
        if (size > 1) {
            buffer[0] = buffer[1] = '\0';
        }
        return 0;
    }
    // A null key asks for the names of the section's keys.
    return GetPrivateProfileStringA(section, nullptr, "", buffer, size, file->path);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    delete reinterpret_cast<SettingsFile*>(settings);
}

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
    if (decided == StartResult::Started && resolution.rebuilt) {
        *applicationName = resolution.applicationName;
        *line = resolution.commandLine;
    }
    return decided;
}

// A watched process: its handle, waited for on the system's thread pool,
// and the job object of its tree when it may have to be ended.
struct WatchedProcess {
    JobId id;
    HANDLE process;
    HANDLE jobObject;  // nullptr without one
    HANDLE wait;
    WatchedProcess* nextEnded;
};

// Touched by the scheduler's thread alone.
std::unordered_map<JobId, WatchedProcess*> gWatched;
JobId gLastJob = 0;
// The ended processes, first to last, as the thread pool hands them over.
SRWLOCK gEndedLock = SRWLOCK_INIT;
WatchedProcess* gFirstEnded = nullptr;
WatchedProcess* gLastEnded = nullptr;

VOID CALLBACK ProcessEnded(PVOID context, BOOLEAN)
{
    WatchedProcess* ended = static_cast<WatchedProcess*>(context);
    AcquireSRWLockExclusive(&gEndedLock);
    ended->nextEnded = nullptr;
    if (gLastEnded != nullptr) {
        gLastEnded->nextEnded = ended;
    } else {
        gFirstEnded = ended;
    }
    gLastEnded = ended;
    SetEvent(gOutcomeEvent);
    ReleaseSRWLockExclusive(&gEndedLock);
}

void ReleaseWatchedProcess(WatchedProcess* watched)
{
    // Without waiting: a callback that has run has handed the record over.
    if (watched->wait != nullptr) {
        UnregisterWait(watched->wait);
    }
    CloseHandle(watched->process);
    if (watched->jobObject != nullptr) {
        CloseHandle(watched->jobObject);  // its processes run on
    }
    gWatched.erase(watched->id);
    delete watched;
}

int64_t FileTimeMilliseconds(const FILETIME& time)
{
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000);
}

}  // namespace

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    static SearchPaths paths;  // the scheduler's thread alone starts processes
    MakeSearchPaths(&paths);
    ResolveWindowsProgram(commandLine, FindOnSearchPath, &paths, resolution);
}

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

StartResult PlatformStartJob(const char* commandLine, ProgramCandidates* refused, Supervision supervision,
                             StartedJob* job)
{
    *job = {kNoJob, false};
    const char* applicationName;
    const char* line;
    StartResult decided = ResolveStart(commandLine, refused, &applicationName, &line);
    if (decided != StartResult::Started) {
        return decided;
    }
    if (gOutcomeEvent == nullptr) {
        gOutcomeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    // A job that may have to be ended starts suspended, so that it is in its
    // job object before it can start anything of its own.
    bool endable = supervision == Supervision::WatchAndEnd;
    PROCESS_INFORMATION created;
    if (!CreateIndependentProcess(applicationName, line, endable ? CREATE_SUSPENDED : 0, &created)) {
        return StartResult::Failed;
    }
    HANDLE jobObject = nullptr;
    if (endable) {
        jobObject = CreateJobObjectA(nullptr, nullptr);
        if (jobObject != nullptr && !AssignProcessToJobObject(jobObject, created.hProcess)) {
            CloseHandle(jobObject);
            jobObject = nullptr;
        }
        ResumeThread(created.hThread);
    }
    CloseHandle(created.hThread);
    WatchedProcess* watched = gOutcomeEvent != nullptr ? new (std::nothrow) WatchedProcess{} : nullptr;
    if (watched == nullptr) {
        // Started, and unwatched: no outcome will come of it.
        if (jobObject != nullptr) {
            CloseHandle(jobObject);
        }
        CloseHandle(created.hProcess);
        return StartResult::Started;
    }
    *watched = {++gLastJob, created.hProcess, jobObject, nullptr, nullptr};
    gWatched[watched->id] = watched;
    if (!RegisterWaitForSingleObject(&watched->wait, created.hProcess, ProcessEnded, watched, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        watched->wait = nullptr;
        ReleaseWatchedProcess(watched);
        return StartResult::Started;
    }
    *job = {watched->id, jobObject != nullptr};
    return StartResult::Started;
}

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    if (gOutcomeEvent == nullptr) {
        return false;
    }
    AcquireSRWLockExclusive(&gEndedLock);
    WatchedProcess* ended = gFirstEnded;
    if (ended != nullptr) {
        gFirstEnded = ended->nextEnded;
        if (gFirstEnded == nullptr) {
            gLastEnded = nullptr;
        }
    } else {
        ResetEvent(gOutcomeEvent);  // under the lock, so no end is left unannounced
    }
    ReleaseSRWLockExclusive(&gEndedLock);
    if (ended == nullptr) {
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(ended->process, &code);
    FILETIME creation, exit, kernel, user;
    int64_t milliseconds = 0;
    if (GetProcessTimes(ended->process, &creation, &exit, &kernel, &user)) {
        milliseconds = FileTimeMilliseconds(exit) - FileTimeMilliseconds(creation);
    }
    *outcome = {ended->id, false, code, "", milliseconds};
    ReleaseWatchedProcess(ended);
    return true;
}

void PlatformEndJob(JobId id, bool force)
{
    // TerminateJobObject ends the whole tree at once: there is nothing left
    // for the forced end.
    auto watched = gWatched.find(id);
    if (force || watched == gWatched.end() || watched->second->jobObject == nullptr) {
        return;
    }
    TerminateJobObject(watched->second->jobObject, kJobEndedExitCode);
}

void PlatformForgetJobs()
{
    // Each wait is cancelled first, waiting for a callback under way, so
    // that no record is handed over after it is gone.
    while (!gWatched.empty()) {
        WatchedProcess* watched = gWatched.begin()->second;
        UnregisterWaitEx(watched->wait, INVALID_HANDLE_VALUE);
        watched->wait = nullptr;
        ReleaseWatchedProcess(watched);
    }
    AcquireSRWLockExclusive(&gEndedLock);
    gFirstEnded = gLastEnded = nullptr;
    if (gOutcomeEvent != nullptr) {
        ResetEvent(gOutcomeEvent);
    }
    ReleaseSRWLockExclusive(&gEndedLock);
}

int64_t PlatformElapsedMilliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}

bool PlatformConsoleShowsHighBytes()
{
    // A file or a pipe receives the bytes as they are; a console shows them
    // in its own code page, which may not be the one the text is in.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        return true;
    }
    return GetConsoleOutputCP() == GetACP();
}

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    char path[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, path, kPathSize);
    if (length == 0 || length >= kPathSize) {
        return false;  // failed, or cut short
    }
    // Each part as large as the whole path: the split can cut nothing.
    char drive[kPathSize];
    char directory[kPathSize];
    char name[kPathSize];
    char extension[kPathSize];
    if (_splitpath_s(path, drive, sizeof drive, directory, sizeof directory, name, sizeof name, extension,
                     sizeof extension) != 0) {
        return false;
    }
    int joined = std::snprintf(buffer, size, "%s%s", drive, directory);
    return joined > 0 && static_cast<size_t>(joined) < size;
}

namespace {
HANDLE gDirectoryLock = nullptr;
}  // namespace

bool PlatformLockProgramDirectory()
{
    // The same directory by any spelling of its path: the long form in
    // capitals, hashed into a name that fits, in the namespace that the
    // service and the console sessions share.
    char directory[kPathSize];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return false;
    }
    char longForm[kPathSize];
    DWORD length = GetLongPathNameA(directory, longForm, sizeof longForm);
    if (length == 0 || length >= sizeof longForm) {
        std::memcpy(longForm, directory, sizeof longForm);
    }
    CharUpperBuffA(longForm, static_cast<DWORD>(std::strlen(longForm)));
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char* c = longForm; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Global\\VeskNT-scheduler-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
        return false;  // there, and ours to open it is not: another account's scheduler
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    gDirectoryLock = mutex;
    return true;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock != nullptr) {
        CloseHandle(gDirectoryLock);
        gDirectoryLock = nullptr;
    }
}

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    gConsoleCtrlHandler = handler;
    return SetConsoleCtrlHandler(CallConsoleCtrlHandler, TRUE) != FALSE;
}
