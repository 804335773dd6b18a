// Watched jobs: their outcomes and their ends. A reaper thread, begun with
// the first watched start, waits for every child of the process and hands
// the watched ones' ends to the scheduler's thread through the outcome
// descriptor; the ends are sent from the scheduler's thread.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

int gOutcomeDescriptor = -1;

JobWatch gJobWatch;

}  // namespace posix

namespace {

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
                PostNotice(gOutcomeDescriptor);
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
    gOutcomeDescriptor = MakeNoticeDescriptor();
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

}  // namespace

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
        TakeNotice(gOutcomeDescriptor);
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
        TakeNotice(gOutcomeDescriptor);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
}
