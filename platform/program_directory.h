// The program's own directory, and the lock that keeps a second scheduler out of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/folders.h"

// The directory of the program's own executable file, with its trailing
// separator. False when it cannot be had whole within `size` characters.
bool PlatformProgramDirectory(char* buffer, size_t size);

// One scheduler per program directory: an exclusive lock on the file
// kLockFileName in it, which the scheduler makes readable and writable by
// the system, the administrators and its own account alone, so that no
// other account can hold it first. The lock is the file's, whatever path
// leads to it (another drive letter, a link). The system releases it when
// the process ends; started processes never inherit it. The file stays.
inline constexpr char kLockFileName[] = "VeskNT.lock";
enum class DirectoryLock {
    Taken,
    HeldByAnother,  // another scheduler runs from the directory
    Unavailable,    // the file cannot be made or opened: PlatformLastError says why
};
// Takes the lock of the file of that name in `folder`, opened relative to
// it, never through a link and never anything but a plain file. Once taken,
// it replaces a lock held before, which is let go.
DirectoryLock PlatformLockProgramDirectory(FolderHandle folder);
// Whether the name in `folder` still leads to the file whose lock is held:
// false when the name was removed, or another file was put in its place
// (natively the held descriptor's fstat against fstatat of the name; on
// Windows their volume serial numbers and file indexes), or no lock is held.
bool PlatformLockStillHeld(FolderHandle folder);
void PlatformUnlockProgramDirectory();
