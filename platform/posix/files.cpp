// The activity log and the schedule table, by plain descriptors. Runs on the
// scheduler's thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

bool ReadWhole(int descriptor, char* buffer, size_t capacity, size_t* length)
{
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(descriptor, buffer + total, capacity - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    *length = total;
    return true;
}

// Opened without blocking, and kept only when it is a regular file.
int OpenRegularFile(const char* path)
{
    int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status;
    int error = fstat(descriptor, &status) != 0 ? errno
                : S_ISREG(status.st_mode)       ? 0
                : S_ISDIR(status.st_mode)       ? EISDIR
                                                : EINVAL;  // a pipe or a device
    if (error != 0) {
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

}  // namespace posix

FileHandle PlatformOpenLog(const char* path)
{
    int descriptor = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    return descriptor < 0 ? kNoFile : descriptor;
}

void PlatformWriteFile(FileHandle file, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(static_cast<int>(file), data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

FileHandle PlatformOpenTable(const char* path)
{
    // Only a regular file: opening or reading a pipe or a device put in the
    // table's place could block the scheduler for good.
    int descriptor = OpenRegularFile(path);
    return descriptor < 0 ? kNoFile : descriptor;
}

bool PlatformGetFileSize(FileHandle file, uint64_t* size)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0) {
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length)
{
    return ReadWhole(static_cast<int>(file), buffer, capacity, length);
}

void PlatformCloseFile(FileHandle file)
{
    close(static_cast<int>(file));
}

bool PlatformFileExists(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0;
}

bool PlatformRenameFile(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

bool PlatformRemoveFile(const char* path)
{
    return unlink(path) == 0;
}
