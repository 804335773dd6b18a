// Watched jobs: each process handle waited for on the system's thread pool
// (RegisterWaitForSingleObject), whose callback queues the ended process and
// sets the outcome event; outcomes are taken and jobs ended on the
// scheduler's thread.
#include <new>
#include <unordered_map>

#include "platform/capture/output_capture.h"
#include "platform/win32/internal.h"

using namespace win32;

namespace win32 {

HANDLE gOutcomeEvent = nullptr;

}  // namespace win32

namespace {

// A watched process: its handle, waited for on the system's thread pool,
// and the job object of its tree when it may have to be ended.
struct WatchedProcess {
    JobId id;
    HANDLE process;
    HANDLE jobObject;  // nullptr without one
    HANDLE wait;
    WatchedProcess* nextEnded;
    std::shared_ptr<Capture> capture;  // of its output, when captured
};

// Touched by the scheduler's thread alone.
std::unordered_map<JobId, WatchedProcess*> gWatched;
JobId gLastJob = 0;
// The ended processes, first to last, as the thread pool hands them over.
SRWLOCK gEndedLock = SRWLOCK_INIT;
WatchedProcess* gFirstEnded = nullptr;
WatchedProcess* gLastEnded = nullptr;

VOID CALLBACK ProcessEnded(PVOID context, BOOLEAN)
{
    WatchedProcess* ended = static_cast<WatchedProcess*>(context);
    AcquireSRWLockExclusive(&gEndedLock);
    ended->nextEnded = nullptr;
    if (gLastEnded != nullptr) {
        gLastEnded->nextEnded = ended;
    } else {
        gFirstEnded = ended;
    }
    gLastEnded = ended;
    SetEvent(gOutcomeEvent);
    ReleaseSRWLockExclusive(&gEndedLock);
}

void ReleaseWatchedProcess(WatchedProcess* watched)
{
    // Without waiting: a callback that has run has handed the record over.
    if (watched->wait != nullptr) {
        UnregisterWait(watched->wait);
    }
    CloseHandle(watched->process);
    if (watched->jobObject != nullptr) {
        CloseHandle(watched->jobObject);  // its processes run on
    }
    gWatched.erase(watched->id);
    delete watched;
}

int64_t FileTimeMilliseconds(const FILETIME& time)
{
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000);
}

}  // namespace

namespace win32 {

void WatchProcess(const PROCESS_INFORMATION& created, bool endable, std::shared_ptr<Capture> capture, StartedJob* job)
{
    HANDLE jobObject = nullptr;
    if (endable) {
        jobObject = CreateJobObjectA(nullptr, nullptr);
        if (jobObject != nullptr && !AssignProcessToJobObject(jobObject, created.hProcess)) {
            CloseHandle(jobObject);
            jobObject = nullptr;
        }
        ResumeThread(created.hThread);
    }
    CloseHandle(created.hThread);
    WatchedProcess* watched = gOutcomeEvent != nullptr ? new (std::nothrow) WatchedProcess{} : nullptr;
    if (watched == nullptr) {
        // Started, and unwatched: no outcome will come of it.
        if (jobObject != nullptr) {
            CloseHandle(jobObject);
        }
        CloseHandle(created.hProcess);
        return;
    }
    *watched = {++gLastJob, created.hProcess, jobObject, nullptr, nullptr, std::move(capture)};
    gWatched[watched->id] = watched;
    if (!RegisterWaitForSingleObject(&watched->wait, created.hProcess, ProcessEnded, watched, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        watched->wait = nullptr;
        ReleaseWatchedProcess(watched);
        return;
    }
    job->id = watched->id;
    job->endable = jobObject != nullptr;
}

}  // namespace win32

bool PlatformTakeJobOutcome(JobOutcome* outcome)
{
    if (gOutcomeEvent == nullptr) {
        return false;
    }
    AcquireSRWLockExclusive(&gEndedLock);
    WatchedProcess* ended = gFirstEnded;
    if (ended != nullptr) {
        gFirstEnded = ended->nextEnded;
        if (gFirstEnded == nullptr) {
            gLastEnded = nullptr;
        }
    } else {
        ResetEvent(gOutcomeEvent);  // under the lock, so no end is left unannounced
    }
    ReleaseSRWLockExclusive(&gEndedLock);
    if (ended == nullptr) {
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(ended->process, &code);
    FILETIME creation, exit, kernel, user;
    int64_t milliseconds = 0;
    if (GetProcessTimes(ended->process, &creation, &exit, &kernel, &user)) {
        milliseconds = FileTimeMilliseconds(exit) - FileTimeMilliseconds(creation);
    }
    *outcome = {ended->id, false, code, "", milliseconds, false, 0, ""};
    if (ended->capture) {
        TellOutput(ended->capture.get(), outcome);
    }
    ReleaseWatchedProcess(ended);
    return true;
}

bool PlatformTakeReleasedOutput(ReleasedOutput*)
{
    // Handles are not counted against a limit here: each pipe's reader
    // keeps it until its last writer has closed it.
    return false;
}

void PlatformEndJob(JobId id, bool force)
{
    // TerminateJobObject ends the whole tree at once: there is nothing left
    // for the forced end.
    auto watched = gWatched.find(id);
    if (force || watched == gWatched.end() || watched->second->jobObject == nullptr) {
        return;
    }
    TerminateJobObject(watched->second->jobObject, kJobEndedExitCode);
}

void PlatformForgetJobs()
{
    // Each wait is cancelled first, waiting for a callback under way, so
    // that no record is handed over after it is gone.
    while (!gWatched.empty()) {
        WatchedProcess* watched = gWatched.begin()->second;
        UnregisterWaitEx(watched->wait, INVALID_HANDLE_VALUE);
        watched->wait = nullptr;
        ReleaseWatchedProcess(watched);
    }
    AcquireSRWLockExclusive(&gEndedLock);
    gFirstEnded = gLastEnded = nullptr;
    if (gOutcomeEvent != nullptr) {
        ResetEvent(gOutcomeEvent);
    }
    ReleaseSRWLockExclusive(&gEndedLock);
}
