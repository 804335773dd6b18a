// What the check says of who may change the table or the settings: the
// scheduler's own verdict, by the same rule.
#pragma once

#include "check/check_state.h"

// Warns when the scheduler refuses `path` for who may change it; `what`
// says what it is and what refusing it means. True when it is refused.
bool ReportTrust(Check* check, const char* path, const char* what);
