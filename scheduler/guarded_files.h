// What the scheduler says of the files it will not or cannot use: the table
// and the settings file when another account may change them, when their
// rights cannot be read or the table cannot be read, and any of its files
// (the activity log and its renamed copies too) when a link, a folder, a
// device or a pipe is in its place, and the table when it is missing. Each
// answer is said once, when it changes: a line in the activity log and the
// host's report (an error event as a service; the log's own refusals go to
// the host alone, a missing table to the log alone); and a line when the
// table or the settings can be used again. The lines of the table that
// cannot be written in the system's code page are said in the log once
// while they are the same lines.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scheduler/run_events.h"

// Every answer forgotten, as at the start of a run.
void ForgetFileVerdicts();

// The fleet's secret files are its password file and its client's key.
enum class GuardedFile { Table, Settings, Log, RenamedLog, State, MetricsFolder, FleetTable, FleetSecret };
// Says what `verdict`, given by the open of the table or the settings at
// `path`, tells of it, once for each answer. True when it may be used: only
// the system, the administrators and the scheduler's own account may change
// it, its folder and the folders above. A file that is not there is not
// used; a table that is not there says so, once, until it has been read.
bool MayUseFile(GuardedFile file, const char* path, const TrustVerdict& verdict);

// Says once that `verdict` refuses the state file or the metrics folder at
// `path` (another account may change it, or no plain file or folder is
// there), in the log alone; true when it does. Otherwise the refusal said
// before is over: the metrics folder's end is said.
bool SayRefusedKeptFile(GuardedFile file, const char* path, const TrustVerdict& verdict);

// The table (or the fleet table) is there but could not be opened or read, for `code`.
void NoteTableUnreadable(const char* path, uint32_t code, GuardedFile file = GuardedFile::Table);
// The table (or the fleet table) was read.
void NoteTableRead(const char* path, GuardedFile file = GuardedFile::Table);
// The table at `path` was read with `count` lines, of the numbers given,
// that cannot be written in the system's code page, which are said unless
// the same lines were said last (`digest`, of their numbers and bytes, tells
// them): at most kUnconvertedLinesSaid of them, then how many more there
// are. None forgets the lines said.
void NoteUnconvertedLines(const char* path, const uint32_t* numbers, size_t count, uint64_t digest);

// The activity log at `path`, opened by its name in its folder to be
// appended to; kNoFile when it cannot be, and the host hears once of
// anything in its place that is not the scheduler's plain file.
FileHandle OpenActivityLog(const char* path);

// What the name of a renamed log holds, looked at before the logs are moved
// up: nothing, the scheduler's plain file, or anything else, which stops the
// renaming there and is said once.
enum class RenamedLog { Missing, Found, Refused };
RenamedLog FindRenamedLog(const char* path);
