// The few things the scheduler needs of the system it runs on: the clock, a
// pause, reading a file whole, appending to a file, a profile reader, process
// creation, the program's own directory and its lock, and console control
// events.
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
// wake-up is never used up, so every later pause ends at once too. Ends
// early as well when a job's outcome waits to be taken.
void PlatformPause(uint32_t milliseconds);
void PlatformWakePause();  // safe from any thread

// Notices of a setting of the clock, so that a pause may last until the next
// minute and still end as the clock is set. Natively the system gives them
// to a timer; on Windows they come as a message to a window of the
// program's own (FromTheSystem) or as a service control that the caller
// hands on with PlatformClockWasSet (FromTheCaller). False when they cannot
// be had: then only pauses of at most a second see a change of the clock soon.
enum class ClockNotices { FromTheSystem, FromTheCaller };
bool PlatformWatchClock(ClockNotices notices);
// The clock has been set: the pause under way ends, or else the next one at
// once. Safe from any thread.
void PlatformClockWasSet();
// Waits until the wall clock's next minute begins, measured on the wall
// clock itself, so that a suspended machine wakes to it; at most
// `milliseconds` (kPauseWithoutLimit: no limit). Ends early as PlatformPause
// does, when the clock is set while the clock is watched, and at once when
// the minute is no longer the one of `seen`. Minutes begin at whole minutes
// of UTC, which they do in every zone in use.
// Where a pause finds that it cannot see a setting of the clock after all
// (natively: the clock the program reads is not the kernel's, as when a
// preloaded library moves it), it lasts at most kUnwatchedPauseMs.
inline constexpr uint32_t kPauseWithoutLimit = 0xFFFFFFFFu;
inline constexpr uint32_t kUnwatchedPauseMs = 1000;
void PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds);

// Files. A handle is valid between a successful open and its close.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The activity log: created when missing, never truncated, positioned at its
// end; other writers are kept out while it is open.
FileHandle PlatformOpenLog(const char* path);
void PlatformWriteFile(FileHandle file, const char* data, size_t length);

// The schedule table: opened for reading while others may read and write it.
FileHandle PlatformOpenTable(const char* path);
// The size as the system tells it, however large: the caller decides what it reads.
bool PlatformGetFileSize(FileHandle file, uint64_t* size);
// Reads up to `capacity` bytes from the start, all that the file holds up to
// that (as many reads as that takes); `*length` gets the bytes read.
bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length);

void PlatformCloseFile(FileHandle file);

// A settings file, opened once and then asked key by key. A missing or
// unreadable file reads as one without keys. A file of more than `maxSize`
// bytes is not read at all: the open returns false with its size, and every
// key reads as missing. Elsewhere than on Windows the file is read whole at
// the open, so that its keys are answered from memory.
using SettingsHandle = intptr_t;
bool PlatformOpenSettings(const char* path, uint64_t maxSize, SettingsHandle* settings, uint64_t* size);
// The value of one key of one section, cut to size - 1 characters, or the
// default when the section or key is missing. Returns the number of
// characters placed in the buffer.
uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size);
// The same value as the file holds it, with the enclosing quotes that the
// reader removes; "" when there is none. Only the table checker asks.
uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size);
// The names of the keys of one section, each ended by a NUL, the list by
// one more; cut to whole names within `size`. Returns the characters placed,
// the final NUL left out. Only the table checker asks.
uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size);
void PlatformCloseSettings(SettingsHandle settings);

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
// started as it is. Elsewhere the program is the first word of the line, as
// posix_spawnp finds it: on PATH, passing over files that may not be
// executed.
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

// Starts a command line as an independent process and returns without waiting
// for it. A line longer than kMaxCommandLength fails, never started cut
// short. Refused, and nothing started, when its program could be more than
// one file: `refused` then receives the candidates.
enum class StartResult { Started, Failed, Refused };
StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates* refused);

// Jobs: started processes that are watched until they end, only when the
// administrator asks for it. Watching begins with the first watched start;
// before it, nothing of it exists (no thread, handle or wake-up).
//
// A job that may have to be ended is started in a group of its own (a job
// object on Windows, a process group elsewhere), so that its whole tree can
// be ended. When that group cannot be had, the job is still started and
// watched, and `endable` says that it cannot be ended. When the system
// cannot watch it at all, it is started unwatched, with the id kNoJob.
using JobId = uint64_t;
inline constexpr JobId kNoJob = 0;
enum class Supervision { Watch, WatchAndEnd };
struct StartedJob {
    JobId id;
    bool endable;
};
StartResult PlatformStartJob(const char* commandLine, ProgramCandidates* refused, Supervision supervision,
                             StartedJob* job);

// How a job ended, handed over by the platform's watchers. Each ended job
// gives one outcome, in the order the ends were seen.
struct JobOutcome {
    JobId id;
    bool signaled;         // ended by a signal (not on Windows)
    uint32_t code;         // the exit code, or the signal's number
    char signalName[16];   // "SIGTERM"
    int64_t milliseconds;  // from the process's creation to its end
};
// True with the next outcome; false when there is none yet.
bool PlatformTakeJobOutcome(JobOutcome* outcome);
// Ends the tree of an endable job: gently first (SIGTERM elsewhere than on
// Windows), then with `force`. Windows ends the tree at once, with the exit
// code kJobEndedExitCode.
inline constexpr uint32_t kJobEndedExitCode = 1460;  // ERROR_TIMEOUT
void PlatformEndJob(JobId id, bool force);
// Lets go of every job still watched, which runs on unwatched.
void PlatformForgetJobs();

// A clock of milliseconds that no setting of the wall clock moves.
int64_t PlatformElapsedMilliseconds();

// Whether the console shows the bytes above 0x7F as the text they stand for
// (true when the output is no console). Only the table checker asks.
bool PlatformConsoleShowsHighBytes();

// The directory of the program's own executable file, with its trailing
// separator. False when it cannot be had whole within `size` characters.
bool PlatformProgramDirectory(char* buffer, size_t size);

// One scheduler per program directory: a lock that belongs to the directory
// (named from it without regard to letter case on Windows, a lock on the
// directory itself elsewhere). False when another process holds it, or it
// cannot be had. The system releases it when the process ends; started
// processes never inherit it.
bool PlatformLockProgramDirectory();
void PlatformUnlockProgramDirectory();

// The console control events, with the numbers Windows gives them.
enum ConsoleEvent : uint32_t {
    kConsoleCtrlC = 0,
    kConsoleCtrlBreak = 1,
    kConsoleClose = 2,
    kConsoleLogoff = 5,
    kConsoleShutdown = 6,
};

// Console control events (Ctrl+C, Ctrl+Break) delivered to `handler` on a
// thread of its own. The handler returns true when it has handled the event;
// otherwise the platform's default handling ends the process. Console output
// that cannot be written (a closed pipe) is lost and changes nothing else.
using ConsoleCtrlHandlerFunction = bool (*)(uint32_t eventCode);
bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler);
