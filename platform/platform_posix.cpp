// The platform on Linux and other POSIX systems, so that the scheduler also
// runs natively: the same files, command lines and control events as on
// Windows, by the nearest POSIX means.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/command_line_split.h"
#include "platform/platform.h"
#include "platform/process_start_posix.h"
#include "platform/profile_reader.h"
#include "platform/program_candidates.h"

extern char** environ;

namespace {

// The pause waits on this descriptor; a wake-up makes it readable for good.
const int gWakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
// ... and on this one, readable while a job's outcome waits to be taken;
// made with the first watched start (poll passes over a negative one).
int gOutcomeDescriptor = -1;

int64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ReadWhole(int descriptor, char* buffer, size_t capacity, size_t* length)
{
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(descriptor, buffer + total, capacity - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    *length = total;
    return true;
}

// Opened without blocking, and kept only when it is a regular file.
int OpenRegularFile(const char* path)
{
    int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

namespace {

// The zone in force. localtime_r keeps the zone it first read; tzset looks
// again, at the price of a stat of the zone file, which would make every
// poll dearer. So the pause watches the zone file instead, and tzset runs at
// the first reading, after a change of the file, and after a change of TZ.
// Where no watch can be had, tzset runs at every reading.
struct ZoneWatch {
    bool begun = false;
    int descriptor = -1;
    int directory = -1;  // /etc, where the zone file may be created or replaced
    int file = -1;       // the zone file itself, rewritten in place; -1 while there is none
    bool changed = true;
    bool tzSet = false;
    char tz[256] = "";
};
ZoneWatch gZone;

constexpr char kZoneDirectory[] = "/etc";
constexpr char kZoneFile[] = "/etc/localtime";
constexpr char kZoneFileName[] = "localtime";

void WatchZoneFile()
{
    if (gZone.descriptor < 0) {
        gZone.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (gZone.descriptor < 0) {
            return;
        }
        gZone.directory = inotify_add_watch(gZone.descriptor, kZoneDirectory,
                                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE);
    }
    // Through the link to the file it names, which a replacement changes.
    gZone.file = inotify_add_watch(gZone.descriptor, kZoneFile,
                                   IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
}

// Reads what the watch has seen; true when it concerns the zone file.
bool ZoneFileChanged()
{
    alignas(inotify_event) char events[4096];
    bool changed = false;
    for (;;) {
        ssize_t length = read(gZone.descriptor, events, sizeof events);
        if (length <= 0) {
            break;
        }
        for (char* p = events; p < events + length;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
            if (event->wd == gZone.file ||
                (event->wd == gZone.directory && event->len > 0 && std::strcmp(event->name, kZoneFileName) == 0)) {
                changed = true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    if (changed) {
        WatchZoneFile();
    }
    return changed;
}

void FollowTheZoneInForce()
{
    if (!gZone.begun) {
        WatchZoneFile();
        gZone.begun = true;
    }
    bool watched = gZone.descriptor >= 0 && gZone.directory >= 0;
    const char* tz = std::getenv("TZ");
    bool tzChanged = (tz != nullptr) != gZone.tzSet || (tz != nullptr && std::strcmp(tz, gZone.tz) != 0);
    if (gZone.changed || tzChanged || !watched) {
        tzset();
        gZone.changed = false;
        gZone.tzSet = tz != nullptr;
        std::snprintf(gZone.tz, sizeof gZone.tz, "%s", tz != nullptr ? tz : "");
    }
}

// A command line's words by the Windows rules, the program first.
struct CommandWords {
    char storage[2 * kMaxCommandLength + 2];
    char* words[kMaxCommandLength + 2];
};

bool SplitIntoWords(const char* commandLine, CommandWords* split)
{
    return std::strlen(commandLine) <= kMaxCommandLength &&
           SplitCommandLine(commandLine, split->storage, sizeof split->storage, split->words,
                            static_cast<int>(sizeof split->words / sizeof split->words[0])) > 0;
}

}  // namespace

void PlatformReadClock(ClockReading* reading)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    FollowTheZoneInForce();
    localtime_r(&seconds, &reading->local);
    reading->millisecond = static_cast<int>(now.tv_nsec / 1000000);
}

namespace {

// Armed for the next minute on the wall clock; its read fails with ECANCELED
// as soon as the clock is set. -1 until the clock is watched, or when it
// cannot be.
int gMinuteTimer = -1;
// Readable once PlatformClockWasSet has been called, until a pause takes it.
const int gClockSetDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

// Waits on the wake-up, the outcomes, the zone file and `extra` (-1: none)
// for up to `milliseconds` (kPauseWithoutLimit: no limit). Returns the ready
// flags of `extra`, or 0 when something else or the time ended the wait.
short PauseOn(int extra, uint32_t milliseconds)
{
    int64_t deadline = MonotonicMilliseconds() + milliseconds;
    for (;;) {
        int timeout = -1;
        if (milliseconds != kPauseWithoutLimit) {
            int64_t remaining = deadline - MonotonicMilliseconds();
            if (remaining <= 0) {
                return 0;
            }
            timeout = static_cast<int>(remaining);
        }
        pollfd ready[5] = {{gWakeDescriptor, POLLIN, 0},
                           {gOutcomeDescriptor, POLLIN, 0},
                           {gClockSetDescriptor, POLLIN, 0},
                           {extra, POLLIN, 0},
                           {gZone.descriptor, POLLIN, 0}};
        int count = poll(ready, gZone.descriptor >= 0 ? 5 : 4, timeout);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 || ready[0].revents != 0 || ready[1].revents != 0 || ready[2].revents != 0) {
            return 0;  // woken, a job's outcome waits, told of the clock, or a descriptor is unusable
        }
        if (ready[3].revents != 0) {
            return ready[3].revents;
        }
        if (count > 0 && ZoneFileChanged()) {
            gZone.changed = true;
            return 0;  // a new zone may make a new minute: poll at once
        }
    }
}

}  // namespace

void PlatformPause(uint32_t milliseconds)
{
    PauseOn(-1, milliseconds);
}

bool PlatformWatchClock(ClockNotices)
{
    // The system's own notice, whoever hosts the run.
    if (gMinuteTimer < 0 && gClockSetDescriptor >= 0) {
        gMinuteTimer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    return gMinuteTimer >= 0;
}

void PlatformClockWasSet()
{
    uint64_t one = 1;
    ssize_t written = write(gClockSetDescriptor, &one, sizeof one);
    (void)written;
}

namespace {

// Whether the clock the program reads through the C library is the one the
// kernel's timers run on. A preloaded library that moves the clock (such as
// libfaketime, in tests) answers the call, not the system call beneath it,
// and its moves are settings of the clock that no timer is told of.
bool TimersSeeTheClock(const timespec& read)
{
    timespec kernel;
    if (syscall(SYS_clock_gettime, CLOCK_REALTIME, &kernel) != 0) {
        return false;
    }
    int64_t difference =
        (static_cast<int64_t>(read.tv_sec) - kernel.tv_sec) * 1000 + (read.tv_nsec - kernel.tv_nsec) / 1000000;
    return difference > -500 && difference < 500;
}

}  // namespace

void PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (gMinuteTimer < 0 || !TimersSeeTheClock(now)) {
        // A plain pause, cut at the minute, and short enough to see a
        // setting of the clock soon when the timer cannot.
        uint32_t untilMinute = static_cast<uint32_t>((60 - now.tv_sec % 60) * 1000 - now.tv_nsec / 1000000);
        uint32_t pause = milliseconds < kUnwatchedPauseMs ? milliseconds : kUnwatchedPauseMs;
        PlatformPause(untilMinute < pause ? untilMinute : pause);
        return;
    }
    uint64_t count;
    if (read(gClockSetDescriptor, &count, sizeof count) > 0) {
        return;  // told of a setting of the clock since the last pause
    }
    // Armed first, then the minute compared: a setting of the clock after
    // the arming cancels the timer, one before it shows in the minute.
    itimerspec minute{};
    minute.it_value.tv_sec = now.tv_sec - now.tv_sec % 60 + 60;
    if (timerfd_settime(gMinuteTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &minute, nullptr) != 0) {
        return;
    }
    ClockReading current;
    PlatformReadClock(&current);
    if (current.local.tm_min == seen.local.tm_min) {
        // The timer fires at the minute, or its read fails with ECANCELED
        // when the clock is set: either ends the pause.
        if (PauseOn(gMinuteTimer, milliseconds) != 0) {
            ssize_t got = read(gMinuteTimer, &count, sizeof count);
            (void)got;
        }
    }
    itimerspec disarmed{};
    timerfd_settime(gMinuteTimer, 0, &disarmed, nullptr);
    ssize_t taken = read(gClockSetDescriptor, &count, sizeof count);  // the notice has done its work
    (void)taken;
}

void PlatformWakePause()
{
    uint64_t one = 1;
    ssize_t written = write(gWakeDescriptor, &one, sizeof one);
    (void)written;
}

FileHandle PlatformOpenLog(const char* path)
{
    int descriptor = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    return descriptor < 0 ? kNoFile : descriptor;
}

void PlatformWriteFile(FileHandle file, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(static_cast<int>(file), data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

FileHandle PlatformOpenTable(const char* path)
{
    // Only a regular file: opening or reading a pipe or a device put in the
    // table's place could block the scheduler for good.
    int descriptor = OpenRegularFile(path);
    return descriptor < 0 ? kNoFile : descriptor;
}

bool PlatformGetFileSize(FileHandle file, uint64_t* size)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0) {
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length)
{
    return ReadWhole(static_cast<int>(file), buffer, capacity, length);
}

void PlatformCloseFile(FileHandle file)
{
    close(static_cast<int>(file));
}

namespace {

// The settings file's text, read whole once and decoded as the Windows
// profile reader decodes it.
struct SettingsText {
    char* text;
    size_t length;
};

}  // namespace

bool PlatformOpenSettings(const char* path, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    *settings = 0;
    int descriptor = OpenRegularFile(path);
    if (descriptor < 0) {
        return true;  // missing or unreadable: no keys
    }
    struct stat status;
    bool withinLimit = true;
    if (fstat(descriptor, &status) == 0) {
        *size = static_cast<uint64_t>(status.st_size);
        withinLimit = *size <= maxSize;
        if (withinLimit) {
            size_t capacity = static_cast<size_t>(status.st_size);
            char* raw = new (std::nothrow) char[capacity + 1];
            size_t length = 0;
            if (raw != nullptr && ReadWhole(descriptor, raw, capacity, &length)) {
                SettingsText* text = new (std::nothrow) SettingsText{nullptr, 0};
                char* decoded = new (std::nothrow) char[DecodedProfileTextSize(length)];
                if (text != nullptr && decoded != nullptr) {
                    *text = {decoded, DecodeProfileText(raw, length, decoded)};
                    *settings = reinterpret_cast<SettingsHandle>(text);
                } else {
                    delete text;
                    delete[] decoded;
                }
            }
            delete[] raw;
        }
    }
    close(descriptor);
    return withinLimit;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    const SettingsText* text = reinterpret_cast<const SettingsText*>(settings);
    return text != nullptr ? ReadProfileString(text->text, text->length, section, key, defaultValue, buffer, size)
                           : ReadProfileString("", 0, section, key, defaultValue, buffer, size);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    const SettingsText* text = reinterpret_cast<const SettingsText*>(settings);
    return text != nullptr ? ReadProfileRawString(text->text, text->length, section, key, buffer, size)
                           : ReadProfileRawString("", 0, section, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    const SettingsText* text = reinterpret_cast<const SettingsText*>(settings);
    return text != nullptr ? ReadProfileKeyNames(text->text, text->length, section, buffer, size)
                           : ReadProfileKeyNames("", 0, section, buffer, size);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    SettingsText* text = reinterpret_cast<SettingsText*>(settings);
    if (text != nullptr) {
        delete[] text->text;
        delete text;
    }
}

namespace {

// Watched jobs. A reaper thread waits for every child of the process, once
// the first job is started, and hands the watched ones' ends over; until
// then SIGCHLD is ignored and the system reaps the children.
struct RunningJob {
    JobId id;
    int64_t started;  // on the monotonic clock
};
struct JobWatch {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t childStarted = PTHREAD_COND_INITIALIZER;
    bool begun = false;
    uint32_t sequence = 0;
    size_t children = 0;  // started since the watch began, not yet reaped
    std::unordered_map<pid_t, RunningJob> running;
    std::deque<JobOutcome> outcomes;
};
JobWatch gJobWatch;

void DescribeSignal(int signalNumber, char* name, size_t size)
{
    const char* abbreviation = sigabbrev_np(signalNumber);
    if (abbreviation != nullptr) {
        std::snprintf(name, size, "SIG%s", abbreviation);
    } else {
        std::snprintf(name, size, "SIG%d", signalNumber);
    }
}

void* ReapChildren(void*)
{
    for (;;) {
        pthread_mutex_lock(&gJobWatch.lock);
        // A child started before the watch began may be reaped here too and
        // take a count of its own: the watched ones keep the reaper waiting.
        while (gJobWatch.children == 0 && gJobWatch.running.empty()) {
            pthread_cond_wait(&gJobWatch.childStarted, &gJobWatch.lock);
        }
        pthread_mutex_unlock(&gJobWatch.lock);

        int status = 0;
        pid_t child = waitpid(-1, &status, 0);
        if (child < 0 && errno == EINTR) {
            continue;
        }
        int64_t now = MonotonicMilliseconds();
        pthread_mutex_lock(&gJobWatch.lock);
        if (child < 0) {
            // No child left to wait for, whatever the count says.
            gJobWatch.children = 0;
            gJobWatch.running.clear();
        } else {
            if (gJobWatch.children > 0) {
                --gJobWatch.children;
            }
            auto job = gJobWatch.running.find(child);
            if (job != gJobWatch.running.end()) {
                JobOutcome outcome{job->second.id, false, 0, "", now - job->second.started};
                if (WIFSIGNALED(status)) {
                    outcome.signaled = true;
                    outcome.code = static_cast<uint32_t>(WTERMSIG(status));
                    DescribeSignal(WTERMSIG(status), outcome.signalName, sizeof outcome.signalName);
                } else {
                    outcome.code = static_cast<uint32_t>(WEXITSTATUS(status));
                }
                gJobWatch.running.erase(job);
                gJobWatch.outcomes.push_back(outcome);
                uint64_t one = 1;
                ssize_t written = write(gOutcomeDescriptor, &one, sizeof one);
                (void)written;
            }
        }
        pthread_mutex_unlock(&gJobWatch.lock);
    }
    return nullptr;
}

// Called with the watch's lock held.
bool BeginJobWatch()
{
    if (gJobWatch.begun) {
        return true;
    }
    gOutcomeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (gOutcomeDescriptor < 0) {
        return false;
    }
    // Children are waited for from now on; those started before are the
    // system's to reap still.
    signal(SIGCHLD, SIG_DFL);
    // The reaper takes no signal: each is for the thread that waits for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    int created = pthread_create(&thread, nullptr, ReapChildren, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (created != 0) {
        close(gOutcomeDescriptor);
        gOutcomeDescriptor = -1;
        signal(SIGCHLD, SIG_IGN);
        return false;
    }
    pthread_detach(thread);
    gJobWatch.begun = true;
    return true;
}

// Starts a command line's words as a process: in a process group of its own
// with `ownGroup`.
StartResult Spawn(const char* commandLine, bool ownGroup, pid_t* child)
{
    CommandWords split;
    if (!SplitIntoWords(commandLine, &split)) {
        return StartResult::Failed;
    }

    return StartProcessDirectly(split.words, ownGroup, child) ? StartResult::Started : StartResult::Failed;
}

}  // namespace

StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates*)
{
    pthread_mutex_lock(&gJobWatch.lock);
    if (!gJobWatch.begun) {
        // Started processes are never waited for; with SIGCHLD ignored the
        // system reaps them, so no zombies pile up. Each child gets the
        // default back.
        static const bool reaping = signal(SIGCHLD, SIG_IGN) != SIG_ERR;
        (void)reaping;
    }
    pid_t child;
    StartResult result = Spawn(commandLine, false, &child);
    if (result == StartResult::Started && gJobWatch.begun) {
        ++gJobWatch.children;  // the reaper's to reap
        pthread_cond_signal(&gJobWatch.childStarted);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    return result;
}

StartResult PlatformStartJob(const char* commandLine, ProgramCandidates*, Supervision supervision, StartedJob* job)
{
    // The lock is held from the start to the record, so that the reaper,
    // which may reap the child at once, finds it recorded.
    pthread_mutex_lock(&gJobWatch.lock);
    *job = {kNoJob, false};
    if (!BeginJobWatch()) {
        pthread_mutex_unlock(&gJobWatch.lock);
        return PlatformStartProcess(commandLine, nullptr);  // started, unwatched
    }
    pid_t child;
    bool ownGroup = supervision == Supervision::WatchAndEnd;
    StartResult result = Spawn(commandLine, ownGroup, &child);
    if (result == StartResult::Started) {
        // The pid in the low half names the process group to end.
        *job = {static_cast<JobId>(++gJobWatch.sequence) << 32 | static_cast<uint32_t>(child), ownGroup};
        gJobWatch.running[child] = {job->id, MonotonicMilliseconds()};
        ++gJobWatch.children;
        pthread_cond_signal(&gJobWatch.childStarted);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    return result;
}

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    pthread_mutex_lock(&gJobWatch.lock);
    bool taken = !gJobWatch.outcomes.empty();
    if (taken) {
        *outcome = gJobWatch.outcomes.front();
        gJobWatch.outcomes.pop_front();
    } else if (gOutcomeDescriptor >= 0) {
        // None left: the pause waits again. The reaper writes under the
        // lock, so no outcome is left behind unannounced.
        uint64_t count;
        ssize_t got = read(gOutcomeDescriptor, &count, sizeof count);
        (void)got;
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    return taken;
}

void PlatformEndJob(JobId id, bool force)
{
    // The group outlives its leader while anything it started runs; a pid
    // is not handed out again while its group exists.
    pid_t group = static_cast<pid_t>(id & 0xFFFFFFFFu);
    if (group > 1) {
        kill(-group, force ? SIGKILL : SIGTERM);
    }
}

void PlatformForgetJobs()
{
    // The reaper goes on reaping, so that no zombies are left.
    pthread_mutex_lock(&gJobWatch.lock);
    gJobWatch.running.clear();
    gJobWatch.outcomes.clear();
    if (gOutcomeDescriptor >= 0) {
        uint64_t count;
        ssize_t got = read(gOutcomeDescriptor, &count, sizeof count);
        (void)got;
    }
    pthread_mutex_unlock(&gJobWatch.lock);
}

int64_t PlatformElapsedMilliseconds()
{
    return MonotonicMilliseconds();
}

namespace {

// What execve makes of a file that may be executed: a binary or a script
// with #! starts; a text without #! does not (posix_spawnp runs no shell for
// it). Other binary formats are left to the system.
bool IsScriptWithoutInterpreter(const std::string& path)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    unsigned char start[64];
    size_t length = 0;
    bool read = ReadWhole(descriptor, reinterpret_cast<char*>(start), sizeof start, &length);
    close(descriptor);
    if (!read || length == 0 ||
        (length >= 4 && std::memcmp(start,
                                    "\x7f"
                                    "ELF",
                                    4) == 0) ||
        (length >= 2 && start[0] == '#' && start[1] == '!')) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (start[i] < 0x20 && start[i] != '\t' && start[i] != '\n' && start[i] != '\r') {
            return false;  // not text
        }
    }
    return true;
}

}  // namespace

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    // The first word, as posix_spawnp finds it: by its path, or on PATH,
    // where a file that may not be executed is passed over.
    BeginResolution(commandLine, resolution);
    CommandWords split;
    if (!SplitIntoWords(commandLine, &split)) {
        return;
    }
    std::string notExecutable;
    auto consider = [resolution, &notExecutable](const std::string& path) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || path.size() >= kPathSize) {
            return false;
        }
        if (access(path.c_str(), X_OK) != 0) {
            if (notExecutable.empty()) {
                notExecutable = path;
            }
            return false;
        }
        if (IsScriptWithoutInterpreter(path)) {
            resolution->problem = ProgramProblem::ScriptWithoutInterpreter;
            std::memcpy(resolution->problemPath, path.c_str(), path.size() + 1);
        } else {
            std::memcpy(resolution->candidates.paths[0], path.c_str(), path.size() + 1);
            resolution->candidates.count = 1;
        }
        return true;
    };
    const std::string program = split.words[0];
    bool found = false;
    if (program.find('/') != std::string::npos) {
        found = consider(program);
    } else {
        const std::string directories = ProgramSearchPath();
        for (size_t start = 0; start <= directories.size() && !found;) {
            size_t stop = directories.find(':', start);
            if (stop == std::string::npos) {
                stop = directories.size();
            }
            std::string directory = directories.substr(start, stop - start);
            found = consider((directory.empty() ? "." : directory) + "/" + program);
            start = stop + 1;
        }
    }
    if (!found && !notExecutable.empty()) {
        resolution->problem = ProgramProblem::NoExecutePermission;
        std::memcpy(resolution->problemPath, notExecutable.c_str(), notExecutable.size() + 1);
    }
}

bool PlatformConsoleShowsHighBytes()
{
    // As the user's locale says the terminal reads its bytes.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", buffer, size);
    if (length <= 0 || static_cast<size_t>(length) >= size) {
        return false;
    }
    while (length > 0 && buffer[length - 1] != '/') {
        --length;
    }
    buffer[length] = '\0';
    return length > 0;
}

namespace {
int gDirectoryLock = -1;
}  // namespace

bool PlatformLockProgramDirectory()
{
    // A lock on the directory itself, whatever path leads to it. The
    // descriptor is closed on exec, so no started process keeps the lock.
    char directory[4096];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return false;
    }
    int descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    gDirectoryLock = descriptor;
    return true;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock >= 0) {
        close(gDirectoryLock);
        gDirectoryLock = -1;
    }
}

namespace {

ConsoleCtrlHandlerFunction gConsoleCtrlHandler = nullptr;
sigset_t gConsoleSignals;

// SIGINT and SIGTERM stand for Ctrl+C, SIGQUIT for Ctrl+Break. They are taken
// here, on a thread of their own, as Windows runs its console control handlers,
// never inside an asynchronous signal handler.
void* TakeConsoleSignals(void*)
{
    for (;;) {
        int signalNumber = 0;
        if (sigwait(&gConsoleSignals, &signalNumber) != 0) {
            continue;
        }
        uint32_t event = signalNumber == SIGQUIT ? kConsoleCtrlBreak : kConsoleCtrlC;
        if (!gConsoleCtrlHandler(event)) {
            // Not handled: the default, as the system would do it.
            signal(signalNumber, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
            raise(signalNumber);
        }
    }
    return nullptr;
}

}  // namespace

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    sigemptyset(&gConsoleSignals);
    sigaddset(&gConsoleSignals, SIGINT);
    sigaddset(&gConsoleSignals, SIGQUIT);
    sigaddset(&gConsoleSignals, SIGTERM);
    gConsoleCtrlHandler = handler;
    // Blocked before the thread exists, so that every thread inherits the mask
    // and only sigwait receives these signals.
    if (pthread_sigmask(SIG_BLOCK, &gConsoleSignals, nullptr) != 0) {
        return false;
    }
    // A signal ignored on arrival never reaches sigwait, and a shell starts its
    // background jobs with SIGINT and SIGQUIT ignored.
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        signal(signalNumber, SIG_DFL);
    }
    // A console that has gone (`VeskNT -debug | head -n 1`) must not end the
    // run: the write fails, and nothing else changes.
    signal(SIGPIPE, SIG_IGN);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TakeConsoleSignals, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
        return false;
    }
    pthread_detach(thread);
    return true;
}
