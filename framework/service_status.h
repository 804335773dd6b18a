// Status reports to the service controller.
#pragma once

#include <cstdint>

#include "platform/win32_names.h"

// Sends `state` with its exit code and wait hint to the service controller.
// True when the report was taken, and always in debug mode, where nothing is
// sent.
bool ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint);
