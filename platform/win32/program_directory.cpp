// The program's own directory, and its lock. Runs on the scheduler's thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
// The handle whose lock is held, and the identity of its file, read once
// when the lock is taken: an open handle keeps its file, and the read asks
// for the volume's serial number, which costs Wine a millisecond a minute.
HANDLE gDirectoryLock = INVALID_HANDLE_VALUE;
std::string gLockIdentity;
bool gLockIdentified = false;
DWORD gLockVolume = 0;
uint64_t gLockIndex = 0;
}  // namespace

DirectoryLock PlatformLockProgramDirectory(FolderHandle folder)
{
    TrustVerdict verdict;
    FileHandle file = PlatformOpenInFolder(folder, kLockFileName, FileUse::Lock, &verdict);
    if (file == kNoFile) {
        SetLastError(verdict.error);
        return DirectoryLock::Unavailable;
    }
    // The lock is the file's, however the path to it is spelled.
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? DirectoryLock::HeldByAnother
                                                                          : DirectoryLock::Unavailable;
    }
    PlatformUnlockProgramDirectory();
    gDirectoryLock = handle;
    BY_HANDLE_FILE_INFORMATION information;
    gLockIdentified = GetFileInformationByHandle(handle, &information) != FALSE;
    if (gLockIdentified) {
        gLockVolume = information.dwVolumeSerialNumber;
        gLockIndex = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
        gLockIdentity = IdentityOf(information);
    }
    return DirectoryLock::Taken;
}

bool PlatformLockStillHeld(FolderHandle folder)
{
    if (gDirectoryLock == INVALID_HANDLE_VALUE) {
        return false;
    }
    char path[kPathSize];
    if (std::snprintf(path, sizeof path, "%s%s", FolderOf(folder)->path, kLockFileName) >=
        static_cast<int>(sizeof path)) {
        return false;
    }
    HANDLE named =
        CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool same = !gLockIdentity.empty() && IdentityOf(named) == gLockIdentity;
    CloseHandle(named);
    return same;
}

namespace win32 {

bool LockFileIdentity(DWORD* volume, uint64_t* index)
{
    if (gDirectoryLock == INVALID_HANDLE_VALUE || !gLockIdentified) {
        return false;
    }
    *volume = gLockVolume;
    *index = gLockIndex;
    return true;
}

}  // namespace win32

void PlatformUnlockProgramDirectory()
{
    if (gDirectoryLock != INVALID_HANDLE_VALUE) {
        CloseHandle(gDirectoryLock);  // the lock goes with the handle
        gDirectoryLock = INVALID_HANDLE_VALUE;
        gLockIdentity.clear();
        gLockIdentified = false;
    }
}
