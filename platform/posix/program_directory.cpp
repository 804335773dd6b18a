// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/posix/internal.h"

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", buffer, size);
    if (length <= 0 || static_cast<size_t>(length) >= size) {
        return false;
    }
    while (length > 0 && buffer[length - 1] != '/') {
        --length;
    }
    buffer[length] = '\0';
    return length > 0;
}

namespace {
int gDirectoryLock = -1;
}  // namespace

bool PlatformLockProgramDirectory()
{
    // A lock on the directory itself, whatever path leads to it. The
    // descriptor is closed on exec, so no started process keeps the lock.
    char directory[4096];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return false;
    }
    int descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    gDirectoryLock = descriptor;
    return true;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock >= 0) {
        close(gDirectoryLock);
        gDirectoryLock = -1;
    }
}
