// The table checker: every line of a schedule table as the scheduler will
// see it, when each entry runs next, and the startup list; it starts
// nothing, writes no activity log and contacts no service controller.
#pragma once

#include "check/account_report.h"
#include "scheduler/program_files.h"

// Checks `tablePath`, or the program's table when it is null, and
// `settingsPath`, or the program's settings file when it is null (a file
// named is checked before it is put in place: what it holds is shown even
// where the scheduler would refuse it as it lies now), printing the report on
// standard output. `files` is null when the program's files cannot be had,
// and the check says why. With `service`, the service registered for this
// program, the files are judged as its account, and the report says what
// the table asks of that account that it may not do; without, as the
// account the check runs as. Returns 0 when there is nothing to warn about,
// 1 otherwise.
int RunTableCheck(const ProgramFiles* files, const char* tablePath, const char* settingsPath = nullptr,
                  const CheckedService* service = nullptr);
