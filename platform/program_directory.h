// The program's own directory, and the lock that keeps a second scheduler out of it.
#pragma once

#include <cstddef>

// The directory of the program's own executable file, with its trailing
// separator. False when it cannot be had whole within `size` characters.
bool PlatformProgramDirectory(char* buffer, size_t size);

// One scheduler per program directory: a lock that belongs to the directory
// (named from it without regard to letter case on Windows, a lock on the
// directory itself elsewhere). False when another process holds it, or it
// cannot be had. The system releases it when the process ends; started
// processes never inherit it.
bool PlatformLockProgramDirectory();
void PlatformUnlockProgramDirectory();
