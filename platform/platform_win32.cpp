// The platform on Windows: the Win32 calls, flags and sharing modes the
// scheduler was made for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/profile_reader.h"
#include "platform/program_candidates.h"
#include "platform/win32_names.h"

static_assert(kConsoleCtrlC == CTRL_C_EVENT && kConsoleCtrlBreak == CTRL_BREAK_EVENT &&
              kConsoleClose == CTRL_CLOSE_EVENT && kConsoleLogoff == CTRL_LOGOFF_EVENT &&
              kConsoleShutdown == CTRL_SHUTDOWN_EVENT);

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

void PlatformPause(uint32_t milliseconds)
{
    if (gWakeEvent == nullptr) {
        Sleep(milliseconds);
        return;
    }
    WaitForSingleObject(gWakeEvent, milliseconds);
}

void PlatformWakePause()
{
    if (gWakeEvent != nullptr) {
        SetEvent(gWakeEvent);
    }
}

FileHandle PlatformOpenLog(const char* path)
{
    HANDLE log = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_ARCHIVE, nullptr);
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
    return FromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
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
    char path[kProgramPathSize];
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
    if (file != nullptr && std::snprintf(file->path, sizeof file->path, "%s", path) < static_cast<int>(sizeof file->path)) {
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

void PlatformCloseSettings(SettingsHandle settings)
{
    delete reinterpret_cast<SettingsFile*>(settings);
}

namespace {

// CreateProcess's search for a program named without a path: the program's
// directory, the current directory (unless the system is told to leave it
// out), the system directories, the Windows directory, then PATH.
constexpr size_t kSearchPathSize = kProgramPathSize + 4 * (MAX_PATH + 8) + 32768;
struct SearchPaths {
    char withCurrent[kSearchPathSize];
    char withoutCurrent[kSearchPathSize];
};

void MakeSearchPaths(SearchPaths* paths)
{
    char program[kProgramPathSize] = "";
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
    std::snprintf(paths->withCurrent, sizeof paths->withCurrent, "%s;%s;%s;%s\\System;%s;%s", program, current,
                  system, windows, windows, environmentPath);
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

bool CreateIndependentProcess(const char* applicationName, const char* commandLine)
{
    // CreateProcess may write into the command line it is given.
    char line[sizeof ProgramResolution::commandLine];
    std::snprintf(line, sizeof line, "%s", commandLine);

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    if (!CreateProcessA(applicationName, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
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
    if (std::strlen(commandLine) > kLongestCommandLine) {
        return StartResult::Failed;
    }
    if (!NeedsProgramResolution(commandLine)) {
        return CreateIndependentProcess(nullptr, commandLine) ? StartResult::Started : StartResult::Failed;
    }
    // The system would try every prefix and start the first file it finds:
    // only a line whose program can be one file alone is started.
    static ProgramResolution resolution;
    PlatformResolveProgram(commandLine, &resolution);
    StartResult decided = DecideStart(resolution, refused);
    if (decided != StartResult::Started) {
        return decided;
    }
    bool started = resolution.rebuilt ? CreateIndependentProcess(resolution.applicationName, resolution.commandLine)
                                      : CreateIndependentProcess(nullptr, commandLine);
    return started ? StartResult::Started : StartResult::Failed;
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
    char path[kProgramPathSize];
    DWORD length = GetModuleFileNameA(nullptr, path, kProgramPathSize);
    if (length == 0 || length >= kProgramPathSize) {
        return false;  // failed, or cut short
    }
    // Each part as large as the whole path: the split can cut nothing.
    char drive[kProgramPathSize];
    char directory[kProgramPathSize];
    char name[kProgramPathSize];
    char extension[kProgramPathSize];
    if (_splitpath_s(path, drive, sizeof drive, directory, sizeof directory, name, sizeof name,
                     extension, sizeof extension) != 0) {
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
    char directory[kProgramPathSize];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return false;
    }
    char longForm[kProgramPathSize];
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
