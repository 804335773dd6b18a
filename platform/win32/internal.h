// What the files of the platform on Windows share: the event that the
// outcomes of jobs set for the pause, process creation for every start, and
// the watching of the processes started watched.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/win32/win32_names.h"

struct Capture;

namespace win32 {

// jobs.cpp
// Set while a job's outcome waits to be taken; made with the first watched
// start.
extern HANDLE gOutcomeEvent;
// Watches the process just created (suspended when `endable`): in a job
// object of its own when `endable` and one can be had, then resumed; its
// handle waited for on the system's thread pool. Takes both handles of
// `created`. `job` receives its id, or keeps kNoJob when it cannot be
// watched and runs on unwatched.
void WatchProcess(const PROCESS_INFORMATION& created, bool endable, std::shared_ptr<Capture> capture, StartedJob* job);

// output.cpp
// A pipe whose write end (`childEnd`, inheritable) is the job's, for the
// run's file, made at its first byte; null, with the system's code, when
// there is none.
std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, HANDLE* childEnd, uint32_t* error);
// After the start: the parent's write end closed, and the reader begun.
void RunCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd);
// After a start that failed: nothing was written.
void CancelCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd);

// access.cpp
// The account this process runs as; null when the system cannot say.
PSID RunningAccount();
// A descriptor that lets only the system, the administrators and this
// account open a file made with it; LocalFree it. Null when it cannot be made.
PSECURITY_DESCRIPTOR OwnFileDescriptor();
// The same with the ACE flags `inheritance` ("OICI": for a folder and what is made in it).
PSECURITY_DESCRIPTOR OwnDescriptor(const char* inheritance);
// The verdict on a file of descriptor `file` in a folder of descriptor `folder`.
void JudgeDescriptors(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, TrustVerdict* verdict);

}  // namespace win32
