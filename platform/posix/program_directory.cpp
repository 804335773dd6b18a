// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

DirectoryLock PlatformLockProgramDirectory()
{
    char directory[4096];
    char path[4096 + sizeof kLockFileName];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        errno = ENAMETOOLONG;
        return DirectoryLock::Unavailable;
    }
    std::snprintf(path, sizeof path, "%s%s", directory, kLockFileName);
    // Readable and writable by this account alone (and root): no other can
    // open it, so none can lock it first. Never through a link, and closed
    // on exec, so that no started process keeps the lock.
    int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        return DirectoryLock::Unavailable;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        errno = EINVAL;
        return DirectoryLock::Unavailable;
    }
    // The lock is the file's, whatever path leads to it.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return error == EWOULDBLOCK ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
    }
    gDirectoryLock = descriptor;
    return DirectoryLock::Taken;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock >= 0) {
        close(gDirectoryLock);
        gDirectoryLock = -1;
    }
}
