// The activity log and the schedule table, with the flags and sharing modes
// the scheduler was made for. Runs on the scheduler's thread.
#include "platform/win32/internal.h"

namespace {

HANDLE AsHandle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle FromHandle(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

}  // namespace

FileHandle PlatformOpenLog(const char* path)
{
    HANDLE log =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        SetFilePointer(log, 0, nullptr, FILE_END);
    }
    return FromHandle(log);
}

void PlatformWriteFile(FileHandle file, const char* data, size_t length)
{
    DWORD written = 0;
    WriteFile(AsHandle(file), data, static_cast<DWORD>(length), &written, nullptr);
}

FileHandle PlatformOpenTable(const char* path)
{
    return FromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PlatformGetFileSize(FileHandle file, uint64_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length)
{
    DWORD read = 0;
    if (!ReadFile(AsHandle(file), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
        return false;
    }
    *length = read;
    return true;
}

void PlatformCloseFile(FileHandle file)
{
    CloseHandle(AsHandle(file));
}

bool PlatformFileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool PlatformRenameFile(const char* from, const char* to)
{
    // Within one folder a move is a rename: the file keeps its access list.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool PlatformRemoveFile(const char* path)
{
    return DeleteFileA(path) != 0;
}
