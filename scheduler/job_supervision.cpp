#include "scheduler/job_supervision.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "scheduler/activity_log.h"
#include "scheduler/job_output.h"
#include "scheduler/log_messages.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/tick_minutes.h"

namespace {

// A job that has had its gentle end and still has members then is ended
// by force after this long.
constexpr int64_t kForcedEndDelayMs = 5000;

struct WatchedJob {
    std::string command;  // as started, the job's identity for overlaps
    EntryKey entry;       // whose state its end goes to
    std::tm started;      // the local time of its start, for the overlap line
    int64_t deadline;     // of its time limit on the elapsed clock; 0 for none
    bool ending;          // its time limit has come
};

struct ForcedEnd {
    int64_t at;
    JobId id;
};

// A start waiting for the end of the job it overlaps, until its minute ends.
struct WaitingStart {
    std::string command;
    EntryRef entry;
    std::string text;     // the state's key of the entry: its text ...
    uint32_t occurrence;  // ... and, for a table line, its occurrence
    JobId overlapped;
    int64_t until;  // on the elapsed clock
    bool ready;     // the job has ended
};

JobSettings gSettings;
bool gWatching = false;  // the settings ask for more than the ends
OutcomeListener gOutcomeListener = nullptr;
std::unordered_map<JobId, WatchedJob> gJobs;
// With overlaps skipped, the job each running command line started.
std::unordered_map<std::string, JobId> gRunningCommands;
// Ordered by deadline; a job leaves it when it ends or its time comes.
std::set<std::pair<int64_t, JobId>> gTimeLimits;
// In the order the gentle ends were sent, which is the order of their times;
// a job leaves it when it ends.
std::deque<ForcedEnd> gForcedEnds;
// In the order the starts came.
std::deque<WaitingStart> gWaitingStarts;

void FormatRunTime(int64_t milliseconds, char* text, size_t size)
{
    if (milliseconds < 0) {
        milliseconds = 0;
    }
    std::snprintf(text, size, kLogRunSeconds, milliseconds / 1000, static_cast<int>(milliseconds % 1000));
}

// How a job ended, as the end line and the events say it: "exit code 3",
// "exit code 3221225477 (0xC0000005)", natively "signal 11 (SIGSEGV)".
void FormatExitCode(const JobOutcome& outcome, char (&code)[32])
{
    std::snprintf(code, sizeof code, outcome.code >= kLogExitCodeHexFrom ? kLogExitCodeWithHex : kLogExitCode,
                  outcome.code, outcome.code);
}

void DescribeOutcome(const JobOutcome& outcome, char (&ending)[64], char (&seconds)[32])
{
    FormatRunTime(outcome.milliseconds, seconds, sizeof seconds);
    if (outcome.signaled) {
        std::snprintf(ending, sizeof ending, kEventTextSignal, outcome.code, outcome.signalName);
    } else {
        char code[32];
        FormatExitCode(outcome, code);
        std::snprintf(ending, sizeof ending, kEventTextExitCode, code);
    }
}

void LogOutcome(const std::string& command, const JobOutcome& outcome, const std::string& output)
{
    char seconds[32];
    FormatRunTime(outcome.milliseconds, seconds, sizeof seconds);
    char message[sizeof kLogJobEndedBySignal + kCommandSize + sizeof outcome.signalName + 64];
    if (outcome.signaled) {
        std::snprintf(message, sizeof message, kLogJobEndedBySignal, command.c_str(), outcome.code, outcome.signalName,
                      seconds);
    } else {
        char code[32];
        FormatExitCode(outcome, code);
        std::snprintf(message, sizeof message, kLogJobEnded, command.c_str(), code, seconds);
    }
    if (!output.empty()) {
        // The line's ".\r\n" becomes where the output is.
        std::string line = message;
        line.resize(line.size() - 3);
        char at[sizeof kLogJobOutputAt + kPathSize];
        std::snprintf(at, sizeof at, kLogJobOutputAt, output.c_str());
        WriteLog((line + at).c_str());
        return;
    }
    WriteLog(message);
}

// A job that failed, or that its time limit ended, as a warning event; one
// that ended well writes none.
void ReportFailedJob(const std::string& command, const JobOutcome& outcome, bool timedOut, const std::string& output)
{
    if (!timedOut && !outcome.signaled && outcome.code == 0) {
        return;
    }
    char ending[64];
    char seconds[32];
    DescribeOutcome(outcome, ending, seconds);
    char at[sizeof kEventTextOutput + kPathSize] = "";
    if (!output.empty()) {
        std::snprintf(at, sizeof at, kEventTextOutput, output.c_str());
    }
    char text[sizeof kEventTextTaskTimedOut + kCommandSize + sizeof at + 128];
    if (timedOut) {
        char minutes[16];
        std::snprintf(minutes, sizeof minutes, "%" PRIu32, gSettings.timeoutMinutes);
        std::snprintf(text, sizeof text, kEventTextTaskTimedOut, command.c_str(), minutes, ending, seconds, at);
        ReportToHost({kEventTaskTimedOut, 0, {command.c_str(), minutes, ending, seconds, at}, 5, text});
    } else {
        std::snprintf(text, sizeof text, kEventTextTaskFailed, command.c_str(), ending, seconds, at);
        ReportToHost({kEventTaskFailed, 0, {command.c_str(), ending, seconds, at}, 4, text});
    }
}

void ReportStillRunning(const char* commandLine, const std::tm& since)
{
    char message[sizeof kLogStillRunning + kCommandSize + 32];
    std::snprintf(message, sizeof message, kLogStillRunning, commandLine, static_cast<unsigned>(since.tm_mday),
                  static_cast<unsigned>(since.tm_mon + 1), static_cast<unsigned>(since.tm_year + 1900),
                  static_cast<unsigned>(since.tm_hour), static_cast<unsigned>(since.tm_min),
                  static_cast<unsigned>(since.tm_sec));
    WriteLog(message);
}

void ReportJobOutcomes()
{
    JobOutcome outcome;
    while (PlatformTakeJobOutcome(&outcome)) {
        auto job = gJobs.find(outcome.id);
        if (job == gJobs.end()) {
            continue;
        }
        TakeOutputOfOutcome(outcome);
        NoteEnd(job->second.entry.View(), StateTimeNow(),
                {outcome.signaled, outcome.code, outcome.signalName, outcome.milliseconds, job->second.ending});
        const std::string output = outcome.outputFile;
        if (gSettings.logEnd || job->second.ending) {
            LogOutcome(job->second.command, outcome, output);
        }
        if (gSettings.events) {
            ReportFailedJob(job->second.command, outcome, job->second.ending, output);
        }
        if (gOutcomeListener != nullptr) {
            gOutcomeListener(outcome, job->second.ending);
        }
        auto running = gRunningCommands.find(job->second.command);
        if (running != gRunningCommands.end() && running->second == outcome.id) {
            gRunningCommands.erase(running);
        }
        gTimeLimits.erase({job->second.deadline, outcome.id});
        for (WaitingStart& waiting : gWaitingStarts) {
            waiting.ready = waiting.ready || waiting.overlapped == outcome.id;
        }
        // The job has ended: what it left running is not its to answer for,
        // and its process id may already be another's.
        std::erase_if(gForcedEnds, [&outcome](const ForcedEnd& end) { return end.id == outcome.id; });
        gJobs.erase(job);
    }
    // After their jobs' end lines: one line for each leftover let go, which
    // the start of a new job brings about, so that there are never more of
    // them than starts.
    ReleasedOutput released;
    while (PlatformTakeReleasedOutput(&released)) {
        char message[sizeof kLogOutputReleased + sizeof released.command + sizeof released.file];
        std::snprintf(message, sizeof message, kLogOutputReleased, released.command, released.file);
        WriteLog(message);
    }
}

void EnforceTimeLimits()
{
    int64_t now = PlatformElapsedMilliseconds();
    while (!gTimeLimits.empty() && gTimeLimits.begin()->first <= now) {
        JobId id = gTimeLimits.begin()->second;
        gTimeLimits.erase(gTimeLimits.begin());
        WatchedJob& job = gJobs[id];
        job.ending = true;
        char message[sizeof kLogTimeLimit + kCommandSize + 16];
        std::snprintf(message, sizeof message, kLogTimeLimit, job.command.c_str(), gSettings.timeoutMinutes);
        WriteLog(message);
        PlatformEndJob(id, false);
        gForcedEnds.push_back({now + kForcedEndDelayMs, id});
    }
    // Whatever of the tree outlived its gentle end, the job itself or what
    // it started.
    while (!gForcedEnds.empty() && gForcedEnds.front().at <= now) {
        PlatformEndJob(gForcedEnds.front().id, true);
        gForcedEnds.pop_front();
    }
    // A start whose minute has ended while the job it overlaps still runs
    // is skipped, as any overlap is.
    for (auto waiting = gWaitingStarts.begin(); waiting != gWaitingStarts.end();) {
        auto job = gJobs.find(waiting->overlapped);
        waiting->ready = waiting->ready || job == gJobs.end();
        if (!waiting->ready && waiting->until <= now) {
            ReportStillRunning(waiting->command.c_str(), job->second.started);
            NoteSkip(StateKeyOf(waiting->entry, waiting->text, waiting->occurrence), StateTimeNow());
            waiting = gWaitingStarts.erase(waiting);
        } else {
            ++waiting;
        }
    }
}

// No job is watched any more, and none is waited for.
void ForgetAllJobs()
{
    gJobs.clear();
    gRunningCommands.clear();
    gTimeLimits.clear();
    gForcedEnds.clear();
    gWaitingStarts.clear();
}

}  // namespace

void BeginSupervision(const JobSettings& settings)
{
    gSettings = settings;
    gWatching = SettingsAskForWatching(settings);
    ForgetAllJobs();
    BeginJobOutput(settings);
}

bool IsWatchingJobs()
{
    return gWatching;
}

const JobSettings& JobSettingsOfRun()
{
    return gSettings;
}

bool SkipOverlappingStart(const char* commandLine, std::tm* since)
{
    if (!gWatching || !gSettings.skipOverlap) {
        return false;
    }
    ReportJobOutcomes();  // a job that has just ended overlaps nothing
    auto running = gRunningCommands.find(commandLine);
    if (running == gRunningCommands.end()) {
        return false;
    }
    const std::tm& started = gJobs[running->second].started;
    ReportStillRunning(commandLine, started);
    if (since != nullptr) {
        *since = started;
    }
    return true;
}

bool WaitForOverlapToEnd(const char* commandLine, const EntryRef& entry, std::string_view text, uint32_t occurrence)
{
    if (!gWatching || !gSettings.skipOverlap || gSettings.timeoutMinutes == 0) {
        return false;
    }
    ReportJobOutcomes();  // a job that has just ended overlaps nothing
    auto running = gRunningCommands.find(commandLine);
    if (running == gRunningCommands.end()) {
        return false;
    }
    const WatchedJob& job = gJobs[running->second];
    // The end of this minute, as the host reads its minutes, on the elapsed clock.
    ClockReading now;
    PlatformReadClock(&now);
    int64_t read = now.utcSeconds * 1000 + now.millisecond - MinutesReadLateMs();
    int64_t until = PlatformElapsedMilliseconds() + 60000 - (read % 60000 + 60000) % 60000;
    if (!job.ending && (job.deadline == 0 || job.deadline >= until)) {
        return false;
    }
    gWaitingStarts.push_back({commandLine, entry, std::string(text), occurrence, running->second, until, false});
    return true;
}

bool TakeStartAfterOverlap(std::string* commandLine, EntryRef* entry, std::string* text, uint32_t* occurrence)
{
    for (auto waiting = gWaitingStarts.begin(); waiting != gWaitingStarts.end(); ++waiting) {
        if (waiting->ready) {
            *commandLine = std::move(waiting->command);
            *entry = waiting->entry;
            *text = std::move(waiting->text);
            *occurrence = waiting->occurrence;
            gWaitingStarts.erase(waiting);
            return true;
        }
    }
    return false;
}

bool JobEventsAsked()
{
    return IsWatchingJobs() && gSettings.events;
}

Supervision SupervisionOfStarts()
{
    // Watched for its end even where the settings ask for nothing: the
    // entry's state keeps its last outcome, which the log never shows then.
    return gSettings.timeoutMinutes != 0 ? Supervision::WatchAndEnd : Supervision::Watch;
}

bool WatchStartedJob(const char* commandLine, const EntryKeyView& key, Supervision supervision,
                     const StartedJob& started)
{
    if (started.id == kNoJob) {
        return false;  // the system could not watch it
    }
    WatchedJob job{commandLine, {key.kind, key.number, std::string(key.text)}, {}, 0, false};
    if (gSettings.skipOverlap) {
        ClockReading now;
        PlatformReadClock(&now);
        job.started = now.local;
        gRunningCommands[job.command] = started.id;
    }
    bool unendable = supervision == Supervision::WatchAndEnd && !started.endable;
    if (supervision == Supervision::WatchAndEnd && started.endable) {
        job.deadline = PlatformElapsedMilliseconds() + static_cast<int64_t>(gSettings.timeoutMinutes) * 60000;
        gTimeLimits.insert({job.deadline, started.id});
    }
    gJobs[started.id] = std::move(job);
    return unendable;
}

void ReportEndedJobs()
{
    ReportJobOutcomes();
}

void PollWatchedJobs()
{
    ReportJobOutcomes();
    EnforceTimeLimits();
}

void ListenToOutcomes(OutcomeListener listener)
{
    gOutcomeListener = listener;
}

uint32_t PauseBeforeJobDeadline(uint32_t pause)
{
    if (gTimeLimits.empty() && gForcedEnds.empty() && gWaitingStarts.empty()) {
        return pause;
    }
    int64_t now = PlatformElapsedMilliseconds();
    int64_t next = INT64_MAX;
    if (!gTimeLimits.empty()) {
        next = gTimeLimits.begin()->first;
    }
    if (!gForcedEnds.empty() && gForcedEnds.front().at < next) {
        next = gForcedEnds.front().at;
    }
    for (const WaitingStart& waiting : gWaitingStarts) {
        int64_t at = waiting.ready ? now : waiting.until;
        next = at < next ? at : next;
    }
    int64_t until = next - now;
    if (until <= 0) {
        return 0;
    }
    return until < pause ? static_cast<uint32_t>(until) : pause;
}

void EndSupervision()
{
    ReportJobOutcomes();
    if (gWatching) {
        char message[sizeof kLogTasksStillRunning + 24];
        std::snprintf(message, sizeof message, kLogTasksStillRunning, static_cast<uint64_t>(gJobs.size()));
        WriteLog(message);
    }
    PlatformForgetJobs();
    gSettings = JobSettings{};
    gWatching = false;
    ForgetAllJobs();
    EndJobOutput();
}
