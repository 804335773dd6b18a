// Started processes watched until they end, and ended at a time limit.
#pragma once

#include <cstdint>

#include "platform/output.h"
#include "platform/processes.h"

// Jobs are the processes started watched (PlatformStartProcess in
// processes.h starts them): their outcomes come from here, and so do the
// ends of their trees at their time limits.

// How a job ended, handed over by the platform's watchers. Each ended job
// gives one outcome, in the order the ends were seen.
struct JobOutcome {
    JobId id;
    bool signaled;         // ended by a signal (not on Windows)
    uint32_t code;         // the exit code, or the signal's number
    char signalName[16];   // "SIGTERM"
    int64_t milliseconds;  // from the process's creation to its end
    // With its output captured: whether it wrote anything, and the file
    // that has it; or why no file could be made for it.
    bool output;
    uint32_t outputError;
    char outputFile[kPathSize];
};
// True with the next outcome; false when there is none yet.
bool PlatformTakeJobOutcome(JobOutcome* outcome);
// Natively each pipe of job output costs the scheduler a descriptor for as
// long as anything holds its write end, which what a job leaves running may
// do long after the job's end. Past the descriptors kept free
// (kDescriptorsKeptFree in output.h), the oldest such leftover's pipe is
// closed and its file finished with kOutputReleasedNote; each is handed over
// as the outcomes are, after its job's outcome. Elsewhere there are none.
struct ReleasedOutput {
    char command[kMaxCommandLength + 1];  // of the job, as started
    char file[kPathSize];                 // the run's file, made or not
};
// True with the next one; false when there is none.
bool PlatformTakeReleasedOutput(ReleasedOutput* released);
// Ends the tree of an endable job: gently first (SIGTERM elsewhere than on
// Windows), then with `force`. Windows ends the tree at once, with the exit
// code kJobEndedExitCode.
inline constexpr uint32_t kJobEndedExitCode = 1460;  // ERROR_TIMEOUT
void PlatformEndJob(JobId id, bool force);
// Lets go of every job still watched, which runs on unwatched.
void PlatformForgetJobs();
