// Starting commands: every start of the scheduler, from the table or the
// startup list, and its launch report, in one place.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "scheduler/entry_state.h"
#include "scheduler/scheduler_limits.h"

// The files a command's program could be, as the log and the check name them:
// "a", "b" and 2 more.
using CandidateList = char[kListedCandidates * (kPathSize + 4) + 32];
void ListCandidates(const ProgramCandidates& candidates, CandidateList& list);

// Where a start comes from: the entry it starts (a line of the table, a key
// of the startup list), which names the file of its output, and what its
// state is known by: a line's whole text and its occurrence among the
// lines of that text, or a key's value. Every start of the scheduler goes
// through LaunchAndReport with its origin.
struct StartOrigin {
    EntryRef entry;
    std::string_view text;
    uint32_t occurrence = 0;  // of a table line
    // A start asked for now (VeskNT -run) rather than come due: who asked, as
    // the log names them; null for every other start.
    const char* askedBy = nullptr;
};

// What came of one start through the door, for whoever asked for it now.
enum class StartEnd { Started, Skipped, Failed };
struct StartReport {
    StartEnd end;
    JobId job;       // started and watched: the job whose outcome is to come; kNoJob otherwise
    uint32_t error;  // failed: the system's code, 0 for a program path that could name several files
    // Skipped: since when its job runs, as the log says it; failed: why.
    char detail[kLogMessageSize];
};
// The state's key of the entry a start comes from (entry_state.h).
inline EntryKeyView StateKeyOf(const StartOrigin& origin)
{
    return StateKeyOf(origin.entry, origin.text, origin.occurrence);
}

// What came of one start, for its report.
struct LaunchDetails {
    ProgramCandidates refused;  // more than one: the files its program could be, and nothing started
    uint32_t error;             // the system's code of a failed start
    bool unendable;             // started to be ended at its time limit, and no group of its own could be had
    JobId job;                  // the job watched, or kNoJob
};

// Starts `commandLine` and returns without waiting for it: watched, and its
// output kept, as the settings ask. A command line longer than
// kMaxCommandLength is never started (the platform refuses it), nor one
// whose program path could name more than one file: `details` then receives
// the files, and their count is more than one. A start that fails leaves
// the system's code in `details`.
bool LaunchCommand(const char* commandLine, const StartOrigin& origin, LaunchDetails* details);

// The one door of every start, with what hangs off it. A start asked for
// now first gets a line that names its entry and who asked. With overlaps
// skipped, a command whose job still runs gets one line and no start, but
// for a job that reaches its time limit within the minute, when no one
// waits for the report: the start then waits for its end. Each start,
// failed start and skip is noted in the entry's state.
// Otherwise the launch report: a timestamped "Try to run task" line, the
// start, and " - success." or " - failure." to end that line; for a refused
// start one more line names the files its program could be, for another
// failure one more line gives the system's reason; with Events=1 a failure
// is also a warning event. After it: the line for a job that cannot be
// ended at its time limit, the line of a folder that cannot keep its
// output, and the end lines of the jobs that have ended meanwhile. Lines
// about watched jobs never come between the halves of the report.
// `report`, when given, receives what came of it.
void LaunchAndReport(const char* commandLine, const StartOrigin& origin, StartReport* report = nullptr);

// At each poll: the starts that waited for the job they overlapped to end
// at its time limit (WaitForOverlapToEnd), made now that it has.
void StartThoseWhoseOverlapEnded();
