// What the check says of a command's program.
#pragma once

#include "check/check_state.h"

// Prints what starting `command` would run, and counts its warnings.
void ReportProgram(Check* check, const char* command);
