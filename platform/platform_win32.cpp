// The platform on Windows: the Win32 calls, flags and sharing modes the
// scheduler was made for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/win32_names.h"

namespace {

constexpr size_t kLongestCommandLine = 511;
constexpr DWORD kModulePathSize = 512;

// The pause waits on this event; RequestStop sets it, and it stays set.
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
    // The clock that time() reads, with its milliseconds.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    const unsigned long long kUnixEpochMs = 11644473600000ULL;  // 1601-01-01 to 1970-01-01
    unsigned long long milliseconds = ticks.QuadPart / 10000 - kUnixEpochMs;
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    const std::tm* local = std::localtime(&seconds);  // the C runtime keeps one per thread
    if (local != nullptr) {
        reading->local = *local;
    } else {
        std::memset(&reading->local, 0, sizeof reading->local);
    }
    reading->millisecond = static_cast<int>(milliseconds % 1000);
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

bool PlatformGetFileSize(FileHandle file, size_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    if (high != 0) {
        return false;  // 4 GB and more: no buffer could hold it
    }
    *size = low;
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

uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, uint32_t size, const char* path)
{
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

bool PlatformStartProcess(const char* commandLine)
{
    // CreateProcess may write into the command line it is given.
    char line[kLongestCommandLine + 1];
    size_t length = std::strlen(commandLine);
    if (length > kLongestCommandLine) {
        return false;
    }
    std::memcpy(line, commandLine, length + 1);

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool PlatformFindProgram(const char* commandLine)
{
    // The first word, as CreateProcess takes it: in quotes, or up to a blank.
    char program[kLongestCommandLine + 1];
    const char* p = commandLine;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    size_t length = 0;
    if (*p == '"') {
        for (++p; *p != '\0' && *p != '"' && length < kLongestCommandLine; ++p) {
            program[length++] = *p;
        }
    } else {
        for (; *p != '\0' && *p != ' ' && *p != '\t' && length < kLongestCommandLine; ++p) {
            program[length++] = *p;
        }
    }
    program[length] = '\0';
    char found[MAX_PATH];
    return length > 0 && SearchPathA(nullptr, program, ".exe", MAX_PATH, found, nullptr) != 0;
}

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    char path[kModulePathSize];
    DWORD length = GetModuleFileNameA(nullptr, path, kModulePathSize);
    if (length == 0 || length >= kModulePathSize) {
        return false;  // failed, or cut short
    }
    // Each part as large as the whole path: the split can cut nothing.
    char drive[kModulePathSize];
    char directory[kModulePathSize];
    char name[kModulePathSize];
    char extension[kModulePathSize];
    if (_splitpath_s(path, drive, sizeof drive, directory, sizeof directory, name, sizeof name,
                     extension, sizeof extension) != 0) {
        return false;
    }
    int joined = std::snprintf(buffer, size, "%s%s", drive, directory);
    return joined > 0 && static_cast<size_t>(joined) < size;
}

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    gConsoleCtrlHandler = handler;
    return SetConsoleCtrlHandler(CallConsoleCtrlHandler, TRUE) != FALSE;
}
