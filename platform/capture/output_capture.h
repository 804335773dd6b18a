// The part of capturing a job's output that is the same on every system:
// the run's file, what is kept of the run, the note at its end, and the
// files kept in the folder. Each backend reads the pipe on a thread of its
// own per job and hands the bytes here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/output.h"

// Shared by the reader and the job's record, whichever lets go last.
struct Capture {
    ~Capture();
    OutputCapture request;  // its path is the file's, once made
    intptr_t pipe = -1;     // the read end, the backend's, open until the last lets go
    FileHandle file = kNoFile;
    std::atomic<bool> busy{false};      // bytes read and not yet written
    std::atomic<bool> finished{false};  // the pipe's end was read, the file closed
    std::atomic<uint64_t> kept{0};
    std::atomic<uint64_t> dropped{0};
};

// Makes the run's file, on the starting thread: false, with the system's
// code in `error`, when it cannot be made.
bool MakeCaptureFile(Capture* capture, uint32_t* error);
// Keeps what fits of `data` and counts the rest.
void CaptureBytes(Capture* capture, const char* data, size_t length);
// At the pipe's end: the note when anything was dropped, and the file
// closed; removed when the job wrote nothing.
void FinishCapture(Capture* capture);
// Whether the job has written anything, once what it wrote before its end
// has been read (waiting a little for the reader).
bool CaptureHasOutput(Capture* capture);

// What is known of the folder's files read again at the next file.
void ForgetOutputFolders();

// Of the backend:
// Makes `path` anew, for the scheduler's files alone; kNoFile when it exists
// or cannot be made.
FileHandle CreateOutputFile(const char* path);
bool RemoveOutputFile(const char* path);
// Calls `found` with each file name in `folder`.
void ListOutputFolder(const char* folder, void (*found)(const char* name));
// Bytes in the pipe not yet read.
uint32_t PipeBytesWaiting(intptr_t pipe);
void ClosePipe(intptr_t pipe);
void PauseMilliseconds(uint32_t milliseconds);
