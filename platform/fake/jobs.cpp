// Jobs that run for a set time on the virtual clock, end with a set code and
// react to gentle and forced ends.
#include <cstdio>

#include "platform/fake/internal.h"

namespace fake {

// The job ends now, if it still runs and is watched.
void EndFakeJob(JobId id, bool signaled, uint32_t code, const char* signalName)
{
    State& state = FakeState();
    auto job = state.jobs.find(id);
    if (job == state.jobs.end() || job->second.ended) {
        return;
    }
    job->second.ended = true;
    JobOutcome outcome{id, signaled, code, "", state.elapsed - job->second.started, false, 0, ""};
    std::snprintf(outcome.signalName, sizeof outcome.signalName, "%s", signalName);
    FinishFakeOutput(id, &outcome);
    state.outcomes.push_back(outcome);
    state.jobs.erase(job);
}

void SetJobRun(std::function<JobRun(const std::string&)> run)
{
    FakeState().jobRun = std::move(run);
}
void SetJobGroupsAvailable(bool available)
{
    FakeState().jobGroupsAvailable = available;
}
const std::vector<JobEnd>& JobEnds()
{
    return FakeState().jobEnds;
}
int WatchedJobCount()
{
    return static_cast<int>(FakeState().jobs.size());
}

}  // namespace fake

using namespace fake;

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    State& state = FakeState();
    if (state.outcomesTaken == state.outcomes.size()) {
        return false;
    }
    *outcome = state.outcomes[state.outcomesTaken++];
    return true;
}

bool PlatformTakeReleasedOutput(ReleasedOutput*)
{
    return false;  // the fake's output is kept whole as the job starts
}

void PlatformEndJob(JobId id, bool force)
{
    State& state = FakeState();
    auto started = state.jobCommands.find(id);
    if (started == state.jobCommands.end()) {
        return;
    }
    // Recorded even once the job has ended: a real system would send the
    // end to whatever holds its process id by then.
    state.jobEnds.push_back({started->second, force, fake::LocalTimeText()});
    auto job = state.jobs.find(id);
    if (job == state.jobs.end()) {
        return;
    }
    if (force) {
        EndFakeJob(id, true, 9, "SIGKILL");
    } else if (job->second.run.afterGentleEnd >= 0) {
        fake::At(state.elapsed + job->second.run.afterGentleEnd, [id] { EndFakeJob(id, true, 15, "SIGTERM"); });
    }
}

void PlatformForgetJobs()
{
    FakeState().jobs.clear();
    FakeState().captures.clear();
}
