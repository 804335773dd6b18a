// What the check says of the service's account: which account the service
// registered for this program runs as, judged as the scheduler's own, and
// what the table asks of it that it may not do.
#pragma once

#include <string>

#include "check/check_state.h"

// The service registered for this program, whose account the check judges as.
struct CheckedService {
    char account[256];  // its name, as the service is registered with it
    char sid[192];      // its SID's text; "" when the system cannot find it
};

// Counts the service's account as the scheduler's own, so that the files are
// judged as the service judges them; false, changing nothing, where it
// cannot be counted (its SID is not known). Before anything is judged.
bool CountServiceAccount(const CheckedService& service);
// Says which account the service runs as, and whether the check judges as
// it (`counted`) or, where it could not be counted, as its own.
void ReportServiceAccount(const CheckedService& service, bool counted);

// A warning, added to `text` and counted in `warnings`, when the service's
// account may not read and run `program`, the file a command runs. Nothing
// where no service's account is counted, or the file's rights cannot be read.
void ReportServiceMayRun(const char* program, std::string* text, int* warnings);
// A warning when the service's account may not make files in the output
// folder that the settings name, `output` (a full path, or one in the
// program's directory), or make it where it is missing.
void ReportServiceMayWriteOutput(Check* check, const char* output);
