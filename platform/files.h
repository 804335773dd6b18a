// The activity log and the schedule table: opening, reading and appending;
// and the renames that keep the log within a size.
#pragma once

#include <cstddef>
#include <cstdint>

// Files. A handle is valid between a successful open and its close.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The activity log: created when missing, never truncated, positioned at its
// end; other writers are kept out while it is open.
FileHandle PlatformOpenLog(const char* path);
void PlatformWriteFile(FileHandle file, const char* data, size_t length);

// The schedule table: opened for reading while others may read and write it.
FileHandle PlatformOpenTable(const char* path);
// The size as the system tells it, however large: the caller decides what it reads.
bool PlatformGetFileSize(FileHandle file, uint64_t* size);
// Reads up to `capacity` bytes from the start, all that the file holds up to
// that (as many reads as that takes); `*length` gets the bytes read.
bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length);

void PlatformCloseFile(FileHandle file);

// The rotation of the activity log. Whether a file of that name is there.
bool PlatformFileExists(const char* path);
// Renames `from` to `to`, replacing a file there; the file keeps its rights.
// Fails, changing nothing, while another program holds either file without
// sharing its deletion (on Windows; natively a rename is never refused so).
bool PlatformRenameFile(const char* from, const char* to);
bool PlatformRemoveFile(const char* path);
