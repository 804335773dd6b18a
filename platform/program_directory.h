// The program's own directory, and the lock that keeps a second scheduler out of it.
#pragma once

#include <cstddef>
#include <cstdint>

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
DirectoryLock PlatformLockProgramDirectory();
void PlatformUnlockProgramDirectory();
