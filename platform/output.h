// What a job writes to its output and error streams, kept in a file of its
// own: both streams go to one pipe, which a thread of the scheduler's reads
// into the file, up to a limit. The file is made at the first byte, so a job
// that writes nothing leaves none.
#pragma once

#include <cstdint>

#include "platform/programs.h"

struct OutputCapture {
    char path[kPathSize];  // the file to make; its folder exists
    uint64_t maxBytes;     // kept of the run; what follows is dropped, and the file says how much
    uint32_t keep;         // files kept in the folder, the oldest by name removed first
};

// Whether `path` names a file without a directory to start from.
bool PlatformIsFullPath(const char* path);
// Makes `folder` when it is missing, for the scheduler's files alone, and
// tells whether a file can be made in it; the system's code when not.
bool PlatformPrepareOutputFolder(const char* folder);

// The note at the end of a file whose run wrote more than its limit.
inline constexpr char kOutputCutNote[] = "\r\n[VeskNT: output cut at %llu bytes; %llu more bytes were dropped]\r\n";
// The note at the end of a file whose pipe was let go (see ReleasedOutput in
// jobs.h) while what the job left running still held it.
inline constexpr char kOutputReleasedNote[] =
    "\r\n[VeskNT: output no longer kept: the job had ended, and what it left running still held its output open "
    "while the scheduler ran short of descriptors]\r\n";
// Natively, the descriptors that the pipes of job output always leave free
// below the limit, for the scheduler's own files (the log, the table, the
// settings); half the limit where it is below twice this.
inline constexpr uint64_t kDescriptorsKeptFree = 100;
