// The few things the scheduler needs of the system it runs on: the clock, a
// pause, reading a file whole, appending to a file, a profile reader, process
// creation, the program's own directory and console control events.
//
// One implementation per platform is chosen by the build: platform_win32.cpp,
// platform_posix.cpp, or platform_fake.cpp for deterministic tests. None of
// them throws; every failure is a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The local time of one reading of the clock, with the milliseconds that the
// broken-down time leaves out.
struct ClockReading {
    std::tm local;
    int millisecond;  // 0-999
};

void PlatformReadClock(ClockReading* reading);

// Waits up to the given time. Ends early, at once, after PlatformWakePause; a
// wake-up is never used up, so every later pause ends at once too.
void PlatformPause(uint32_t milliseconds);
void PlatformWakePause();  // safe from any thread

// Files. A handle is valid between a successful open and its close.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The activity log: created when missing, never truncated, positioned at its
// end; other writers are kept out while it is open.
FileHandle PlatformOpenLog(const char* path);
void PlatformWriteFile(FileHandle file, const char* data, size_t length);

// The schedule table: opened for reading while others may read and write it.
FileHandle PlatformOpenTable(const char* path);
bool PlatformGetFileSize(FileHandle file, size_t* size);
// One read of up to `capacity` bytes from the start; `*length` gets the bytes read.
bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length);

void PlatformCloseFile(FileHandle file);

// The value of one key of one section of a settings file, cut to size - 1
// characters, or the default when the file, section or key is missing.
// Returns the number of characters placed in the buffer.
uint32_t PlatformReadProfileString(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, uint32_t size, const char* path);

// Starts a command line as an independent process and returns without waiting
// for it. The first word names the program, found by the platform's search.
bool PlatformStartProcess(const char* commandLine);

// Whether the program that a command line names (its first word, by this
// platform's rules) is found by the platform's search: SearchPathA on
// Windows, PATH elsewhere. Only the table checker asks.
bool PlatformFindProgram(const char* commandLine);

// The directory of the program's own executable file, with its trailing
// separator. False when it cannot be had whole within `size` characters.
bool PlatformProgramDirectory(char* buffer, size_t size);

// Console control events (Ctrl+C, Ctrl+Break) delivered to `handler` on a
// thread of its own. The handler returns true when it has handled the event;
// otherwise the platform's default handling ends the process.
using ConsoleCtrlHandlerFunction = bool (*)(uint32_t eventCode);
bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler);
