// A platform without a service controller: only debug mode can report.
#include "framework/debug_mode.h"
#include "framework/service_status.h"

bool ReportServiceStatus(uint32_t, uint32_t, uint32_t)
{
    return gDebugMode != 0;
}
