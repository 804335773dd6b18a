/*
 * Simulates the system in memory so that tests run deterministically. The clock, the files, the
 * started processes and the locks all live in one State, which the functions in namespace fake
 * prepare and inspect and the Platform functions read and change. Elapsed time moves only in
 * AdvanceTo, reached from a pause, from Pass or from a start that takes time; on the way it runs
 * the queued events, which end jobs or do what a test asked for. A test calls Reset first, as that
 * replaces the whole State, and sets the time zone before it gives local times.
 */
#include "platform/platform_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/profile_reader.h"
#include "platform/program_candidates.h"

namespace {

// Longer than any test needs: a run that no test stops is a test fault.
constexpr int64_t kElapsedLimit = 62LL * 24 * 60 * 60 * 1000;

// An entry need not be a file: DenyOpen, SetApparentSize and GrowAfterSize make one with `exists`
// false, which the table and the settings treat as missing.
struct File {
    std::string content;
    bool denied = false;
    bool exists = false;
    int64_t apparentSize = -1;  // -1: the content's
    std::string growth;         // appended once the size has been taken
};

struct FakeJob {
    std::string command;
    // In elapsed time, so that setting the wall clock does not change how long the job is said to
    // have run.
    int64_t started;
    fake::JobRun run;
    bool ended = false;
};

struct State {
    int64_t elapsed = 0;
    int64_t wallOffset = 0;  // wall clock (ms since the epoch) = elapsed + wallOffset
    // Cleared by Reset alone, so that after one wake-up every later pause ends at once.
    bool woken = false;
    int64_t pauses = 0;
    // Keyed by elapsed time; events of the same millisecond run in the order they were added,
    // which a multimap keeps.
    std::multimap<int64_t, std::function<void()>> events;
    std::map<std::string, File> files;
    // Handles lead to paths, not to entries, so an open handle sees what SetFile later puts at its
    // path.
    std::map<FileHandle, std::string> openFiles;
    FileHandle nextHandle = 1;
    std::vector<fake::Launch> launches;
    std::function<bool(const std::string&)> launchResult;
    int64_t launchDuration = 0;
    std::vector<std::string> profileKeysRead;
    std::string programDirectory = "C:\\Vesk\\";
    std::vector<std::string> foundPrograms;
    bool consoleShowsHighBytes = true;
    std::set<std::string> lockedDirectories;
    // Kept apart from `programDirectory`, so that unlocking releases the folder that was locked
    // even if the program's folder has been changed since.
    std::string ownLock;
    ConsoleCtrlHandlerFunction consoleHandler = nullptr;
    std::function<fake::JobRun(const std::string&)> jobRun;
    bool jobGroupsAvailable = true;
    std::map<JobId, FakeJob> jobs;  // watched, until they end or are forgotten
    JobId nextJob = 1;
    std::vector<JobOutcome> outcomes;  // in the order of the ends, not yet taken
    // The index of the next outcome to hand over; those already taken stay in the vector before
    // it.
    size_t outcomesTaken = 0;
    std::vector<fake::JobEnd> jobEnds;
    bool clockNoticesAvailable = true;
    bool clockWatched = false;
    ClockNotices clockNotices = ClockNotices::FromTheSystem;
    bool clockSet = false;  // a notice not yet taken by a pause
};

State& FakeState()
{
    static State state;
    return state;
}

// Reads text such as "2026-12-23 18:05:00.250". The part after the second's point may be left out
// and is a count of milliseconds, so ".5" means 5, not 500. Text with fewer than six fields aborts
// the test run.
int64_t ParseLocalTime(const char* text)
{
    std::tm local{};
    int milliseconds = 0;
    int fields = std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                             &local.tm_hour, &local.tm_min, &local.tm_sec, &milliseconds);
    if (fields < 6) {
        std::fprintf(stderr, "fake: bad local time \"%s\"\n", text);
        std::abort();
    }
    // A tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // Lets mktime find out whether daylight saving time holds; the 0 left by the initialisation
    // would claim standard time and put summer times an hour off.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 1000 + milliseconds;
}

int64_t WallClock()
{
    return FakeState().elapsed + FakeState().wallOffset;
}

std::tm BreakDown(int64_t wall, int* milliseconds)
{
    time_t seconds = static_cast<time_t>(wall / 1000);
    *milliseconds = static_cast<int>(wall % 1000);
    // Copied at once, as localtime returns a pointer to storage that its next call overwrites.
    return *std::localtime(&seconds);
}

// What ends a pause at once, or the pause under way: a wake-up, an outcome
// not yet taken, a notice of a setting of the clock.
bool PauseEnds(const State& state)
{
    return state.woken || state.outcomesTaken < state.outcomes.size() || state.clockSet;
}

// Moves elapsed time to `target`, running the events due on the way. A pause
// (`stopWhenWoken`) ends at the event that wakes it.
void AdvanceTo(int64_t target, bool stopWhenWoken)
{
    State& state = FakeState();
    // The first event is looked up anew each turn, since an event may queue others that are due
    // before `target` as well.
    while (!state.events.empty() && state.events.begin()->first <= target) {
        auto next = state.events.begin();
        // Taken out of the queue before it runs: the event may itself call Pass, and the nested
        // AdvanceTo would otherwise find the same event and run it again.
        std::function<void()> event = std::move(next->second);
        // An event queued for a time already past runs now and does not turn time back: one for
        // 500 added at 800 runs at 800.
        if (next->first > state.elapsed) {
            state.elapsed = next->first;
        }
        state.events.erase(next);
        event();
        // Elapsed time stays at the event that ended the pause, and the later events stay queued
        // for the next advance.
        if (stopWhenWoken && PauseEnds(state)) {
            return;
        }
    }
    // A nested advance made by an event may already have gone past `target`.
    if (target > state.elapsed) {
        state.elapsed = target;
    }
    // Virtual time costs no waiting, so a loop of pauses that nothing stops would otherwise spin
    // without end.
    if (state.elapsed > kElapsedLimit) {
        std::fprintf(stderr, "fake: virtual time ran past its limit; no stop was requested\n");
        std::abort();
    }
}

// Does not look at `exists`; PlatformOpenTable checks it beforehand and PlatformOpenLog sets it.
FileHandle Open(const char* path)
{
    State& state = FakeState();
    auto file = state.files.find(path);
    if (file == state.files.end() || file->second.denied) {
        return kNoFile;
    }
    FileHandle handle = state.nextHandle++;
    state.openFiles[handle] = path;
    return handle;
}

// Null for a handle that is closed or was never given out. When the path was removed while open,
// the lookup makes an empty entry for it, so an open handle still leads to a File.
File* Opened(FileHandle handle)
{
    State& state = FakeState();
    auto open = state.openFiles.find(handle);
    return open == state.openFiles.end() ? nullptr : &state.files[open->second];
}

}  // namespace

namespace fake {

void Reset(const char* localTime)
{
    // Assigned in place: queued events, open handles and watched jobs are dropped, and elapsed
    // time is 0 again, so the offset alone is the wall clock. The time zone belongs to the process
    // and stays as it was.
    FakeState() = State{};
    FakeState().wallOffset = ParseLocalTime(localTime);
}

// Changes the zone of the whole process. The instant of the wall clock stays the same; only its
// local reading and the parsing of later local times change.
void SetTimeZone(const char* zone)
{
#ifdef _WIN32
    std::string setting = std::string("TZ=") + zone;
    _putenv(setting.c_str());
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

int64_t Elapsed()
{
    return FakeState().elapsed;
}

void SetLocalTime(const char* localTime)
{
    State& state = FakeState();
    // Only the wall clock jumps: at 5000 elapsed the offset is the new time less 5000, so their
    // sum is the new time. Queued events keep their elapsed times, those of AtLocal included.
    state.wallOffset = ParseLocalTime(localTime) - state.elapsed;
    // As the systems tell of it: Linux cancels the timer armed on the wall
    // clock, Windows sends WM_TIMECHANGE or the service control.
    state.clockSet = state.clockWatched;
}

std::string LocalTimeText()
{
    int milliseconds = 0;
    std::tm local = BreakDown(WallClock(), &milliseconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return text;
}

// Runs nothing itself, even for a time already reached; the event waits for the next advance.
void At(int64_t elapsed, std::function<void()> event)
{
    FakeState().events.emplace(elapsed, std::move(event));
}

void AtLocal(const char* localTime, std::function<void()> event)
{
    // Converted with the offset of this moment, so a later SetLocalTime does not move the event.
    At(ParseLocalTime(localTime) - FakeState().wallOffset, std::move(event));
}

void Pass(int64_t milliseconds)
{
    // Runs every event due on the way, even after one that would end a pause.
    AdvanceTo(FakeState().elapsed + milliseconds, false);
}

// Replaces the content only; a denial, an apparent size or a growth set for the path before stays
// in force.
void SetFile(const std::string& path, const std::string& content)
{
    File& file = FakeState().files[path];
    file.content = content;
    file.exists = true;
}

void RemoveFile(const std::string& path)
{
    FakeState().files.erase(path);
}

bool FileExists(const std::string& path)
{
    auto file = FakeState().files.find(path);
    return file != FakeState().files.end() && file->second.exists;
}

std::string FileContent(const std::string& path)
{
    auto file = FakeState().files.find(path);
    return file == FakeState().files.end() ? std::string() : file->second.content;
}

void DenyOpen(const std::string& path, bool denied)
{
    FakeState().files[path].denied = denied;
}

// Lets a test claim a huge file without holding its bytes; reading still gives the real content.
void SetApparentSize(const std::string& path, uint64_t size)
{
    FakeState().files[path].apparentSize = static_cast<int64_t>(size);
}

// Stands for another program that writes to the file between the look at its size and the reading.
void GrowAfterSize(const std::string& path, const std::string& text)
{
    FakeState().files[path].growth = text;
}

const std::vector<Launch>& Launches()
{
    return FakeState().launches;
}
void SetLaunchResult(std::function<bool(const std::string&)> result)
{
    FakeState().launchResult = std::move(result);
}
void SetLaunchDuration(int64_t milliseconds)
{
    FakeState().launchDuration = milliseconds;
}
// Holds the keys asked for through PlatformReadProfileString; raw reads and lists of key names are
// not recorded.
const std::vector<std::string>& ProfileKeysRead()
{
    return FakeState().profileKeysRead;
}
void SetProgramDirectory(const char* directory)
{
    FakeState().programDirectory = directory;
}
// A list that is not empty also switches on the resolving of programs in StartFake; with an empty
// one, command lines start as given.
void SetFoundPrograms(std::vector<std::string> programs)
{
    FakeState().foundPrograms = std::move(programs);
}
void SetConsoleShowsHighBytes(bool shows)
{
    FakeState().consoleShowsHighBytes = shows;
}
// The lock is found by the folder's exact text, so it must be spelled as the program directory is
// for PlatformLockProgramDirectory to fail on it.
void HoldDirectoryLock(const std::string& directory)
{
    FakeState().lockedDirectories.insert(directory);
}
bool DirectoryLocked(const std::string& directory)
{
    return FakeState().lockedDirectories.count(directory) != 0;
}
ConsoleCtrlHandlerFunction ConsoleHandler()
{
    return FakeState().consoleHandler;
}
int64_t PauseCount()
{
    return FakeState().pauses;
}
void SetJobRun(std::function<JobRun(const std::string&)> run)
{
    FakeState().jobRun = std::move(run);
}
// Changes only what a start reports in its StartedJob; the recorded launch still tells that a
// group was asked for.
void SetJobGroupsAvailable(bool available)
{
    FakeState().jobGroupsAvailable = available;
}
const std::vector<JobEnd>& JobEnds()
{
    return FakeState().jobEnds;
}
// A job leaves the map as it ends, so these are the jobs still running and not forgotten.
int WatchedJobCount()
{
    return static_cast<int>(FakeState().jobs.size());
}
// Takes effect at the next PlatformWatchClock; a clock already watched stays so.
void SetClockNoticesAvailable(bool available)
{
    FakeState().clockNoticesAvailable = available;
}
bool ClockWatched(ClockNotices* notices)
{
    *notices = FakeState().clockNotices;
    return FakeState().clockWatched;
}

}  // namespace fake

void PlatformReadClock(ClockReading* reading)
{
    reading->local = BreakDown(WallClock(), &reading->millisecond);
}

void PlatformPause(uint32_t milliseconds)
{
    State& state = FakeState();
    ++state.pauses;
    // With something already waiting, time does not move at all, though the pause is counted.
    if (!PauseEnds(state)) {
        AdvanceTo(state.elapsed + milliseconds, true);
    }
}

void PlatformWakePause()
{
    FakeState().woken = true;
}

bool PlatformWatchClock(ClockNotices notices)
{
    State& state = FakeState();
    state.clockWatched = state.clockNoticesAvailable;
    state.clockNotices = notices;
    return state.clockWatched;
}

void PlatformClockWasSet()
{
    FakeState().clockSet = true;
}

void PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds)
{
    State& state = FakeState();
    ++state.pauses;
    int millisecond = 0;
    // When the work since `seen` was read has run into another minute, returning at once lets the
    // caller handle that minute instead of sleeping through it.
    if (PauseEnds(state) || BreakDown(WallClock(), &millisecond).tm_min != seen.local.tm_min) {
        state.clockSet = false;
        return;
    }
    // The second remainder keeps the result in range for times before 1970 too: 61500 leaves 58500
    // to wait, and -1000 leaves 1000. Exactly on a minute the wait is a full 60000.
    int64_t untilMinute = 60000 - ((WallClock() % 60000) + 60000) % 60000;
    int64_t wait = milliseconds == kPauseWithoutLimit ? untilMinute : std::min<int64_t>(milliseconds, untilMinute);
    AdvanceTo(state.elapsed + wait, true);
    // A notice that came during the pause is used up by it, so the next pause does not end on it
    // again.
    state.clockSet = false;
}

FileHandle PlatformOpenLog(const char* path)
{
    State& state = FakeState();
    auto file = state.files.find(path);
    if (file != state.files.end() && file->second.denied) {
        return kNoFile;
    }
    if (path[0] == '\0') {
        return kNoFile;
    }
    // Makes the entry when it is missing and keeps the content of an existing one, to which writes
    // are appended.
    File& log = state.files[path];
    log.exists = true;
    return Open(path);
}

void PlatformWriteFile(FileHandle handle, const char* data, size_t length)
{
    if (File* file = Opened(handle)) {
        file->content.append(data, length);
    }
}

FileHandle PlatformOpenTable(const char* path)
{
    // The test for existence keeps a path that was only denied or given a size, and then allowed
    // again, from opening as an empty file.
    return fake::FileExists(path) ? Open(path) : kNoFile;
}

bool PlatformGetFileSize(FileHandle handle, uint64_t* size)
{
    File* file = Opened(handle);
    if (file == nullptr) {
        return false;
    }
    *size = file->apparentSize >= 0 ? static_cast<uint64_t>(file->apparentSize) : file->content.size();
    // Added after the size was told, and only once, so the reader finds more bytes than it was
    // promised.
    file->content += file->growth;
    file->growth.clear();
    return true;
}

// Each call reads from the start, as no position is kept with the handle.
bool PlatformReadFile(FileHandle handle, char* buffer, size_t capacity, size_t* length)
{
    File* file = Opened(handle);
    if (file == nullptr) {
        return false;
    }
    *length = file->content.size() < capacity ? file->content.size() : capacity;
    std::memcpy(buffer, file->content.data(), *length);
    return true;
}

void PlatformCloseFile(FileHandle handle)
{
    FakeState().openFiles.erase(handle);
}

namespace {

// A decoded copy of its own, so changes to the file after the open do not reach the reader. The
// handle owns it until PlatformCloseSettings.
struct SettingsSnapshot {
    std::string text;
};

// A name with a path is looked up as it is, one without it by the last
// component of each program's path, as the search finds it in a directory.
bool FindFakeProgram(const char* name, char* path, size_t size, void*)
{
    bool withPath = std::strpbrk(name, "\\/:") != nullptr;
    for (const std::string& found : FakeState().foundPrograms) {
        // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is the
        // last component.
        std::string last = found.substr(found.find_last_of("\\/:") + 1);
        // The comparison minds letter case. A path that does not fit with its NUL is passed over
        // and the search goes on.
        if ((withPath ? found : last) == name && found.size() < size) {
            std::memcpy(path, found.c_str(), found.size() + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

// A missing or denied file is no failure: the result is true with handle 0, which reads as empty
// settings, and `*size` is left unwritten. A file above `maxSize` gives false, with its size told
// and no handle.
bool PlatformOpenSettings(const char* path, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    State& state = FakeState();
    *settings = 0;
    auto file = state.files.find(path);
    if (file == state.files.end() || !file->second.exists || file->second.denied) {
        return true;
    }
    const File& settingsFile = file->second;
    *size =
        settingsFile.apparentSize >= 0 ? static_cast<uint64_t>(settingsFile.apparentSize) : settingsFile.content.size();
    if (*size > maxSize) {
        return false;
    }
    // The buffer is made as large as the decoded text may need, then cut to the length that the
    // decoding returned.
    std::string decoded(DecodedProfileTextSize(settingsFile.content.size()), '\0');
    decoded.resize(DecodeProfileText(settingsFile.content.data(), settingsFile.content.size(), decoded.data()));
    *settings = reinterpret_cast<SettingsHandle>(new SettingsSnapshot{decoded});
    return true;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    FakeState().profileKeysRead.push_back(key);
    const SettingsSnapshot* snapshot = reinterpret_cast<const SettingsSnapshot*>(settings);
    const std::string empty;
    // Both choices are const strings, so the reference binds to one of them without a copy.
    const std::string& text = snapshot != nullptr ? snapshot->text : empty;
    return ReadProfileString(text.data(), text.size(), section, key, defaultValue, buffer, size);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    const SettingsSnapshot* snapshot = reinterpret_cast<const SettingsSnapshot*>(settings);
    const std::string empty;
    const std::string& text = snapshot != nullptr ? snapshot->text : empty;
    return ReadProfileRawString(text.data(), text.size(), section, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    const SettingsSnapshot* snapshot = reinterpret_cast<const SettingsSnapshot*>(settings);
    const std::string empty;
    const std::string& text = snapshot != nullptr ? snapshot->text : empty;
    return ReadProfileKeyNames(text.data(), text.size(), section, buffer, size);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    // Handle 0 becomes a null pointer, for which delete does nothing.
    delete reinterpret_cast<SettingsSnapshot*>(settings);
}

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    ResolveWindowsProgram(commandLine, FindFakeProgram, nullptr, resolution);
}

namespace {

// The job ends now, if it still runs and is watched.
void EndFakeJob(JobId id, bool signaled, uint32_t code, const char* signalName)
{
    State& state = FakeState();
    auto job = state.jobs.find(id);
    // The end of a job may be queued more than once, by its own run and by a gentle end. Whichever
    // comes first counts; the later event finds the job gone, as it does after PlatformForgetJobs.
    if (job == state.jobs.end() || job->second.ended) {
        return;
    }
    job->second.ended = true;
    // A job started at 2000 and ended at 7000 gets 5000 milliseconds. The members not listed are
    // zeroed, so the outcome tells of no output.
    JobOutcome outcome{id, signaled, code, "", state.elapsed - job->second.started};
    std::snprintf(outcome.signalName, sizeof outcome.signalName, "%s", signalName);
    state.outcomes.push_back(outcome);
    state.jobs.erase(job);
}

StartResult StartFake(const char* commandLine, ProgramCandidates* refused, const Supervision* supervision,
                      StartedJob* job);

}  // namespace

StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates* refused)
{
    // Without a supervision the process is only recorded as a launch: it gets no id and gives no
    // outcome.
    return StartFake(commandLine, refused, nullptr, nullptr);
}

StartResult PlatformStartJob(const char* commandLine, ProgramCandidates* refused, Supervision supervision,
                             StartedJob* job)
{
    return StartFake(commandLine, refused, &supervision, job);
}

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    State& state = FakeState();
    if (state.outcomesTaken == state.outcomes.size()) {
        return false;
    }
    *outcome = state.outcomes[state.outcomesTaken++];
    return true;
}

void PlatformEndJob(JobId id, bool force)
{
    State& state = FakeState();
    auto job = state.jobs.find(id);
    if (job == state.jobs.end()) {
        return;
    }
    // Recorded before anything is decided, so a request that the job ignores is listed too.
    state.jobEnds.push_back({job->second.command, force, fake::LocalTimeText()});
    if (force) {
        EndFakeJob(id, true, 9, "SIGKILL");
    } else if (job->second.run.afterGentleEnd >= 0) {
        // The event holds the id and not the iterator, since the job may be gone by then. A
        // negative `afterGentleEnd` means that the job ignores the gentle end and runs on until it
        // is forced or ends by itself.
        fake::At(state.elapsed + job->second.run.afterGentleEnd, [id] { EndFakeJob(id, true, 15, "SIGTERM"); });
    }
}

void PlatformForgetJobs()
{
    // End events still queued then find no job and do nothing; outcomes already made can still be
    // taken.
    FakeState().jobs.clear();
}

int64_t PlatformElapsedMilliseconds()
{
    return FakeState().elapsed;
}

namespace {

StartResult StartFake(const char* commandLine, ProgramCandidates* refused, const Supervision* supervision,
                      StartedJob* job)
{
    State& state = FakeState();
    if (std::strlen(commandLine) > kMaxCommandLength) {
        return StartResult::Failed;
    }
    std::string line = commandLine;
    std::string applicationName;
    if (!state.foundPrograms.empty() && NeedsProgramResolution(commandLine)) {
        static ProgramResolution resolution;
        PlatformResolveProgram(commandLine, &resolution);
        // A refused program returns here, before the launch is recorded, so Launches shows only
        // starts that got past the resolving.
        StartResult decided = DecideStart(resolution, refused);
        if (decided != StartResult::Started) {
            return decided;
        }
        if (resolution.rebuilt) {
            // The launch records the rebuilt line, while the test's functions for the result and
            // the run still get the line as the caller wrote it.
            line = resolution.commandLine;
            applicationName = resolution.applicationName;
        }
    }
    bool ownGroup = supervision != nullptr && *supervision == Supervision::WatchAndEnd;
    // Recorded before the result is asked for, so a start that the test makes fail is listed as
    // well.
    state.launches.push_back({line, applicationName, fake::LocalTimeText(), supervision != nullptr, ownGroup});
    bool started = !state.launchResult || state.launchResult(commandLine);
    if (started && supervision != nullptr) {
        JobId id = state.nextJob++;
        fake::JobRun run = state.jobRun ? state.jobRun(commandLine) : fake::JobRun{};
        state.jobs[id] = {commandLine, state.elapsed, run};
        // A negative `runs` is a job that does not end by itself.
        if (run.runs >= 0) {
            uint32_t code = run.exitCode;
            fake::At(state.elapsed + run.runs, [id, code] { EndFakeJob(id, false, code, ""); });
        }
        *job = {id, ownGroup && state.jobGroupsAvailable};
    }
    // Comes last, so the launch carries the time at which the start began. Job ends due within the
    // duration happen before the return: with `runs` 0 the outcome is waiting already, even when
    // the duration is 0.
    fake::Pass(state.launchDuration);
    return started ? StartResult::Started : StartResult::Failed;
}

}  // namespace

bool PlatformConsoleShowsHighBytes()
{
    return FakeState().consoleShowsHighBytes;
}

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    const std::string& directory = FakeState().programDirectory;
    // The size must leave room for the NUL; on failure the buffer is not touched.
    if (directory.empty() || directory.size() >= size) {
        return false;
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return true;
}

bool PlatformLockProgramDirectory()
{
    State& state = FakeState();
    // Fails for any holder, this program's own earlier lock included.
    if (state.programDirectory.empty() || state.lockedDirectories.count(state.programDirectory) != 0) {
        return false;
    }
    state.lockedDirectories.insert(state.programDirectory);
    state.ownLock = state.programDirectory;
    return true;
}

void PlatformUnlockProgramDirectory()
{
    State& state = FakeState();
    state.lockedDirectories.erase(state.ownLock);
    state.ownLock.clear();
}

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    // One handler is kept, a later one replacing it; ConsoleHandler hands it to the test.
    FakeState().consoleHandler = handler;
    return true;
}
