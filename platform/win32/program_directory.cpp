// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/internal.h"

using namespace win32;

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    char path[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, path, kPathSize);
    if (length == 0 || length >= kPathSize) {
        return false;  // failed, or cut short
    }
    // Each part as large as the whole path: the split can cut nothing.
    char drive[kPathSize];
    char directory[kPathSize];
    char name[kPathSize];
    char extension[kPathSize];
    if (_splitpath_s(path, drive, sizeof drive, directory, sizeof directory, name, sizeof name, extension,
                     sizeof extension) != 0) {
        return false;
    }
    int joined = std::snprintf(buffer, size, "%s%s", drive, directory);
    return joined > 0 && static_cast<size_t>(joined) < size;
}

namespace {
HANDLE gDirectoryLock = INVALID_HANDLE_VALUE;
}  // namespace

DirectoryLock PlatformLockProgramDirectory()
{
    char directory[kPathSize];
    char path[kPathSize];
    if (!PlatformProgramDirectory(directory, sizeof directory) ||
        std::snprintf(path, sizeof path, "%s%s", directory, kLockFileName) >= static_cast<int>(sizeof path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return DirectoryLock::Unavailable;
    }
    // Made for the system, the administrators and this account alone: an
    // account that cannot open the file cannot lock it first. A file there
    // already keeps its own rights.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = OwnFileDescriptor();
    attributes.lpSecurityDescriptor = descriptor;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        SetLastError(error);
        return DirectoryLock::Unavailable;
    }
    // The lock is the file's, however the path to it is spelled.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? DirectoryLock::HeldByAnother
                                                                          : DirectoryLock::Unavailable;
    }
    gDirectoryLock = file;
    return DirectoryLock::Taken;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock != INVALID_HANDLE_VALUE) {
        CloseHandle(gDirectoryLock);  // the lock goes with the handle
        gDirectoryLock = INVALID_HANDLE_VALUE;
    }
}
