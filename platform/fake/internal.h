// What the files of the fake platform share: its whole state, the virtual
// time that runs the events due, and the helpers for files and starts.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/platform.h"

struct Capture;

namespace fake {

struct File {
    std::string content;
    bool denied = false;
    bool exists = false;
    int64_t apparentSize = -1;           // -1: the content's
    std::string growth;                  // appended once the size has been taken
    bool renameRefused = false;          // held by a reader that does not share its deletion
    NotAFile notAFile = NotAFile::None;  // something else in the file's place
    uint64_t identity = 0;               // given when it is made, as an inode or a file index
    int64_t written = 0;                 // the wall clock when job output last wrote it, or the test set it
};

// A folder held by handle: its path, and which of the folders that bore the
// path it is.
struct FakeFolder {
    std::string path;  // with its trailing separator
    uint64_t generation;
};

struct FakeJob {
    std::string command;
    int64_t started;
    fake::JobRun run;
    bool ended = false;
};

struct UntrustedWriter {
    std::string account;
    bool byFolder;
    bool ownAccount;  // ... the service's own account
};
struct UntrustedFolder {
    std::string account;
    std::string above;  // the folder above that the account may change; "" for the folder itself
};

struct FakeRequest {
    RequestId id;
    RequestCaller caller;
    std::string message;
};

struct State {
    int64_t elapsed = 0;
    int64_t wallOffset = 0;  // wall clock (ms since the epoch) = elapsed + wallOffset
    bool woken = false;
    int64_t pauses = 0;
    std::multimap<int64_t, std::function<void()>> events;
    std::map<std::string, File> files;
    std::map<FileHandle, std::string> openFiles;
    FileHandle nextHandle = 1;
    std::vector<fake::Launch> launches;
    std::function<bool(const std::string&)> launchResult;
    int64_t launchDuration = 0;
    std::vector<std::string> profileKeysRead;
    std::string programDirectory = "C:\\Vesk\\";
    std::vector<std::string> foundPrograms;
    bool consoleShowsHighBytes = true;
    uint64_t nextIdentity = 1;
    std::map<std::string, uint64_t> folderGenerations;  // of each folder replaced; 0 for the first
    std::set<uint64_t> locksOfOthers;                   // the files whose locks other schedulers hold
    uint64_t ownLock = 0;                               // the file whose lock the run holds
    bool lockUnavailable = false;
    std::map<std::string, UntrustedWriter> untrustedWriters;
    std::map<std::string, UntrustedFolder> untrustedFolders;
    std::string serviceAccount;                 // counted by PlatformCountServiceAccount; "" for none
    std::map<std::string, bool> serviceMayNot;  // the paths that account may not run or write in: missing
    std::vector<std::string> systemLog;
    ConsoleCtrlHandlerFunction consoleHandler = nullptr;
    std::function<fake::JobRun(const std::string&)> jobRun;
    bool jobGroupsAvailable = true;
    std::map<JobId, FakeJob> jobs;             // watched, until they end or are forgotten
    std::map<JobId, std::string> jobCommands;  // of every job started, ended ones too
    JobId nextJob = 1;
    std::vector<JobOutcome> outcomes;  // in the order of the ends, not yet taken
    size_t outcomesTaken = 0;
    std::vector<fake::JobEnd> jobEnds;
    std::set<std::string> unusableFolders;
    std::map<std::string, int64_t> folderRoom;  // the bytes job output may still write there, as on a full disk
    size_t longestPath = 259;                   // MAX_PATH less its NUL, as on Windows
    std::map<JobId, std::shared_ptr<Capture>> captures;  // of jobs not yet ended
    bool clockNoticesAvailable = true;
    bool clockWatched = false;
    ClockNotices clockNotices = ClockNotices::FromTheSystem;
    bool clockSet = false;     // a notice not yet taken by a pause until the minute
    bool resumed = false;      // a resume not yet looked at (PlatformResumedSinceLastLook)
    bool resumeWakes = false;  // ... that ends the pause until the minute under way
    std::string machineName = "vesk-test";
    uint32_t lastError = 0;  // of the last call that failed
    // Requests: whether the endpoint can be had and is listened on, the
    // requests not yet taken, and what each connection was sent.
    bool requestsAvailable = true;
    bool listening = false;
    int listens = 0;  // of the endpoint made, at the start and anew
    RequestId nextRequest = 1;
    std::vector<FakeRequest> requests;
    std::map<RequestId, std::vector<std::string>> answers;
    std::set<RequestId> requestsEnded;
    // The command's side: what a connection meets, and what it sent.
    ConnectResult connectResult = ConnectResult::NoScheduler;
    RequestServer server{};
    std::function<std::vector<std::string>(const std::string&)> serve;
    std::vector<std::string> requestsSent;
    std::vector<std::string> answersToReceive;
    size_t answersReceived = 0;
};

// The codes the fake's calls fail with, as Windows gives them.
inline constexpr uint32_t kFakeErrorMissing = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t kFakeErrorDenied = 5;         // ERROR_ACCESS_DENIED
inline constexpr uint32_t kFakeErrorHeld = 32;          // ERROR_SHARING_VIOLATION
inline constexpr uint32_t kFakeErrorExists = 80;        // ERROR_FILE_EXISTS
inline constexpr uint32_t kFakeErrorTooLong = 206;      // ERROR_FILENAME_EXCED_RANGE
inline constexpr uint32_t kFakeErrorInvalidHandle = 6;  // ERROR_INVALID_HANDLE
inline constexpr uint32_t kFakeErrorDiskFull = 112;     // ERROR_DISK_FULL

State& FakeState();

// clock.cpp
int64_t ParseLocalTime(const char* text);
int64_t WallClock();
std::tm BreakDown(int64_t wall, int* milliseconds);

// state.cpp
// Moves elapsed time to `target`, running the events due on the way. A pause
// ends at the event after which `ends` holds (nullptr: work, which nothing
// ends).
void AdvanceTo(int64_t target, bool (*ends)(const State&));

// pause.cpp
// What ends a pause at once, or the pause under way: a wake-up, an outcome
// not yet taken; and for a pause until the minute, a notice of a setting of
// the clock and a request not yet taken too.
bool PauseEnds(const State& state);
bool MinutePauseEnds(const State& state);

// files.cpp
FileHandle Open(const char* path);
File* Opened(FileHandle handle);
// The file of that path, made (with an identity of its own) when it is not there.
File& Make(const std::string& path);

// folders.cpp
const FakeFolder& FolderOf(FolderHandle folder);
// Where the file `name` of the folder is: its path, or for a folder that was
// replaced meanwhile, the path its files have moved to.
std::string PathIn(const FakeFolder& folder, const char* name);
// The path the files of a folder replaced for the `generation`th time went to.
std::string ReplacedPath(const std::string& folder, uint64_t generation);

// programs.cpp
// A name with a path is looked up as it is, one without it by the last
// component of each program's path, as the search finds it in a directory.
bool FindFakeProgram(const char* name, char* path, size_t size, void*);

// processes.cpp
StartResult StartFake(const char* commandLine, Supervision supervision, OutputCapture* capture,
                      ProgramCandidates* refused, StartedJob* job);

// output.cpp
void CaptureFakeOutput(JobId id, OutputCapture* request, const std::string& output, StartedJob* job);
// At the job's end: its file closed, and whether it wrote anything.
void FinishFakeOutput(JobId id, JobOutcome* outcome);

// jobs.cpp
// The job ends now, if it still runs and is watched.
void EndFakeJob(JobId id, bool signaled, uint32_t code, const char* signalName);

}  // namespace fake
