// What the scheduler says of the table and the settings file when it will
// not or cannot use them: another account may change them, their rights or
// the table cannot be read. Each answer is said once, when it changes: a
// line in the activity log and the host's report (an error event as a
// service); and a line when the file can be used again.
#pragma once

#include <cstdint>

#include "scheduler/run_events.h"

// Every answer forgotten, as at the start of a run.
void ForgetFileVerdicts();

enum class GuardedFile { Table, Settings };
// True when only the system, the administrators and the scheduler's own
// account may change `path`, an existing file, and its folder. A file that
// is not there (the settings) may be used: there is nothing of it.
bool MayUseFile(GuardedFile file, const char* path);

// The table is there but could not be opened or read, for `code`.
void NoteTableUnreadable(const char* path, uint32_t code);
// The table was read.
void NoteTableRead(const char* path);
