// VeskNT -run N [-wait]: asks the scheduler that runs from the program's
// folder to start table line N, or key RunK of the startup list, now, and
// says what came of it. The entry's text goes with the request, as this
// command reads it; the scheduler starts the entry only while its own
// reading gives the same text.
#pragma once

// The exit status: 0 once the start is answered; with -wait the job's exit
// code (natively 128 and the signal for a job that a signal ended);
// otherwise one of these.
inline constexpr int kRunExitUsage = 80;            // no entry, or not one of the two forms, or more after -wait
inline constexpr int kRunExitNoScheduler = 81;      // no scheduler runs from the folder
inline constexpr int kRunExitNotAllowed = 82;       // the caller may not ask
inline constexpr int kRunExitNotTheScheduler = 83;  // what answers is not the folder's scheduler: nothing was sent
inline constexpr int kRunExitNoSuchEntry = 84;      // no such line, or no value for the key
inline constexpr int kRunExitNotAnEntry = 85;
inline constexpr int kRunExitChanged = 86;      // the entry reads otherwise to the scheduler
inline constexpr int kRunExitSkipped = 87;      // Overlap=skip: its job still runs
inline constexpr int kRunExitStartFailed = 88;  // the system could not start it
inline constexpr int kRunExitUnreadable = 89;   // the table or the settings cannot be read, here or by the scheduler
inline constexpr int kRunExitNoAnswer = 90;     // the request failed, or its answer (or its end) did not come

// `arguments` are those after -run.
int RunEntryNow(int count, char* arguments[]);
