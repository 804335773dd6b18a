// What the files of the platform on Linux and other POSIX systems share:
// the descriptors the pause waits on (the requests' among them), the watch
// of the zone file, the watch of children, the folders held by descriptor
// and the judgement of what was opened, the rules of who may ask the
// scheduler, and the helpers for reading files and starting programs.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

struct Capture;

namespace posix {

// pause.cpp
// A notice from one thread to another: an eventfd that a post makes readable
// until a take reads what was posted.
int MakeNoticeDescriptor();
void PostNotice(int descriptor);  // safe from any thread
// True when there was something to take; a timerfd's count is taken the same way.
bool TakeNotice(int descriptor);
// The pause waits on this descriptor; a wake-up makes it readable for good.
extern const int gWakeDescriptor;
// ... and on this one, which a wake-up once makes readable until the pause takes it.
extern const int gWakeOnceDescriptor;

// console.cpp
// Readable while a console signal (SIGINT, SIGQUIT, SIGTERM) waits to be
// taken; -1 until a handler is added.
extern int gConsoleSignalDescriptor;
// Calls the handler for each console signal that waits. Called by the pause.
void TakeConsoleSignals();

// clock.cpp
int64_t MonotonicMilliseconds();
// The zone in force. localtime_r keeps the zone it first read; tzset looks
// again, at the price of a stat of the zone file, which would make every
// poll dearer. So the pause watches the zone file instead, and tzset runs at
// the first reading, after a change of the link or of the file it names, and
// after a change of TZ. Where no watch can be had, tzset runs at every
// reading, and a missing link is looked for again at each.
struct ZoneWatch {
    bool begun = false;
    char path[kPathSize] = "/etc/localtime";
    int descriptor = -1;
    int link = -1;  // the link itself, which setting the zone replaces; -1 while there is none
    int file = -1;  // the zone file it names, rewritten in place
    bool changed = true;
    bool tzSet = false;
    char tz[256] = "";
};
extern ZoneWatch gZone;
// Reads what the watch has seen; true when it concerns the zone's link or
// file, whose watches are then armed anew.
bool ZoneFileChanged();
// The watch moved to the link at `path`, for tests that stand a folder of
// their own for /etc.
void WatchZoneAt(const char* path);

// access.cpp
// One object that a judgement looked at, with its status as fstat gave it,
// and what an account that owns or may write it may change of the file
// judged. A folder that merely lies above another on the way (`aboveOnly`)
// may be a sticky one that others may write, such as /tmp: in it only the
// owner of the folder below, who is judged first, may rename or remove it.
struct Seen {
    TrustPlace place;
    bool aboveOnly;
    bool link;
    struct stat status;
    std::string path;  // of a link or a folder, as a verdict names it
};
// What one judgement saw and the verdict it gave, kept to be given again
// while everything it saw is as it was.
struct Judgement {
    std::vector<Seen> seen;
    TrustVerdict verdict;
    bool made = false;
};
// Appends the folder of `descriptor` and every folder above it up to the
// root, each reached from it by "..", never by name. `path` names
// the folder (with its trailing '/'), and the folders above by its leading
// parts. False, with errno, when one cannot be opened.
bool SeeFolderAndAbove(int descriptor, const std::string& path, TrustPlace place, std::vector<Seen>* seen);
// The same from `status`, the folder's own, just taken.
bool SeeFolderAndAbove(int descriptor, struct stat status, const std::string& path, TrustPlace place,
                       std::vector<Seen>* seen);
// The verdict on what was seen: the first object, in the order seen, that
// an account besides root and this one owns or may write. What `kept` saw
// in the same states gives its verdict again, without naming any account.
void JudgeSeen(std::vector<Seen>&& seen, Judgement* kept, TrustVerdict* verdict);

// folders.cpp
// A folder held by descriptor, opened without following a link in its place.
struct Folder {
    int descriptor = -1;
    struct stat status;
    char path[kPathSize] = "";  // as the system names it, with its trailing '/'
    Judgement judged;           // its own verdict, kept
};
const Folder* FolderOf(FolderHandle folder);
// What a status says is there in place of a plain file; None for a plain file.
NotAFile KindOf(mode_t mode);
// The errno that stands for a kind of thing found in place of a file.
int ErrorOf(NotAFile found);

// files.cpp
bool ReadWhole(int descriptor, char* buffer, size_t capacity, size_t* length);

// programs.cpp
// The files a program's name stands for, in the order a start tries them: a
// name with a slash is its own path; any other is looked for in each
// directory of PATH in turn (an empty one is the current directory), or of
// the search's default when PATH is not set.
std::vector<std::string> ProgramPaths(const char* program);

// processes.cpp
// A command line's words by the Windows rules, the program first.
struct CommandWords {
    char storage[2 * kMaxCommandLength + 2];
    char* words[kMaxCommandLength + 2];
};

bool SplitIntoWords(const char* commandLine, CommandWords* split);

// Starts `words[0]` with the arguments `words` (ended by a null) and the
// process's environment, in a process group of its own with `ownGroup`,
// its descriptors 1 and 2 `output` when that is not -1.
// False when no program could be executed; the child that tried has then
// ended with 127 and is reaped as any other.
bool StartProcessDirectly(char* const* words, bool ownGroup, int output, pid_t* child);

// The limit of descriptors in force: at the first call (the first start of
// a process or of a job's output) the soft limit is raised to the hard one,
// so that the pipes of job output have room, and every process started from
// then on gets the limit the scheduler was started with back, so that a
// program that uses select() or closes every descriptor up to its limit
// never meets the raised one. UINT64_MAX when the limit cannot be read.
uint64_t RaiseDescriptorLimit();

// The signals a start puts back to their default, as they stand now: made
// at the first start, as nothing but the scheduler's own five changes a
// disposition after it.
void ListSignalsToReset();

// Starts a command line's words as a process: in a process group of its own
// with `ownGroup`, writing to `output` when that is not -1.
StartResult Spawn(const char* commandLine, bool ownGroup, int output, pid_t* child);

// output.cpp
// A pipe whose write end (`childEnd`) is the job's, for the run's file,
// made at its first byte; null, with the system's code, when there is none.
// Called with the watch's lock not held: past the descriptors kept free, it
// may wait for the reader to let the oldest leftover's pipe go (EMFILE when
// no pipe can be let go).
std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, int* childEnd, uint32_t* error);
// After the start of job `id` from `commandLine`: the parent's write end
// closed, and the reader begun.
void RunCapture(const std::shared_ptr<Capture>& capture, int childEnd, JobId id, const char* commandLine);
// After a start that failed: nothing was written.
void CancelCapture(const std::shared_ptr<Capture>& capture, int childEnd);

// jobs.cpp
// A detached thread that takes no signal, for the reaper and the output
// reader; false when none can be had.
bool StartThreadWithoutSignals(void* (*run)(void*), const char* name);
// The pause waits on this descriptor too, readable while a job's outcome
// waits to be taken; made with the first watched start (poll passes over a
// negative one).
extern int gOutcomeDescriptor;
// Watched jobs. A reaper thread waits for every child of the process, once
// the first job is started, and hands the watched ones' ends over; until
// then SIGCHLD is ignored and the system reaps the children.
struct RunningJob {
    JobId id;
    int64_t started;  // on the monotonic clock
};
struct JobWatch {
    // Guards the records below it, held for a look-up or a change of them
    // alone and never across a system call, so that a start waits for the
    // reaper or the reader a moment at most.
    pthread_mutex_t lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    pthread_cond_t childStarted = PTHREAD_COND_INITIALIZER;  // children, or a start done
    bool begun = false;
    uint32_t sequence = 0;
    size_t children = 0;    // started since the watch began, not yet reaped
    uint64_t starts = 0;    // recorded since the watch began
    bool starting = false;  // a child may run that is not yet recorded
    // What the reaper reaped during a start that no record named: perhaps
    // the child being started, whose record comes once the start is done.
    struct Reaped {
        pid_t child;
        int status;
        int64_t at;  // on the monotonic clock
    };
    std::vector<Reaped> reapedEarly;
    // The watched jobs whose leaders are not yet reaped, by pid: the only
    // ones an end may be sent to.
    std::unordered_map<pid_t, RunningJob> running;
    std::deque<JobOutcome> outcomes;
    // The leftovers whose output the reader has let go, for their log lines.
    std::deque<ReleasedOutput> released;
    // The captures of the jobs whose outcomes are not yet taken. Used on the
    // scheduler's thread alone, without the lock.
    std::unordered_map<JobId, std::shared_ptr<Capture>> captures;
    // Held by the reaper while it reaps a leader and by an end while it is
    // sent, so that an end reaches none but an unreaped leader; a start
    // never takes it.
    pthread_mutex_t reaping = PTHREAD_MUTEX_INITIALIZER;
};
extern JobWatch gJobWatch;
// The reaper begun and the outcome descriptor made, at the first watched
// start; false when either cannot be had. Called with the watch's lock held.
bool BeginJobWatch();
// Records the started `child` as a watched job, its capture with it, and
// gives `job` its id. Called with the watch's lock held; true when the
// child was reaped already and its outcome is the first to take, so that
// the pause is to be woken once the lock is let go.
bool WatchJob(pid_t child, bool ownGroup, const std::shared_ptr<Capture>& capture, StartedJob* job);
// Hands an outcome or a released output to the scheduler's thread, and
// wakes its pause when there was nothing before. Called without the lock.
void HandOverOutcome(const JobOutcome& outcome);
void HandOverReleased(const ReleasedOutput& released);

// requests.cpp
// The descriptors that the pause until the minute polls for requests: the
// listening socket and the connections whose requests are awaited, at most
// kRequestsAwaited + 1 of them, written to `ready`; their count.
size_t RequestDescriptors(pollfd* ready);
// Who may ask: root and the scheduler's own account.
bool CallerMayAsk(uid_t caller, uid_t scheduler);
// What a command believes is the scheduler: a socket, owned by root, the
// command's own account or the program folder's owner, and served by a
// process of one of them. The folder's owner may replace the program that
// the command runs, so believing its scheduler risks nothing more; root's
// command thus reaches the scheduler of a service's own account.
struct SocketServer {
    bool isSocket;
    uid_t owner;  // of the socket's file
    uid_t peer;   // of the process that listens, as SO_PEERCRED gives it
};
bool ServerIsScheduler(const SocketServer& server, uid_t caller, uid_t folderOwner);

}  // namespace posix
