// The output of the jobs the scheduler starts, with section Jobs' Output:
// the folder it goes to, the file each start's output goes to, and the lines
// that say when the folder cannot take it (it cannot be made, another
// account may change it, something else is in its place, its path leaves no
// room for the names) and when a write to a file failed. Runs on the
// scheduler's thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "scheduler/job_settings.h"

// The folder that a setting of section Jobs names, as a full path without
// its trailing separator: a full path as it is, any other in the program's
// directory; "" for none, or when the program's directory cannot be had.
std::string FolderOfSetting(const char* setting);

// The folder of this run's settings, resolved, with nothing known of it
// yet; none without Output. A path that leaves no room for the longest name
// of its files is said now, and keeps no output for the run.
void BeginJobOutput(const JobSettings& settings);

// Where the output of a start of `entry` now goes: the folder made when it
// is missing and judged by the access rule (at the first start of each
// minute), and the file named after the minute and the entry. False when no
// output is kept: no folder is set, or it is refused or cannot be had
// (which is noted, to be said once).
bool ChooseOutputFile(const EntryRef& entry, OutputCapture* capture);

// A folder where no file of job output can be made, for the system's
// `code`: noted once until a file can be made again, to be said by
// SayOutputProblem after the launch report or end line it comes with,
// which also says a write that failed since.
void NoteOutputProblem(uint32_t code);
void SayOutputProblem();

// What a job's outcome says of its output: the folder that failed it is
// noted, said and made again at the next start; a file made means that the
// next problem is news.
void TakeOutputOfOutcome(const JobOutcome& outcome);

// Nothing known of the folder any more, nothing left to say.
void EndJobOutput();
