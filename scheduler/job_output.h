// The output of the jobs the scheduler starts, with section Jobs' Output:
// the folder it goes to, the file each start's output goes to, and the line
// that says when the folder cannot take it. Runs on the scheduler's thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "scheduler/job_settings.h"

// The folder that a setting of section Jobs names, as a full path without
// its trailing separator: a full path as it is, any other in the program's
// directory; "" for none, or when the program's directory cannot be had.
std::string FolderOfSetting(const char* setting);

// The folder of this run's settings, resolved, with nothing known or said
// of it yet; none without Output.
void BeginJobOutput(const JobSettings& settings);

// Where the output of a start of `entry` now goes: the folder made when it
// is missing, and the file named after the minute and the entry. False when
// no output is kept: no folder is set, or it cannot be had (which is noted,
// to be said once).
bool ChooseOutputFile(const EntryRef& entry, OutputCapture* capture);

// A folder where no file of job output can be made, for the system's
// `code`: noted once until a file can be made again, to be said by
// SayOutputProblem after the launch report or end line it comes with.
void NoteOutputProblem(uint32_t code);
void SayOutputProblem();

// What a job's outcome says of its output: the folder that failed it is
// noted, said and made again at the next start; a file made means that the
// next problem is news.
void TakeOutputOfOutcome(const JobOutcome& outcome);

// Nothing known of the folder any more, nothing left to say.
void EndJobOutput();
