// The part of capturing a job's output that is the same on every system:
// the run's file, what is kept of the run, the note at its end, and the
// files kept in the folder. Each backend reads the pipe on a thread of its
// own per job and hands the bytes here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/jobs.h"
#include "platform/output.h"

// Shared by the reader and the job's record, whichever lets go last.
struct Capture {
    ~Capture();
    OutputCapture request;  // its path is the file's, once made
    intptr_t pipe = -1;     // the read end, the backend's, open until the last lets go
    FileHandle file = kNoFile;
    bool tried = false;                 // to make the file, at the first byte: the reader's
    std::atomic<uint32_t> error{0};     // why it could not be made
    std::atomic<bool> busy{false};      // reading, or bytes read and not yet kept
    std::atomic<bool> finished{false};  // the pipe's end was read, the file closed
    std::atomic<uint64_t> kept{0};
    std::atomic<uint64_t> dropped{0};
};

// The run's file name, chosen at its start: its own, or one with "-2" to
// "-9" when that is taken.
void NameCaptureFile(OutputCapture* request);
// Keeps what fits of `data` and counts the rest; the file is made at the
// first byte. The reader's alone.
void CaptureBytes(Capture* capture, const char* data, size_t length);
// At the pipe's end: the note when anything was dropped, and the file
// closed; removed when the job wrote nothing. With `released`, the pipe was let go before its end, and the file
// says so.
void FinishCapture(Capture* capture, bool released = false);
// What became of the job's output, once what it wrote before its end has
// been read: the outcome's output, outputError and outputFile.
void TellOutput(Capture* capture, JobOutcome* outcome);

// What is known of the folder's files read again at the next file.
void ForgetOutputFolders();
// The oldest files past the number kept are removed by the reader when it is
// idle, not as each new one comes: a burst of starts never waits for the
// folder's removals.
void DeferRemovals();
bool RemovalsPending();
void RemoveOldOutputFiles();

// Of the backend:
// Makes `path` anew, for the scheduler's files alone; kNoFile when it exists
// or cannot be made.
FileHandle CreateOutputFile(const char* path);
bool RemoveOutputFile(const char* path);
// Calls `found` with each file name in `folder`.
void ListOutputFolder(const char* folder, void (*found)(const char* name));
// Whether bytes are in the pipe or in the reader's hands, not yet kept.
bool OutputPending(Capture* capture);
void ClosePipe(intptr_t pipe);
