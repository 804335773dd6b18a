// The table checker: every line of a schedule table as the scheduler will
// see it, when each entry runs next, and the startup list; it starts
// nothing, writes no activity log and contacts no service controller.
#pragma once

// Checks `tablePath`, or the table beside the program when it is null, and
// the settings file beside the program, printing the report on standard
// output. Returns 0 when there is nothing to warn about, 1 otherwise.
int RunTableCheck(const char* tablePath);
