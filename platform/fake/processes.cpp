// Launches recorded instead of performed, watched or not, through one call.
#include <cstring>

#include "platform/fake/internal.h"
#include "platform/windows_rules/program_candidates.h"

namespace fake {

StartResult StartFake(const char* commandLine, Supervision supervision, OutputCapture* capture,
                      ProgramCandidates* refused, StartedJob* job)
{
    *job = {kNoJob, false, false, 0};
    State& state = FakeState();
    // A command of exactly kMaxCommandLength still passes. A longer one fails before anything is
    // recorded, so it does not show in Launches().
    if (std::strlen(commandLine) > kMaxCommandLength) {
        state.lastError = kFakeErrorTooLong;
        return StartResult::Failed;
    }
    std::string line = commandLine;
    std::string applicationName;
    // Programs are looked up only once a test has set some; without them each command line is
    // taken as it stands.
    if (!state.foundPrograms.empty() && NeedsProgramResolution(commandLine)) {
        static ProgramResolution resolution;
        PlatformResolveProgram(commandLine, &resolution);
        StartResult decided = DecideStart(resolution, refused);
        // A refused start returns before the launch is recorded and takes no virtual time.
        if (decided != StartResult::Started) {
            state.lastError = kFakeErrorMissing;  // no file, or too many
            return decided;
        }
        if (resolution.rebuilt) {
            line = resolution.commandLine;
            applicationName = resolution.applicationName;
        }
    }
    bool watched = supervision != Supervision::Unwatched;
    bool ownGroup = supervision == Supervision::WatchAndEnd;
    if (!watched) {
        capture = nullptr;  // as on the systems: only a watched start's output is kept
    }
    // Recorded before launchResult is asked, so a launch that then fails is in the list too. The
    // record has the rebuilt line, while launchResult, jobRun and jobCommands get the command as
    // the caller wrote it.
    state.launches.push_back(
        {line, applicationName, fake::LocalTimeText(), watched, ownGroup, capture != nullptr ? capture->path : ""});
    bool started = !state.launchResult || state.launchResult(commandLine);
    if (started && watched) {
        JobId id = state.nextJob++;
        fake::JobRun run = state.jobRun ? state.jobRun(commandLine) : fake::JobRun{};
        state.jobs[id] = {commandLine, state.elapsed, run};
        state.jobCommands[id] = commandLine;
        // A negative `runs` schedules no end: such a job runs until PlatformEndJob ends it or the
        // jobs are forgotten.
        if (run.runs >= 0) {
            uint32_t code = run.exitCode;
            fake::At(state.elapsed + run.runs, [id, code] { EndFakeJob(id, false, code, ""); });
        }
        *job = {id, ownGroup && state.jobGroupsAvailable, false, 0};
        if (capture != nullptr) {
            CaptureFakeOutput(id, capture, run.output, job);
        }
    }
    if (!started) {
        state.lastError = kFakeErrorMissing;
    }
    // Time passes last, when job and capture are in place, because events due meanwhile run inside
    // this call. With `runs` 50 and a launch duration of 200, the job ends 50 ms in, and its
    // outcome is waiting before the caller has the result.
    fake::Pass(state.launchDuration);
    return started ? StartResult::Started : StartResult::Failed;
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

}  // namespace fake

using namespace fake;

StartResult PlatformStartProcess(const char* commandLine, Supervision supervision, OutputCapture* capture,
                                 ProgramCandidates* refused, StartedJob* job)
{
    return StartFake(commandLine, supervision, capture, refused, job);
}
