// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/internal.h"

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
HANDLE gDirectoryLock = nullptr;
}  // namespace

bool PlatformLockProgramDirectory()
{
    // The same directory by any spelling of its path: the long form in
    // capitals, hashed into a name that fits, in the namespace that the
    // service and the console sessions share.
    char directory[kPathSize];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return false;
    }
    char longForm[kPathSize];
    DWORD length = GetLongPathNameA(directory, longForm, sizeof longForm);
    if (length == 0 || length >= sizeof longForm) {
        std::memcpy(longForm, directory, sizeof longForm);
    }
    CharUpperBuffA(longForm, static_cast<DWORD>(std::strlen(longForm)));
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char* c = longForm; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Global\\VeskNT-scheduler-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
        return false;  // there, and ours to open it is not: another account's scheduler
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    gDirectoryLock = mutex;
    return true;
}

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock != nullptr) {
        CloseHandle(gDirectoryLock);
        gDirectoryLock = nullptr;
    }
}
