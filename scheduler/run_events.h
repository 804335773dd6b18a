// The events of a run that its host writes where an administrator looks: as
// a service the Windows event log, natively the system log, in the console
// on Windows nowhere. Each has its identifier in the program's message table
// (framework/events.mc), which renders its insertion strings.
#pragma once

#include <cstdint>

enum RunEvent : uint32_t {
    // Error: a problem of the run or of the service, as code and text (the
    // two strings "VeskNT error: <code>" and the text).
    kEventProblem = 0,
    // Warnings, with section Jobs' Events=1:
    kEventTaskNotStarted = 100,   // the command, the system's reason
    kEventTaskFailed = 101,       // the command, its exit code (or signal), its run time in seconds, its output
    kEventTaskTimedOut = 102,     // the command, the time limit in minutes, its exit code, its run time, its output
    kEventFleetTaskNotRun = 103,  // a fleet line's command, why the store could not be asked
};

struct HostEvent {
    RunEvent id;
    uint32_t code;           // the system's, for a problem
    const char* strings[5];  // the insertion strings of a warning
    int count;
    const char* text;  // the whole message, as the log line says it, without its line end
};
using HostReport = void (*)(const HostEvent& event);

// None by default.
void SetHostReport(HostReport report);
void ReportToHost(const HostEvent& event);
