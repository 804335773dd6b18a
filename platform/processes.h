// Starting a command line as a process: every start goes through one call,
// watched or not.
#pragma once

#include <cstdint>

#include "platform/output.h"
#include "platform/programs.h"

// How a start is watched. Unwatched, the process is started and let go: no
// outcome comes of it. Watched, it is a job (jobs.h): its end is handed over
// as an outcome. Watched to be ended, it is started in a group of its own (a
// job object on Windows, a process group elsewhere), so that its whole tree
// can be ended at its time limit. Watching begins with the first watched
// start; before it, nothing of it exists (no thread, handle or wake-up).
enum class Supervision { Unwatched, Watch, WatchAndEnd };

using JobId = uint64_t;
inline constexpr JobId kNoJob = 0;
// What came of a start for its watching: the job's id, kNoJob when the
// start was unwatched or the system could not watch it (it runs on,
// unwatched); whether it can be ended, false when no group could be had for
// it; and whether its output goes to the capture's file.
struct StartedJob {
    JobId id;
    bool endable;
    bool captured;          // its output goes to the capture's file, made at its first byte
    uint32_t captureError;  // the system's code when it cannot
};

// Starts a command line as a process and returns without waiting for it,
// as `supervision` asks. A line longer than kMaxCommandLength fails, never
// started cut short. Refused, and nothing started, when its program could be
// more than one file: `refused` then receives the candidates. With
// `capture` (watched starts alone), the job's output and error streams go to
// the capture's file (see output.h); when no pipe can be had for it, the job
// starts without it. `job` receives what came of the start for its watching.
// A start that fails leaves the system's code for PlatformLastError.
enum class StartResult { Started, Failed, Refused };
StartResult PlatformStartProcess(const char* commandLine, Supervision supervision, OutputCapture* capture,
                                 ProgramCandidates* refused, StartedJob* job);
