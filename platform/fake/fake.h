// A stand-in for the system, for deterministic tests: a virtual clock that
// moves only when the program pauses or works, files in memory, and launches
// recorded instead of performed.
//
// Time has two counts. Elapsed time (milliseconds since Reset) moves with
// every pause and every simulated piece of work, and events are due at points
// of it. The wall clock is elapsed time plus an offset; SetLocalTime changes
// the offset, as an administrator, a time service or a suspend does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Everything back to a clean start, the wall clock at `localTime`
// ("YYYY-MM-DD HH:MM:SS" with an optional ".mmm"), in the current time zone.
void Reset(const char* localTime);

// A POSIX TZ string, such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3".
void SetTimeZone(const char* zone);

int64_t Elapsed();
void SetLocalTime(const char* localTime);
// The machine sleeps for `milliseconds` and resumes: the wall clock moves on
// by that much while elapsed time does not, no notice of a setting of the
// clock comes, and the pause until the minute ends as the systems end it
// after a resume (its timer on the wall clock fell due asleep); the next look
// for a resume sees it.
void Suspend(int64_t milliseconds);
// "HH:MM:SS.mmm" of the wall clock now.
std::string LocalTimeText();

// Runs `event` when elapsed time reaches `elapsed`, or when the wall clock,
// running on from now without jumps, reaches `localTime`.
void At(int64_t elapsed, std::function<void()> event);
void AtLocal(const char* localTime, std::function<void()> event);
// Simulated work: time passes and the events due meanwhile run.
void Pass(int64_t milliseconds);

// Files, by their full paths.
void SetFile(const std::string& path, const std::string& content);
// Something other than a plain file at `path`: a folder, a link, a device or
// a pipe, which is never opened as a file.
void SetNotAFile(const std::string& path, NotAFile found);
// Another folder renamed into the place of `folder` (with its trailing
// separator), empty until the test puts files in it, as a deploy's `mv new
// current`. A handle of the folder held before still leads to its files,
// which are now found at the path returned.
std::string ReplaceFolder(const std::string& folder);
void RemoveFile(const std::string& path);
bool FileExists(const std::string& path);
std::string FileContent(const std::string& path);
// Opens of `path` fail while denied, as for a file held exclusively by
// another process or a directory that is gone.
void DenyOpen(const std::string& path, bool denied);
// The size that `path` reports in place of its content's, as a sparse file's.
void SetApparentSize(const std::string& path, uint64_t size);
// Appends `text` to `path` right after its size has next been taken, as
// another program writing while the scheduler reads.
void GrowAfterSize(const std::string& path, const std::string& text);
// Renames and removes of `path` (from it or onto it) fail while refused, as
// for a file that a reader holds without sharing its deletion; it may still
// be opened and written.
void RefuseRename(const std::string& path, bool refused);

// Launches instead of processes, with the wall-clock time of each start.
struct Launch {
    std::string command;          // the command line passed to the system
    std::string applicationName;  // "" when the system finds the program itself
    std::string localTime;        // "HH:MM:SS.mmm"
    bool watched = false;         // started as a job
    bool ownGroup = false;        // ... that may have to be ended
    std::string outputFile;       // where its output was asked to go; "" for nowhere
};
const std::vector<Launch>& Launches();
void SetLaunchResult(std::function<bool(const std::string& command)> result);
void SetLaunchDuration(int64_t milliseconds);

// How a job started from `command` runs: it ends by itself after `runs`
// milliseconds (never when negative) with `exitCode`; after a gentle end it
// ends `afterGentleEnd` milliseconds later by SIGTERM (only by force when
// negative); a forced end ends it at once by SIGKILL. By default a job runs
// until it is ended, and ends at once when asked.
struct JobRun {
    int64_t runs = -1;
    uint32_t exitCode = 0;
    int64_t afterGentleEnd = 0;
    std::string output = "";  // what it writes to its output and error streams, at once
};
void SetJobRun(std::function<JobRun(const std::string& command)> run);
// Whether a folder for job output can be made and written in; true by default.
void SetOutputFolderUsable(const std::string& folder, bool usable);
// The bytes that job output may still write in `folder` (without its
// separator), as on a disk that fills; a write past them fails with
// ERROR_DISK_FULL. Negative: as much as it writes, the default.
void SetOutputFolderRoom(const std::string& folder, int64_t bytes);
// The longest path of a file (PlatformLongestPath); MAX_PATH less its NUL by default.
void SetLongestPath(size_t length);
// Whether a job can have a group of its own; true by default.
void SetJobGroupsAvailable(bool available);
struct JobEnd {
    std::string command;
    bool force;
    std::string localTime;
};
// Every end asked for, of a job still running or not.
const std::vector<JobEnd>& JobEnds();
// The jobs the platform watches: started, not yet ended, not forgotten.
int WatchedJobCount();

// Whether the clock can be watched (true by default): a watched clock tells
// of each SetLocalTime at once, as the systems do.
void SetClockNoticesAvailable(bool available);
// Whether the run watches the clock, and for whom the notices come.
bool ClockWatched(ClockNotices* notices);

// The machine's name; "vesk-test" after Reset, "" for a name the system cannot give.
void SetMachineName(const char* name);

// The keys read from settings files, in the order read.
const std::vector<std::string>& ProfileKeysRead();

void SetProgramDirectory(const char* directory);  // with its trailing separator; "" fails
// The programs there are, by their full paths, found by the Windows rules
// (every prefix of an unquoted line with a blank, ".exe" appended to a name
// without an extension; a name without a path by its last component). While
// none are set, every start finds its program.
void SetFoundPrograms(std::vector<std::string> programs);
void SetConsoleShowsHighBytes(bool shows);
// Another scheduler holds the lock of the lock file in `directory` (with its
// trailing separator), which is made when it is not there.
void HoldDirectoryLock(const std::string& directory);
// `account` may change `path` (through its folder with `byFolder`); "" takes
// it back. With `ownAccount` it is the service's own account, which the rule
// does not let change what runs, once PlatformCountServiceAccount counted one.
void SetUntrustedWriter(const std::string& path, const std::string& account, bool byFolder = false,
                        bool ownAccount = false);
// The service's account that PlatformCountServiceAccount counted ("" for
// none), and the programs it may not run and the folders it may not write in
// or, `missing`, make (by their paths as the check asks of them).
const std::string& CountedServiceAccount();
void SetServiceMayNot(const std::string& path, bool mayNot, bool missing = false);
// `account` may change `folder` (with its trailing separator) or, with
// `above`, that folder above it; "" takes it back.
void SetUntrustedFolder(const std::string& folder, const std::string& account, const std::string& above = "");
// The lines written to the system log: "error: text" or "warning: text".
const std::vector<std::string>& SystemLog();
// The lock file cannot be made (access denied), as in a directory this account may not write.
void SetDirectoryLockUnavailable(bool unavailable);
// Whether anyone holds the lock of the lock file now in `directory`.
bool DirectoryLocked(const std::string& directory);
ConsoleCtrlHandlerFunction ConsoleHandler();
int64_t PauseCount();

// Requests to the running scheduler. A request from `caller` with the bytes
// `message`, taken by the run after its next pause until the minute, which
// it ends; its id. 0, and nothing sent, while the run does not listen.
RequestId SendRequest(const RequestCaller& caller, const std::string& message);
// The answers sent on a request's connection, in order, and whether the
// connection was ended.
std::vector<std::string> AnswersTo(RequestId id);
bool RequestEnded(RequestId id);
// Whether the endpoint can be had (true by default): while not, listening
// fails with ERROR_ACCESS_DENIED, as for a pipe another process made first.
void SetRequestsAvailable(bool available);
bool Listening();
// How often the endpoint was made, at the start and anew.
int ListenCount();
// The command's side: what a connection meets (the result and what serves
// it) and the answers a request gets, from its bytes.
void SetRequestServer(ConnectResult result, const RequestServer& server,
                      std::function<std::vector<std::string>(const std::string& request)> answers);
// The requests the command sent, in order.
const std::vector<std::string>& RequestsSent();

}  // namespace fake
