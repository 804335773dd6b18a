// Watched jobs: their outcomes and their ends. A reaper thread, begun with
// the first watched start, waits for every child of the process, reaps it
// and hands the watched ones' ends to the scheduler's thread through the
// outcome descriptor; the ends are sent from the scheduler's thread. The
// watch's lock guards the records alone and is never held across a system
// call, so that a start never waits for the reaper's: the reaping itself,
// and the sending of an end, hold a lock of their own that no start takes.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/output_capture.h"
#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

int gOutcomeDescriptor = -1;

bool StartThreadWithoutSignals(void* (*run)(void*), const char* name)
{
    // Each signal is for the thread that waits for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    int created = pthread_create(&thread, nullptr, run, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (created != 0) {
        return false;
    }
    // Named, so that a profile or /proc tells the threads apart.
    pthread_setname_np(thread, name);
    pthread_detach(thread);
    return true;
}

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

// A job's outcome, from the status its leader was reaped with.
JobOutcome OutcomeOf(const RunningJob& job, int status, int64_t now)
{
    JobOutcome outcome{job.id, false, 0, "", now - job.started, false, 0, ""};
    if (WIFSIGNALED(status)) {
        outcome.signaled = true;
        outcome.code = static_cast<uint32_t>(WTERMSIG(status));
        DescribeSignal(WTERMSIG(status), outcome.signalName, sizeof outcome.signalName);
    } else {
        outcome.code = static_cast<uint32_t>(WEXITSTATUS(status));
    }
    return outcome;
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
        uint64_t startsBefore = gJobWatch.starts;
        pthread_mutex_unlock(&gJobWatch.lock);

        // An end is only looked at here, the child left unreaped: while it
        // is not reaped, its process id and group are not handed out again,
        // so an end sent meanwhile reaches none but the job.
        siginfo_t ended{};
        if (waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            continue;
        }
        int64_t now = MonotonicMilliseconds();
        if (ended.si_pid == 0) {
            // No child left to wait for, whatever the count says, unless one
            // has been started since.
            pthread_mutex_lock(&gJobWatch.lock);
            if (gJobWatch.starts == startsBefore && !gJobWatch.starting) {
                gJobWatch.children = 0;
                gJobWatch.running.clear();
            }
            pthread_mutex_unlock(&gJobWatch.lock);
            continue;
        }
        // Not waited for: a failed start may have reaped it meanwhile, and a
        // new child could even hold its id by now.
        pthread_mutex_lock(&gJobWatch.reaping);
        int status = 0;
        pid_t child = waitpid(ended.si_pid, &status, WNOHANG);
        bool handOver = false;
        JobOutcome outcome{};
        if (child > 0) {
            // The job leaves the running ones while the reaping lock still
            // keeps an end from being sent to its id.
            pthread_mutex_lock(&gJobWatch.lock);
            if (gJobWatch.children > 0) {
                --gJobWatch.children;
            }
            auto job = gJobWatch.running.find(child);
            if (job != gJobWatch.running.end()) {
                outcome = OutcomeOf(job->second, status, now);
                gJobWatch.running.erase(job);
                handOver = true;
            } else if (gJobWatch.starting) {
                // The start under way may be this child's: it takes the
                // outcome when it records the job.
                gJobWatch.reapedEarly.push_back({child, status, now});
            }
            pthread_mutex_unlock(&gJobWatch.lock);
        }
        pthread_mutex_unlock(&gJobWatch.reaping);
        if (handOver) {
            HandOverOutcome(outcome);
        }
    }
    return nullptr;
}

// Queues what the scheduler's thread is to take; true when the queues were
// empty before, so that the pause is to be woken.
bool Queue(const JobOutcome* outcome, const ReleasedOutput* released)
{
    pthread_mutex_lock(&gJobWatch.lock);
    bool wasEmpty = gJobWatch.outcomes.empty() && gJobWatch.released.empty();
    if (outcome != nullptr) {
        gJobWatch.outcomes.push_back(*outcome);
    } else {
        gJobWatch.released.push_back(*released);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    return wasEmpty;
}

}  // namespace

namespace posix {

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
    if (!StartThreadWithoutSignals(ReapChildren, "vesk-reaper")) {
        close(gOutcomeDescriptor);
        gOutcomeDescriptor = -1;
        signal(SIGCHLD, SIG_IGN);
        return false;
    }
    gJobWatch.begun = true;
    return true;
}

bool WatchJob(pid_t child, bool ownGroup, const std::shared_ptr<Capture>& capture, StartedJob* job)
{
    // The pid in the low half names the process group to end.
    job->id = static_cast<JobId>(++gJobWatch.sequence) << 32 | static_cast<uint32_t>(child);
    job->endable = ownGroup;
    RunningJob running{job->id, MonotonicMilliseconds()};
    if (capture) {
        gJobWatch.captures[job->id] = capture;
    }
    for (const JobWatch::Reaped& reaped : gJobWatch.reapedEarly) {
        if (reaped.child == child) {
            // It ended before it was recorded: its outcome is ready at once.
            bool wasEmpty = gJobWatch.outcomes.empty() && gJobWatch.released.empty();
            JobOutcome outcome = OutcomeOf(running, reaped.status, reaped.at);
            outcome.milliseconds = outcome.milliseconds > 0 ? outcome.milliseconds : 0;
            gJobWatch.outcomes.push_back(outcome);
            return wasEmpty;
        }
    }
    gJobWatch.running[child] = running;
    return false;
}

void HandOverOutcome(const JobOutcome& outcome)
{
    if (Queue(&outcome, nullptr)) {
        PostNotice(gOutcomeDescriptor);
    }
}

void HandOverReleased(const ReleasedOutput& released)
{
    if (Queue(nullptr, &released) && gOutcomeDescriptor >= 0) {
        PostNotice(gOutcomeDescriptor);
    }
}

}  // namespace posix

namespace {

// Outcomes taken from the reaper whose output the reader has yet to make
// known (bytes seen, their file not yet made): the scheduler's thread's
// alone, in the order of their ends. The reader wakes the pause once it
// knows, so that the scheduler's thread never waits for it.
std::deque<JobOutcome> gAwaitingOutput;

Capture* CaptureOf(JobId id)
{
    auto captured = gJobWatch.captures.find(id);
    return captured == gJobWatch.captures.end() ? nullptr : captured->second.get();
}

// The first waiting outcome whose output is known now, taken out.
bool TakeKnownOutcome(JobOutcome* outcome)
{
    for (auto waiting = gAwaitingOutput.begin(); waiting != gAwaitingOutput.end(); ++waiting) {
        Capture* capture = CaptureOf(waiting->id);
        if (capture == nullptr || OutputKnown(capture)) {
            *outcome = *waiting;
            gAwaitingOutput.erase(waiting);
            return true;
        }
    }
    return false;
}

// The outcome with what became of its output, the capture let go.
void TellOutcome(JobOutcome* outcome)
{
    auto captured = gJobWatch.captures.find(outcome->id);
    if (captured != gJobWatch.captures.end()) {
        std::shared_ptr<Capture> capture = std::move(captured->second);
        gJobWatch.captures.erase(captured);
        capture->outcomeWaits.store(false);
        TellOutput(capture.get(), outcome);
    }
}

}  // namespace

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    for (;;) {
        if (TakeKnownOutcome(outcome)) {
            TellOutcome(outcome);
            return true;
        }
        pthread_mutex_lock(&gJobWatch.lock);
        bool taken = !gJobWatch.outcomes.empty();
        if (taken) {
            *outcome = gJobWatch.outcomes.front();
            gJobWatch.outcomes.pop_front();
        } else if (gOutcomeDescriptor >= 0 && gJobWatch.released.empty()) {
            // None left: the pause waits again. The reaper and the reader
            // queue under the lock and wake the pause after it, so nothing
            // is left behind unannounced.
            TakeNotice(gOutcomeDescriptor);
        }
        pthread_mutex_unlock(&gJobWatch.lock);
        if (!taken) {
            // A file made before the notice was taken: its outcome is ready.
            if (TakeKnownOutcome(outcome)) {
                TellOutcome(outcome);
                return true;
            }
            return false;
        }
        Capture* capture = CaptureOf(outcome->id);
        if (capture != nullptr && !OutputKnown(capture)) {
            // Marked before it is looked at again, so that either this look
            // or the reader's after it sees the other.
            capture->outcomeWaits.store(true);
            if (!OutputKnown(capture)) {
                gAwaitingOutput.push_back(*outcome);
                continue;
            }
        }
        TellOutcome(outcome);
        return true;
    }
}

bool PlatformTakeReleasedOutput(ReleasedOutput* released)
{
    bool noticeTaken = false;
    pthread_mutex_lock(&gJobWatch.lock);
    bool taken = !gJobWatch.released.empty();
    if (taken) {
        *released = gJobWatch.released.front();
        gJobWatch.released.pop_front();
    } else if (gOutcomeDescriptor >= 0 && gJobWatch.outcomes.empty()) {
        TakeNotice(gOutcomeDescriptor);
        noticeTaken = true;
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    // An output made known before the notice was taken is announced anew,
    // for its outcome.
    JobOutcome known;
    if (noticeTaken && TakeKnownOutcome(&known)) {
        gAwaitingOutput.push_front(known);
        PostNotice(gOutcomeDescriptor);
    }
    return taken;
}

void PlatformEndJob(JobId id, bool force)
{
    // Only while the job's leader is unreaped, which the reaping lock keeps
    // so until the signal is sent: then no other process can have its pid or
    // a group of that id. Once it is reaped, what it left running is no
    // longer the job's.
    pid_t group = static_cast<pid_t>(id & 0xFFFFFFFFu);
    pthread_mutex_lock(&gJobWatch.reaping);
    pthread_mutex_lock(&gJobWatch.lock);
    auto job = gJobWatch.running.find(group);
    bool unreaped = group > 1 && job != gJobWatch.running.end() && job->second.id == id;
    pthread_mutex_unlock(&gJobWatch.lock);
    if (unreaped) {
        kill(-group, force ? SIGKILL : SIGTERM);
    }
    pthread_mutex_unlock(&gJobWatch.reaping);
}

void PlatformForgetJobs()
{
    // The reaper goes on reaping, so that no zombies are left.
    pthread_mutex_lock(&gJobWatch.lock);
    gJobWatch.running.clear();
    gJobWatch.outcomes.clear();
    gJobWatch.released.clear();
    gJobWatch.reapedEarly.clear();
    for (const JobOutcome& waiting : gAwaitingOutput) {
        if (Capture* capture = CaptureOf(waiting.id)) {
            capture->outcomeWaits.store(false);  // the reader wakes no one for it
        }
    }
    gAwaitingOutput.clear();
    gJobWatch.captures.clear();  // their readers go on to the pipes' ends
    RemoveOldOutputFiles();      // what the reader had still to remove
    if (gOutcomeDescriptor >= 0) {
        TakeNotice(gOutcomeDescriptor);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
}
