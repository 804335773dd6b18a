// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
// The descriptor whose lock is held.
int gDirectoryLock = -1;
}  // namespace

DirectoryLock PlatformLockProgramDirectory(FolderHandle folder)
{
    // Readable and writable by this account alone (and root): no other can
    // open it, so none can lock it first. Never through a link, and closed
    // on exec, so that no started process keeps the lock.
    TrustVerdict verdict;
    FileHandle file = PlatformOpenInFolder(folder, kLockFileName, FileUse::Lock, &verdict);
    if (file == kNoFile) {
        errno = static_cast<int>(verdict.error);
        return DirectoryLock::Unavailable;
    }
    int descriptor = static_cast<int>(file);
    // The lock is the file's, whatever path leads to it.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return error == EWOULDBLOCK ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
    }
    PlatformUnlockProgramDirectory();
    gDirectoryLock = descriptor;
    return DirectoryLock::Taken;
}

bool PlatformLockStillHeld(FolderHandle folder)
{
    struct stat held;
    struct stat named;
    return gDirectoryLock >= 0 && fstat(gDirectoryLock, &held) == 0 &&
           fstatat(posix::FolderOf(folder)->descriptor, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock >= 0) {
        close(gDirectoryLock);
        gDirectoryLock = -1;
    }
}
