// Job output natively: a pipe per captured job, its write end the child's
// descriptors 1 and 2, its read end read by one reader thread for all jobs,
// begun with the first capture, which waits on an epoll set of the pipes
// and makes each run's file in the output folder held by descriptor. The
// scheduler's thread opens and judges the folder, and opens the pipes
// within a bound of descriptors; when a new one would pass it, it asks the
// reader to let the oldest leftover's pipe go, and waits until it has.
//
// A pipe is watched for its end alone at first: a job that writes a little
// and ends costs the reader one wake-up, at its end, where its bytes are
// read with the end. A job that still runs kQuietMs after its start has its
// pipe watched for bytes as well, so that one that writes more than a pipe
// holds before then waits that long at most.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/output_capture.h"
#include "platform/posix/internal.h"

using namespace posix;

namespace {

// One reader for every captured job: the pipes' read ends in an epoll set,
// read as they become readable; begun with the first capture. The set also
// holds the reader's wake-up, whose event carries no pipe.
int gReaderSet = -1;
int gReaderWake = -1;
// The timer of the pipes watched for their end alone, in the reader's set;
// its event carries this marker.
int gQuietTimer = -1;
char gQuietMark;
constexpr int64_t kQuietMs = 10;

// A pipe in the reader's set, for as long as its read end is open.
struct Reading {
    std::shared_ptr<Capture> capture;
    JobId id;
    std::string command;
    bool release = false;  // asked of the reader: let it go
};

// Each open pipe costs the scheduler its read end and, once the job has
// written, the run's file. The pipes are bounded so that the scheduler's
// own files always find a descriptor: a new pipe waits, past the bound,
// until the oldest leftover's has gone.
struct PipeBound {
    std::mutex lock;
    std::condition_variable released;   // a pipe has gone
    std::map<JobId, Reading*> reading;  // by job, so in the order of the starts
    size_t open = 0;                    // pipes open, the one being made included
    size_t most = 0;                    // known at the first pipe
    bool known = false;
    bool releasing = false;  // a release asked and not yet done
    // The pipes watched for their end alone, by when they are to be watched
    // for bytes too, in the order of their starts; and whether the timer is
    // set for the first.
    std::deque<std::pair<int64_t, JobId>> quiet;
    bool timerSet = false;
};
PipeBound gBound;

// A leftover whose release the reader did not do within this time leaves
// the next job without its output (the reader is busy elsewhere, on a slow
// disk say).
constexpr auto kReleaseWait = std::chrono::seconds(1);
// The reader keeps at most this much of what a released pipe still holds:
// what its writers go on writing meanwhile is theirs to lose.
constexpr int kReleaseReads = 16;
// The old files the reader removes between two waits at most, so that a
// folder with many more than it keeps (OutputKeep lowered) never holds the
// pipes' reading back for long.
constexpr size_t kRemovalsPerWait = 64;

// The descriptors open now: those /proc lists, or where it cannot be read,
// at least those below the lowest free one.
size_t CountOpenDescriptors()
{
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        int lowestFree = fcntl(0, F_DUPFD_CLOEXEC, 0);
        if (lowestFree < 0) {
            return 3;
        }
        close(lowestFree);
        return static_cast<size_t>(lowestFree);
    }
    size_t count = 0;
    while (const dirent* entry = readdir(directory)) {
        count += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
    }
    closedir(directory);
    return count > 0 ? count - 1 : 0;  // not the listing's own
}

// The pipes that fit, from the limit and the descriptors the scheduler
// holds besides, counted at the first pipe: what it holds then, and what
// the watch of jobs, the reader and the system log may still open. Each
// pipe may cost two: its read end and the run's file.
void KnowTheBound()
{
    uint64_t limit = RaiseDescriptorLimit();
    uint64_t own = CountOpenDescriptors() + (gOutcomeDescriptor < 0 ? 1 : 0) + (gReaderSet < 0 ? 3 : 0) + 1;
    uint64_t keptFree = limit / 2 < kDescriptorsKeptFree ? limit / 2 : kDescriptorsKeptFree;
    uint64_t most = limit > keptFree + own ? (limit - keptFree - own) / 2 : 0;
    gBound.most = most < SIZE_MAX ? static_cast<size_t>(most) : SIZE_MAX;
    gBound.known = true;
}

// Asks the reader to let the oldest leftover's pipe go: the oldest whose
// job has ended and been reported, so that the reader holds its capture
// alone. False when there is none. Called with the bound's lock held.
bool AskForARelease()
{
    // The captures of the watch are the scheduler's thread's, as this call is.
    Reading* oldest = nullptr;
    for (const auto& [id, reading] : gBound.reading) {
        if (!reading->release && gJobWatch.captures.count(id) == 0) {
            oldest = reading;
            break;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    oldest->release = true;
    gBound.releasing = true;
    PostNotice(gReaderWake);
    return true;
}

// Room for one more pipe within the bound, the oldest leftovers let go for
// it; false when there is none to be had.
bool MakeRoomForAPipe()
{
    std::unique_lock<std::mutex> held(gBound.lock);
    if (!gBound.known) {
        KnowTheBound();
    }
    while (gBound.open + 1 > gBound.most) {
        if (!gBound.releasing && (gReaderWake < 0 || !AskForARelease())) {
            return false;
        }
        if (!gBound.released.wait_for(held, kReleaseWait, [] { return !gBound.releasing; })) {
            return false;
        }
    }
    ++gBound.open;
    return true;
}

// A pipe that was counted and is no more. Called with the bound's lock held.
void CountAPipeGone()
{
    --gBound.open;
    gBound.released.notify_all();
}

// The reader is done with a pipe: its record goes, and its read end is
// closed with the capture's last holder.
void ForgetReading(Reading* reading)
{
    {
        std::lock_guard<std::mutex> held(gBound.lock);
        gBound.reading.erase(reading->id);
        if (reading->release) {
            gBound.releasing = false;
        }
        CountAPipeGone();
    }
    delete reading;
}

// An outcome that waits for its output is told once, when the file is
// made or the pipe finished (looked at after either, so that this side or
// the scheduler's sees the other).
void WakeWaitingOutcome(Capture* capture)
{
    if ((capture->made.load() || capture->finished.load()) && capture->outcomeWaits.exchange(false)) {
        PostNotice(gOutcomeDescriptor);
    }
}

// Reads what a pipe has; at its end, the capture is finished and let go.
// The busy mark spans the read and what is kept of it, so that a job's end
// never finds its bytes in neither place.
void ReadSome(Reading* reading, char* buffer, size_t size)
{
    Capture* capture = reading->capture.get();
    capture->busy.store(true);
    ssize_t got = read(static_cast<int>(capture->pipe), buffer, size);
    if (got > 0) {
        CaptureBytes(capture, buffer, static_cast<size_t>(got));
    }
    capture->busy.store(false);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) {
        WakeWaitingOutcome(capture);
        return;
    }
    epoll_ctl(gReaderSet, EPOLL_CTL_DEL, static_cast<int>(capture->pipe), nullptr);
    FinishCapture(capture);
    WakeWaitingOutcome(capture);
    ForgetReading(reading);
}

// Lets a leftover's pipe go: what it holds already is kept, the file
// finished with the note, the read end closed, and the scheduler told. A
// pipe that reaches its end meanwhile was no leftover after all.
void Release(Reading* reading, char* buffer, size_t size)
{
    Capture* capture = reading->capture.get();
    int pipe = static_cast<int>(capture->pipe);
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) | O_NONBLOCK);
    ssize_t got = 0;
    for (int reads = 0; reads < kReleaseReads; ++reads) {
        capture->busy.store(true);
        got = read(pipe, buffer, size);
        if (got > 0) {
            CaptureBytes(capture, buffer, static_cast<size_t>(got));
        }
        capture->busy.store(false);
        if (got <= 0 && !(got < 0 && errno == EINTR)) {
            break;
        }
    }
    bool ended = got == 0;
    epoll_ctl(gReaderSet, EPOLL_CTL_DEL, pipe, nullptr);
    FinishCapture(capture, !ended);
    WakeWaitingOutcome(capture);
    if (!ended) {
        ReleasedOutput released{};
        std::snprintf(released.command, sizeof released.command, "%s", reading->command.c_str());
        std::snprintf(released.file, sizeof released.file, "%s", capture->request.path);
        HandOverReleased(released);
    }
    ForgetReading(reading);
}

// The releases asked for, done once no event of the last wait is left
// that could name their pipes.
void ReleaseAsked(char* buffer, size_t size)
{
    std::vector<Reading*> asked;
    {
        std::lock_guard<std::mutex> held(gBound.lock);
        for (const auto& [id, reading] : gBound.reading) {
            if (reading->release) {
                asked.push_back(reading);
            }
        }
    }
    for (Reading* reading : asked) {
        Release(reading, buffer, size);
    }
}

// The quiet timer set to go off at `at` on the monotonic clock.
void SetQuietTimer(int64_t at)
{
    int64_t wait = at - MonotonicMilliseconds();
    wait = wait < 1 ? 1 : wait;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(wait / 1000);
    when.it_value.tv_nsec = static_cast<long>(wait % 1000) * 1000000;
    timerfd_settime(gQuietTimer, 0, &when, nullptr);
}

// The pipes whose quiet time is over, watched for their bytes too from now.
void WatchQuietPipesForBytes()
{
    uint64_t expirations = 0;
    while (read(gQuietTimer, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    int64_t now = MonotonicMilliseconds();
    std::vector<Reading*> due;
    int64_t next = 0;
    {
        std::lock_guard<std::mutex> held(gBound.lock);
        while (!gBound.quiet.empty() && gBound.quiet.front().first <= now) {
            auto reading = gBound.reading.find(gBound.quiet.front().second);
            if (reading != gBound.reading.end()) {
                due.push_back(reading->second);
            }
            gBound.quiet.pop_front();
        }
        gBound.timerSet = !gBound.quiet.empty();
        next = gBound.timerSet ? gBound.quiet.front().first : 0;
    }
    // Only this thread lets a reading go, so those found stay meanwhile.
    for (Reading* reading : due) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.ptr = reading;
        epoll_ctl(gReaderSet, EPOLL_CTL_MOD, static_cast<int>(reading->capture->pipe), &watch);
    }
    if (next != 0) {
        SetQuietTimer(next);
    }
}

void* ReadOutputs(void*)
{
    static char buffer[64 * 1024];
    epoll_event ready[64];
    for (;;) {
        // Old files go between the reads, however busy the pipes are; while
        // some are left the wait only looks at what is ready.
        int count = epoll_wait(gReaderSet, ready, 64, RemovalsPending() ? 0 : -1);
        bool woken = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.ptr == nullptr) {
                woken = TakeNotice(gReaderWake) || woken;
                continue;
            }
            if (ready[i].data.ptr == &gQuietMark) {
                WatchQuietPipesForBytes();
                continue;
            }
            ReadSome(static_cast<Reading*>(ready[i].data.ptr), buffer, sizeof buffer);
        }
        if (woken) {
            ReleaseAsked(buffer, sizeof buffer);
        }
        RemoveOldOutputFiles(kRemovalsPerWait);
    }
    return nullptr;
}

bool BeginReader()
{
    if (gReaderSet >= 0) {
        return true;
    }
    int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        return false;
    }
    int wake = MakeNoticeDescriptor();
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.ptr = nullptr;
    epoll_event timed{};
    timed.events = EPOLLIN;
    timed.data.ptr = &gQuietMark;
    if (wake < 0 || timer < 0 || epoll_ctl(set, EPOLL_CTL_ADD, wake, &watch) != 0 ||
        epoll_ctl(set, EPOLL_CTL_ADD, timer, &timed) != 0) {
        for (int descriptor : {wake, timer, set}) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
        return false;
    }
    gReaderSet = set;
    gReaderWake = wake;
    gQuietTimer = timer;
    if (!StartThreadWithoutSignals(ReadOutputs, "vesk-output")) {
        close(set);
        close(wake);
        close(timer);
        gReaderSet = -1;
        gReaderWake = -1;
        gQuietTimer = -1;
        return false;
    }
    return true;
}

}  // namespace

bool PlatformIsFullPath(const char* path)
{
    return path[0] == '/';
}

namespace {

bool Refuse(TrustVerdict* verdict, int error, NotAFile found = NotAFile::None)
{
    verdict->trust = found != NotAFile::None ? Trust::NotAFile : Trust::Unopened;
    verdict->found = found;
    verdict->error = static_cast<uint32_t>(error);
    errno = error;
    return false;
}

// Makes the missing folder at `path` in its parent, opened as a folder
// itself (no link in its place), mode 0700 for the scheduler alone.
bool MakeFolder(const std::string& path, TrustVerdict* verdict)
{
    size_t separator = path.find_last_of('/');
    std::string parent = separator == 0 ? "/" : path.substr(0, separator);
    std::string name = path.substr(separator + 1);
    NotAFile found = NotAFile::None;
    FolderHandle holder = PlatformOpenFolder(parent.c_str(), &found);
    if (holder == kNoFolder) {
        return Refuse(verdict, found != NotAFile::None ? ErrorOf(found) : errno);
    }
    bool made = mkdirat(FolderOf(holder)->descriptor, name.c_str(), 0700) == 0 || errno == EEXIST;
    int error = errno;
    PlatformCloseFolder(holder);
    return made || Refuse(verdict, error);
}

}  // namespace

FolderHandle PlatformOpenOwnFolder(const char* path, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    std::string folder = path;
    if (folder.empty() || folder[0] != '/') {
        Refuse(verdict, EINVAL);
        return kNoFolder;
    }
    NotAFile found = NotAFile::None;
    FolderHandle opened = PlatformOpenFolder(folder.c_str(), &found);
    if (opened == kNoFolder && errno == ENOENT && found == NotAFile::None) {
        if (!MakeFolder(folder, verdict)) {
            return kNoFolder;
        }
        opened = PlatformOpenFolder(folder.c_str(), &found);
    }
    if (opened == kNoFolder) {
        Refuse(verdict, errno, found);
        return kNoFolder;
    }
    // Judged by what was opened: owned by root or this account and writable
    // by no one else, as is every folder above it.
    PlatformJudgeFolder(opened, verdict);
    if (verdict->trust != Trust::Trusted) {
        PlatformCloseFolder(opened);
        return kNoFolder;
    }
    return opened;
}

bool PlatformPrepareOutputFolder(const char* path, TrustVerdict* verdict)
{
    FolderHandle opened = PlatformOpenOwnFolder(path, verdict);
    if (opened == kNoFolder) {
        return false;
    }
    intptr_t held = HeldOutputFolder();
    if (held != 0 && PlatformSameFolder(held, opened)) {
        PlatformCloseFolder(opened);
    } else {
        HoldOutputFolder(opened, path);
    }
    return true;
}

FileHandle CreateOutputFile(intptr_t folder, const char* name, uint32_t* error, bool* taken)
{
    int descriptor = openat(FolderOf(folder)->descriptor, name,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = static_cast<uint32_t>(errno);
        *taken = errno == EEXIST;
        return kNoFile;
    }
    return descriptor;
}

uint32_t WriteOutputFile(FileHandle file, const char* data, size_t length, size_t* written)
{
    *written = 0;
    while (*written < length) {
        ssize_t wrote = write(static_cast<int>(file), data + *written, length - *written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return wrote < 0 ? static_cast<uint32_t>(errno) : ENOSPC;
        }
        *written += static_cast<size_t>(wrote);
    }
    return 0;
}

namespace {

// A plain file of root or this account, as the name holds it itself.
bool IsOwnFile(int folder, const char* name, struct stat* status)
{
    return fstatat(folder, name, status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status->st_mode) &&
           (status->st_uid == 0 || status->st_uid == geteuid());
}

}  // namespace

bool RemoveOutputFile(intptr_t folder, const char* name)
{
    // In a folder that only root and this account may change, the name
    // still holds what was looked at when it is removed.
    int descriptor = FolderOf(folder)->descriptor;
    struct stat status;
    return IsOwnFile(descriptor, name, &status) && unlinkat(descriptor, name, 0) == 0;
}

void ListOutputFolder(intptr_t folder, void (*found)(const char* name, int64_t written, void* context), void* context)
{
    int descriptor = FolderOf(folder)->descriptor;
    int listed = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = listed >= 0 ? fdopendir(listed) : nullptr;
    if (directory == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        struct stat status;
        if (entry->d_name[0] != '.' && IsOwnFile(descriptor, entry->d_name, &status)) {
            found(entry->d_name, static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                  context);
        }
    }
    closedir(directory);
}

void CloseOutputFolder(intptr_t folder)
{
    PlatformCloseFolder(folder);
}

bool OutputPending(Capture* capture)
{
    int waiting = 0;
    bool inPipe = ioctl(static_cast<int>(capture->pipe), FIONREAD, &waiting) == 0 && waiting > 0;
    return inPipe || capture->busy.load();
}

void ClosePipe(intptr_t pipe)
{
    close(static_cast<int>(pipe));
}

namespace posix {

std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, int* childEnd, uint32_t* error)
{
    *childEnd = -1;
    if (!MakeRoomForAPipe()) {
        *error = EMFILE;
        return nullptr;
    }
    auto capture = std::make_shared<Capture>();
    capture->request = request;
    if (!NameCaptureFile(capture.get())) {
        *error = ENOENT;  // no folder is held that the file could be made in
        std::lock_guard<std::mutex> held(gBound.lock);
        CountAPipeGone();
        return nullptr;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = static_cast<uint32_t>(errno);
        std::lock_guard<std::mutex> held(gBound.lock);
        CountAPipeGone();
        return nullptr;
    }
    capture->pipe = ends[0];
    *childEnd = ends[1];
    return capture;
}

void RunCapture(const std::shared_ptr<Capture>& capture, int childEnd, JobId id, const char* commandLine)
{
    close(childEnd);  // the pipe ends when the job and what it started have closed theirs
    auto* reading = new Reading{capture, id, commandLine};
    epoll_event watch{};
    watch.events = 0;  // its end alone, for now
    watch.data.ptr = reading;
    bool begun = BeginReader();
    int64_t bytesToo = MonotonicMilliseconds() + kQuietMs;
    bool setTimer = false;
    if (begun) {
        // Known before the reader can see the pipe's end.
        std::lock_guard<std::mutex> held(gBound.lock);
        gBound.reading[id] = reading;
        gBound.quiet.emplace_back(bytesToo, id);
        setTimer = !gBound.timerSet;
        gBound.timerSet = true;
    }
    if (setTimer) {
        SetQuietTimer(bytesToo);
    }
    if (!begun || epoll_ctl(gReaderSet, EPOLL_CTL_ADD, static_cast<int>(capture->pipe), &watch) != 0) {
        {
            std::lock_guard<std::mutex> held(gBound.lock);
            gBound.reading.erase(id);
            CountAPipeGone();
        }
        delete reading;
        // Nothing reads it: the job's writes fail at once rather than block.
        // (The job has just been started; no other thread knows the pipe yet.)
        close(static_cast<int>(capture->pipe));
        capture->pipe = -1;
        FinishCapture(capture.get());
    }
}

void CancelCapture(const std::shared_ptr<Capture>& capture, int childEnd)
{
    close(childEnd);
    FinishCapture(capture.get());
    std::lock_guard<std::mutex> held(gBound.lock);
    CountAPipeGone();
}

}  // namespace posix
