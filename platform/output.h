// What a job writes to its output and error streams, kept in a file of its
// own: both streams go to one pipe, which a thread of the scheduler's reads
// into the file, up to a limit. The file is made at the first byte, so a job
// that writes nothing leaves none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/programs.h"

struct OutputCapture {
    // The file to make, in a folder that exists: named by MakeOutputFileName
    // for the run's first copy; the capture takes the next copy when that
    // name is taken.
    char path[kPathSize];
    uint64_t maxBytes;  // kept of the run; what follows is dropped, and the file says how much
    uint32_t keep;      // files kept in the folder, the oldest by name removed first
};

// The entry a run comes from: line `number` of the schedule table, key
// Run`number` of the startup list, or line `number` of the fleet table.
enum class EntryKind : uint8_t { TableLine, StartupList, FleetLine };
struct EntryRef {
    EntryKind kind;
    uint32_t number;
};

// A run's file is named after the local minute it started at, the entry it
// comes from and which copy it is, so that the names sort by minute:
// "20261223-1805-line12.txt", "20261223-1805-Run3.txt", "20261223-1805-fleet4.txt", and for the same
// entry started again in the same minute "20261223-1805-line12-2.txt" up to
// "-9". The scheduler makes the first copy's name; the capture takes the
// next one while a name is taken, and removes no file of the folder that
// does not parse as one of these names. Both go through this pair alone.
inline constexpr uint32_t kOutputFirstCopy = 1;
inline constexpr uint32_t kOutputLastCopy = 9;
struct OutputFileName {
    uint32_t year;  // 0 to 9999
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    EntryRef entry;  // a table or fleet line's number is 1 or more
    uint32_t copy;   // kOutputFirstCopy to kOutputLastCopy
};
// Writes the name with its end; false, writing nothing, when a part is out
// of its range or the name does not fit in `size`.
bool MakeOutputFileName(const OutputFileName& name, char* text, size_t size);
// True, with its parts, when `text` is a name that MakeOutputFileName makes
// (with its letter case and nothing more); false, writing nothing, for any
// other text.
bool ParseOutputFileName(const char* text, OutputFileName* name);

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
