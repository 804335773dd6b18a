/*
 * Takes a command from its origin to a running process and tells the log, the entry's state and
 * the caller what came of it. LaunchAndReport first settles whether an overlap makes the start
 * wait or be skipped, then writes the open half of the report line, has LaunchCommand start the
 * process, and ends the line. What LaunchCommand finds out comes back in LaunchDetails rather than
 * in the log, so that the line stays whole. Starts held back for an overlap come in again through
 * StartThoseWhoseOverlapEnded.
 */
#include "scheduler/command_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/job_output.h"
#include "scheduler/job_supervision.h"
#include "scheduler/log_messages.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"

namespace {

// "Task ... not started" with the candidates in the order tried.
void ReportRefusedStart(const char* commandLine, const ProgramCandidates& candidates)
{
    CandidateList list;
    ListCandidates(candidates, list);
    char message[sizeof kLogAmbiguousProgram + kCommandSize + sizeof list + 16];
    std::snprintf(message, sizeof message, kLogAmbiguousProgram, commandLine, candidates.count, list);
    WriteLog(message);
}

// Why a start failed, in the line after the report: the files the program
// could be, or the system's reason; with Events=1 a warning event too. The
// reason as the event gives it goes to `reason`.
void ReportFailedStart(const char* commandLine, const StartOrigin& origin, const LaunchDetails& details,
                       const StateTime& at, char (&reason)[kLogMessageSize])
{
    // A count above one is what marks a refused start. LaunchCommand sets it to 0 beforehand, so a
    // count from an earlier launch cannot be taken for this one's.
    if (details.refused.count > 1) {
        ReportRefusedStart(commandLine, details.refused);
        std::snprintf(reason, sizeof reason, kEventTextAmbiguousProgram, details.refused.count);
    } else {
        PlatformDescribeError(details.error, reason, sizeof reason);
        char message[sizeof kLogTaskNotStarted + kCommandSize + sizeof reason];
        std::snprintf(message, sizeof message, kLogTaskNotStarted, commandLine, reason);
        WriteLog(message);
    }
    // Comes after both branches, since each has filled `reason` by now; the state keeps the same
    // words that the event and the caller's report get.
    NoteFailedStart(StateKeyOf(origin), at, reason);
    if (JobEventsAsked()) {
        char text[sizeof kEventTextTaskNotStarted + kCommandSize + sizeof reason];
        std::snprintf(text, sizeof text, kEventTextTaskNotStarted, commandLine, reason);
        ReportToHost({kEventTaskNotStarted, details.error, {commandLine, reason}, 2, text});
    }
}

// The line of a start asked for now, before everything else of it: the
// entry, and who asked.
void MarkStartAskedFor(const StartOrigin& origin)
{
    // A fleet line started by hand runs here whoever holds its minute.
    const char* format = origin.entry.kind == EntryKind::StartupList ? kLogStartAskedForKey
                         : origin.entry.kind == EntryKind::FleetLine ? kLogStartAskedForFleetLine
                                                                     : kLogStartAskedForLine;
    char message[sizeof kLogStartAskedForFleetLine + 320];
    std::snprintf(message, sizeof message, format, origin.entry.number, origin.askedBy);
    WriteLog(message);
}

}  // namespace

void ListCandidates(const ProgramCandidates& candidates, CandidateList& list)
{
    size_t length = 0;
    // snprintf returns the length it wanted, which may be more than the room left. Capping
    // `length` at the last place keeps the size passed next at 1 or more, so a full list is cut
    // short and stays terminated.
    auto append = [&list, &length](const char* format, auto value) {
        int added = std::snprintf(list + length, sizeof list - length, format, value);
        if (added > 0) {
            length = std::min(length + static_cast<size_t>(added), sizeof list - 1);
        }
    };
    list[0] = '\0';
    // Only the first kListedCandidates are named and the others counted: if 2 are listed, 4
    // candidates end in a count of 2 more.
    int listed = std::min(candidates.count, kListedCandidates);
    for (int i = 0; i < listed; ++i) {
        append("%s", i > 0 ? kLogCandidateSeparator : "");
        append(kLogCandidate, candidates.paths[i]);
    }
    if (candidates.count > listed) {
        append(kLogMoreCandidates, candidates.count - listed);
    }
}

bool LaunchCommand(const char* commandLine, const StartOrigin& origin, LaunchDetails* details)
{
    // Every field but the paths is set before the start, so the caller can read them after a
    // failure too; kNoJob then stays.
    details->refused.count = 0;
    details->error = 0;
    details->unendable = false;
    details->job = kNoJob;
    Supervision supervision = SupervisionOfStarts();
    OutputCapture capture;
    // The output file is chosen only for a watched start; an unwatched one runs without capture,
    // whatever the settings for output say.
    bool capturing = supervision != Supervision::Unwatched && ChooseOutputFile(origin.entry, &capture);
    StartedJob started;
    if (PlatformStartProcess(commandLine, supervision, capturing ? &capture : nullptr, &details->refused, &started) !=
        StartResult::Started) {
        details->error = PlatformLastError();  // before anything else can change it
        return false;
    }
    // The job is running by now, so this is only remembered here. SayOutputProblem writes it once
    // the report line has ended.
    if (capturing && !started.captured) {
        NoteOutputProblem(started.captureError);  // a broken folder never stops a job
    }
    details->unendable = WatchStartedJob(commandLine, StateKeyOf(origin), supervision, started);
    details->job = started.id;
    return true;
}

void LaunchAndReport(const char* commandLine, const StartOrigin& origin, StartReport* report)
{
    if (origin.askedBy != nullptr) {
        MarkStartAskedFor(origin);
    }
    // Only a start that no one waits to hear of waits for an overlap to end.
    if (origin.askedBy == nullptr && report == nullptr &&
        WaitForOverlapToEnd(commandLine, origin.entry, origin.text, origin.occurrence)) {
        return;
    }
    std::tm since;
    // Decided before "Try to run task" is written, or a skipped start would leave half a line in
    // the log.
    if (SkipOverlappingStart(commandLine, &since)) {
        NoteSkip(StateKeyOf(origin), StateTimeNow());
        if (report != nullptr) {
            *report = {StartEnd::Skipped, kNoJob, 0, ""};
            // The tm fields count months from 0 and years from 1900, hence the additions.
            std::snprintf(report->detail, sizeof report->detail, kLogTimeOfDay, static_cast<unsigned>(since.tm_mday),
                          static_cast<unsigned>(since.tm_mon + 1), static_cast<unsigned>(since.tm_year + 1900),
                          static_cast<unsigned>(since.tm_hour), static_cast<unsigned>(since.tm_min),
                          static_cast<unsigned>(since.tm_sec));
        }
        return;
    }
    char message[kLaunchReportSize];
    std::snprintf(message, sizeof message, kLogTryToRunTask, commandLine);
    // Leaves the line open. Until ContinueLogLine ends it nothing may write to the log, or that
    // message would land in the middle of the report.
    WriteLog(message);
    LaunchDetails details;
    // Taken before the start and used for both outcomes, so the noted time does not include how
    // long the launch took.
    const StateTime at = StateTimeNow();
    bool started = LaunchCommand(commandLine, origin, &details);
    ContinueLogLine(started ? kLogLaunchSuccess : kLogLaunchFailure);
    if (report != nullptr) {
        *report = {started ? StartEnd::Started : StartEnd::Failed, details.job, details.error, ""};
    }
    if (!started) {
        char reason[kLogMessageSize];
        ReportFailedStart(commandLine, origin, details, at, reason);
        if (report != nullptr) {
            std::snprintf(report->detail, sizeof report->detail, "%s", reason);
        }
    } else {
        // The last argument tells whether the job is watched, and so whether an outcome can
        // follow.
        NoteStart(StateKeyOf(origin), at, details.job != kNoJob);
    }
    // Held back in `details` until now, because the report line had to end first.
    if (started && details.unendable) {
        char line[sizeof kLogNotEndable + kCommandSize];
        std::snprintf(line, sizeof line, kLogNotEndable, commandLine);
        WriteLog(line);
    }
    SayOutputProblem();
    ReportEndedJobs();
}

void StartThoseWhoseOverlapEnded()
{
    std::string commandLine;
    EntryRef entry;
    std::string text;
    uint32_t occurrence = 0;
    // The origin views `text`, which the next round overwrites; that is fine, as LaunchAndReport
    // has returned by then. With no one asking and no report, such a start meets the overlap
    // checks again and may be put off once more. The loop ends when no start is ready.
    while (TakeStartAfterOverlap(&commandLine, &entry, &text, &occurrence)) {
        LaunchAndReport(commandLine.c_str(), {entry, text, occurrence});
    }
}
