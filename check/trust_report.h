// What the check says of who may change the table or the settings, and of
// anything in their place that is no plain file: the scheduler's own
// verdict, given by the same open, by the same rule.
#pragma once

#include <string>

#include "check/check_state.h"
#include "platform/platform.h"

// Warns when the scheduler refuses the file that `verdict` was given for;
// `what` says what it is and what refusing it means. True when it is
// refused. A file that could not be opened is no refusal.
bool ReportTrust(Check* check, const TrustVerdict& verdict, const char* what);
// The warning's line itself, with its end; "" when the file is not refused.
std::string RefusalText(const TrustVerdict& verdict, const char* what);

// What a name holds in place of a plain file, as the check says it.
const char* FoundText(NotAFile found);
