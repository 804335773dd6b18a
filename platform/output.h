// What a job writes to its output and error streams, kept in a file of its
// own: both streams go to one pipe, which a thread of the scheduler's reads
// into the file, up to a limit. The file is made at the first byte, so a job
// that writes nothing leaves none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/access.h"
#include "platform/folders.h"
#include "platform/programs.h"

struct OutputCapture {
    // The file to make, in the folder that PlatformPrepareOutputFolder holds:
    // named by MakeOutputFileName for the run's first copy; the capture takes
    // the next copy when that name is taken.
    char path[kPathSize];
    uint64_t maxBytes;  // kept of the run; what follows is dropped, and the file says how much
    uint32_t keep;      // files kept in the folder, the oldest by start removed first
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
// "20261223-1805-line12.txt", "20261223-1805-Run3.txt", "20261223-1805-fleet4.txt",
// and for the same entry started again in the same minute (a restart within
// the minute, a file left there) "20261223-1805-line12-2.txt" up to
// "-9999". The scheduler makes the first copy's name; the capture takes the
// next one while a name is taken, and removes no file of the folder that
// does not parse as one of these names. Both go through this pair alone.
inline constexpr uint32_t kOutputFirstCopy = 1;
inline constexpr uint32_t kOutputLastCopy = 9999;
struct OutputFileName {
    uint32_t year;  // 0 to 9999
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    EntryRef entry;  // a table or fleet line's number is 1 or more
    uint32_t copy;   // kOutputFirstCopy to kOutputLastCopy
};
// The longest name MakeOutputFileName makes: the longest entry (a fleet
// line's number of 32 bits, "fleet" the longest prefix) and the last copy.
inline constexpr OutputFileName kLongestOutputFileName{
    9999, 12, 31, 23, 59, {EntryKind::FleetLine, UINT32_MAX}, kOutputLastCopy};
// Writes the name with its end; false, writing nothing, when a part is out
// of its range or the name does not fit in `size`.
bool MakeOutputFileName(const OutputFileName& name, char* text, size_t size);
// True, with its parts, when `text` is a name that MakeOutputFileName makes
// (with its letter case and nothing more); false, writing nothing, for any
// other text.
bool ParseOutputFileName(const char* text, OutputFileName* name);

// Whether `path` names a file without a directory to start from.
bool PlatformIsFullPath(const char* path);
// The folder of job output, the scheduler's own: made when it is missing,
// for the system, the administrators and the scheduler's account alone
// (natively mode 0700), and opened by handle as itself, never through a
// link or a reparse point in its place. An existing folder is used only
// when it passes the access rule, as the program folder does
// (PlatformJudgeFolder: owned and changeable by those accounts alone, the
// folders above counted). The folder opened is held for the captures that
// follow, which make their files in it by handle and remove only their own;
// the one held before is kept while it is the same folder. False, with
// what `verdict` found: another account that may change it, something else
// in its place, or why it could not be made or opened.
bool PlatformPrepareOutputFolder(const char* folder, TrustVerdict* verdict);
// A folder of the scheduler's own made and judged as the output folder is,
// and opened by handle for the caller alone (the metrics' folder): the
// handle, or kNoFolder with what `verdict` found.
FolderHandle PlatformOpenOwnFolder(const char* folder, TrustVerdict* verdict);

// A write to a run's file that failed (a full disk): the rest of that run's
// output is dropped and counted, and its file ends with
// kOutputWriteFailedNote where that can still be written. Told once, until
// a write of any run succeeds again.
struct OutputWriteFailure {
    char file[kPathSize];
    uint32_t error;  // the system's code
};
// True with the failure to tell; false when there is none.
bool PlatformTakeOutputWriteFailure(OutputWriteFailure* failure);

// The note at the end of a file whose run wrote more than its limit.
inline constexpr char kOutputCutNote[] = "\r\n[VeskNT: output cut at %llu bytes; %llu more bytes were dropped]\r\n";
// The note at the end of a file that a write failed to (a full disk).
inline constexpr char kOutputWriteFailedNote[] =
    "\r\n[VeskNT: output cut at %llu bytes, as no more could be written to this file; %llu more bytes were "
    "dropped]\r\n";
// The note at the end of a file whose pipe was let go (see ReleasedOutput in
// jobs.h) while what the job left running still held it.
inline constexpr char kOutputReleasedNote[] =
    "\r\n[VeskNT: output no longer kept: the job had ended, and what it left running still held its output open "
    "while the scheduler ran short of descriptors]\r\n";
// Natively, the descriptors that the pipes of job output always leave free
// below the limit, for the scheduler's own files (the log, the table, the
// settings); half the limit where it is below twice this.
inline constexpr uint64_t kDescriptorsKeptFree = 100;
