// The lock of the program folder, which keeps a second scheduler out of it,
// kept true for the whole run: taken at the start, and at each tick checked
// against its name, which a clean-up of stale locks or a deploy that
// replaces files by rename may have removed or given to another file.
#pragma once

#include "platform/platform.h"

// Takes the lock of the held program folder, at the start of a run.
DirectoryLock TakeDirectoryLock();

// At each tick, before the scan: true while the run may go on. That is
// while the name still leads to the file whose lock is held, or once the
// lock of the file now there (made anew when it is missing) is taken, which
// the log says; and, saying so once, while that file cannot be had at all,
// so that no one can hold it. False when another scheduler holds it: the
// log says so, and the run stops. `lockPath` names the lock in the log.
bool KeepDirectoryLock(const char* lockPath);
