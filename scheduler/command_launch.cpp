#include "scheduler/command_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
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

}  // namespace

void ListCandidates(const ProgramCandidates& candidates, CandidateList& list)
{
    size_t length = 0;
    auto append = [&list, &length](const char* format, auto value) {
        int added = std::snprintf(list + length, sizeof list - length, format, value);
        if (added > 0) {
            length = std::min(length + static_cast<size_t>(added), sizeof list - 1);
        }
    };
    list[0] = '\0';
    int listed = std::min(candidates.count, kListedCandidates);
    for (int i = 0; i < listed; ++i) {
        append("%s", i > 0 ? kLogCandidateSeparator : "");
        append(kLogCandidate, candidates.paths[i]);
    }
    if (candidates.count > listed) {
        append(kLogMoreCandidates, candidates.count - listed);
    }
}

bool LaunchCommand(const char* commandLine, const char* origin, ProgramCandidates* refused, uint32_t* error)
{
    refused->count = 0;
    *error = 0;
    if (IsWatchingJobs()) {
        return StartWatchedJob(commandLine, origin, refused, error);
    }
    if (PlatformStartProcess(commandLine, refused) == StartResult::Started) {
        return true;
    }
    *error = PlatformLastError();  // before anything else can change it
    return false;
}

void LaunchAndReport(const char* commandLine, const char* origin)
{
    if (SkipOverlappingStart(commandLine)) {
        return;
    }
    char message[kLaunchReportSize];
    std::snprintf(message, sizeof message, kLogTryToRunTask, commandLine);
    WriteLog(message);
    ProgramCandidates refused;
    uint32_t error = 0;
    bool started = LaunchCommand(commandLine, origin, &refused, &error);
    ContinueLogLine(started ? kLogLaunchSuccess : kLogLaunchFailure);
    if (!started) {
        // Why, in the line after the report: the files the program could
        // be, or the system's reason.
        char reason[kLogMessageSize];
        if (refused.count > 1) {
            ReportRefusedStart(commandLine, refused);
            std::snprintf(reason, sizeof reason, kEventTextAmbiguousProgram, refused.count);
        } else {
            PlatformDescribeError(error, reason, sizeof reason);
            char message[sizeof kLogTaskNotStarted + kCommandSize + sizeof reason];
            std::snprintf(message, sizeof message, kLogTaskNotStarted, commandLine, reason);
            WriteLog(message);
        }
        if (JobEventsAsked()) {
            char text[sizeof kEventTextTaskNotStarted + kCommandSize + sizeof reason];
            std::snprintf(text, sizeof text, kEventTextTaskNotStarted, commandLine, reason);
            ReportToHost({kEventTaskNotStarted, error, {commandLine, reason}, 2, text});
        }
    }
    ReportAfterLaunch();
}
