/*
 * Passes each event to the one function set, and drops it while none is.
 */
#include "scheduler/run_events.h"

namespace {
HostReport gHostReport = nullptr;
}  // namespace

void SetHostReport(HostReport report)
{
    gHostReport = report;
}

void ReportToHost(const HostEvent& event)
{
    if (gHostReport != nullptr) {
        gHostReport(event);
    }
}
