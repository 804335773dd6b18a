// Starting a process natively as fast as a direct vfork and exec, with the
// child's state clean: an empty signal mask, the default handling of every
// signal the scheduler handles or ignores, nothing of the scheduler's
// descriptors (they are all close-on-exec), the program found on PATH as
// posix_spawnp finds it, and no shell.
#pragma once

#include <sys/types.h>

// The directories of PATH, or the search's default when it is not set: the
// same for the start and for the check's resolution.
const char* ProgramSearchPath();

// Starts `words[0]` with the arguments `words` (ended by a null) and the
// process's environment, in a process group of its own with `ownGroup`.
// False when no program could be executed; the child that tried has then
// ended with 127 and is reaped as any other.
bool StartProcessDirectly(char* const* words, bool ownGroup, pid_t* child);
