// The part of capturing a job's output that is the same on every system:
// the folder held, the run's file made in it by handle, what is kept of the
// run, the note at its end, and the files kept in the folder, the oldest by
// start removed. Each backend reads the pipe on a thread of its own and
// hands the bytes here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "platform/files.h"
#include "platform/jobs.h"
#include "platform/output.h"

// One of the scheduler's own files in the folder, in the order they go:
// by the minute its name gives, then those the folder held when it was
// read (by the time each was last written, then by name) before those of
// this run (by the order of their starts).
struct KeptFile {
    uint64_t minute;
    bool ofThisRun;
    int64_t stamp;  // found: last written, in the backend's unit; of this run: the start's number
    std::string name;
    bool operator<(const KeptFile& other) const;
};

// The folder of job output as PlatformPrepareOutputFolder holds it, shared
// by the captures started while it was held; its handle is closed with the
// last of them.
struct OutputFolder {
    ~OutputFolder();
    intptr_t handle = 0;  // the backend's
    std::string path;     // as the scheduler names it, without a separator at its end
    char separator = '/';
    std::mutex lock;  // over what follows, and each capture's path
    std::set<KeptFile> kept;
    std::unordered_set<std::string> keptNames;
    uint32_t keep = UINT32_MAX;
    // The names handed out in the minute of the last start: two runs of one
    // entry in one minute get names of their own before either has made its
    // file. The minute is kept as one number, 0 for none.
    std::unordered_set<std::string> named;
    uint64_t namedMinute = 0;
};

// Shared by the reader and the job's record, whichever lets go last.
struct Capture {
    ~Capture();
    OutputCapture request;  // its path is the file's, once made (changed under the folder's lock)
    std::shared_ptr<OutputFolder> folder;
    uint64_t start = 0;  // the start's number in this run
    intptr_t pipe = -1;  // the read end, the backend's, open until the last lets go
    FileHandle file = kNoFile;
    bool tried = false;                 // to make the file, at the first byte: the reader's
    std::atomic<bool> made{false};      // ... and done so, its path and error final
    bool writeFailed = false;           // a write failed: the rest is dropped. The reader's
    std::atomic<uint32_t> error{0};     // why it could not be made
    std::atomic<bool> busy{false};      // reading, or bytes read and not yet kept
    std::atomic<bool> finished{false};  // the pipe's end was read, the file closed
    std::atomic<uint64_t> kept{0};
    std::atomic<uint64_t> dropped{0};
    // The job's outcome waits for the file to be made or the pipe finished:
    // the reader then wakes the scheduler's thread.
    std::atomic<bool> outcomeWaits{false};
};

// The folder that `handle` holds, opened by the backend for `path`, is the
// one the captures started from now on use. Its files are read now, before
// any of this run is made there.
void HoldOutputFolder(intptr_t handle, const char* path);
// The handle of the folder held now, for the backend to compare with one
// opened anew; 0 when none is held.
intptr_t HeldOutputFolder();

// The run's file name, chosen at its start in the folder held: its own, or
// the next copy when that is taken. False, for no file, when its path is no
// file of the folder held (none is held).
bool NameCaptureFile(Capture* capture);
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
// Whether TellOutput can tell at once, without waiting for the reader: the
// job wrote nothing, or its file has been made, or its pipe is finished.
bool OutputKnown(Capture* capture);

// Nothing held or known of any folder any more.
void ForgetOutputFolders();
// The oldest files past the number kept, removed by the readers: at most
// `most` of them now, the rest at the next call.
bool RemovalsPending();
void RemoveOldOutputFiles(size_t most = SIZE_MAX);

// Of the backend, each on the folder's handle:
// Makes `name` anew in the folder, for the scheduler's files alone, never
// through a link or reparse point; kNoFile with the system's `*error` when
// it cannot be made, `*taken` when something is there by that name.
FileHandle CreateOutputFile(intptr_t folder, const char* name, uint32_t* error, bool* taken);
// Writes what it can of `data`; the system's code when a write failed (0
// when none did), `*written` the bytes written before.
uint32_t WriteOutputFile(FileHandle file, const char* data, size_t length, size_t* written);
// Removes `name` from the folder when it is the scheduler's own: a plain
// file (no link, no reparse point) owned by root or the scheduler's account
// natively, by the system, the administrators or the scheduler's account on
// Windows.
bool RemoveOutputFile(intptr_t folder, const char* name);
// Calls `found` with the name and the time last written of each file of the
// folder that is the scheduler's own, as RemoveOutputFile judges it; the
// capture keeps those whose names it makes.
void ListOutputFolder(intptr_t folder, void (*found)(const char* name, int64_t written, void* context), void* context);
void CloseOutputFolder(intptr_t folder);
// Whether bytes are in the pipe or in the reader's hands, not yet kept.
bool OutputPending(Capture* capture);
void ClosePipe(intptr_t pipe);
