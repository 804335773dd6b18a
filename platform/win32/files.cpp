// The files of a folder held by handle, each opened by its path in the
// folder with FILE_FLAG_OPEN_REPARSE_POINT and the sharing the scheduler was
// made for, then judged by the handle's own type, attributes and security.
// Runs on the scheduler's thread and in the table check.
#include <cstdio>
#include <string>

#include "platform/win32/internal.h"

using namespace win32;

namespace {

HANDLE AsHandle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

// The verdicts of the table and the settings, each kept from one judgement
// to the next.
KeptVerdict gKept[2];

FileHandle Refuse(TrustVerdict* verdict, Trust trust, DWORD error, NotAFile found = NotAFile::None)
{
    verdict->trust = trust;
    verdict->found = found;
    verdict->error = error;
    SetLastError(error);
    return kNoFile;
}

FileHandle RefuseNotAFile(TrustVerdict* verdict, NotAFile found)
{
    // A folder is refused as the system refuses opening one as a file.
    return Refuse(verdict, Trust::NotAFile, found == NotAFile::Folder ? ERROR_ACCESS_DENIED : ERROR_CANT_ACCESS_FILE,
                  found);
}

// What is there when an open is refused: a folder or a reparse point, which
// the open of a file cannot take; None when the refusal is the file's own.
NotAFile FoundInPlace(const std::string& path)
{
    HANDLE handle =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return NotAFile::None;
    }
    NotAFile found = KindOfHandle(handle);
    CloseHandle(handle);
    return found;
}

// Opens with the system's `CreateFileA` arguments, never through a reparse
// point, and keeps the handle only for a plain file on a disk.
FileHandle OpenPlain(const std::string& path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                     DWORD disposition, DWORD flags, TrustVerdict* verdict)
{
    HANDLE handle = CreateFileA(path.c_str(), access, sharing, security, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        NotAFile found = error == ERROR_ACCESS_DENIED ? FoundInPlace(path) : NotAFile::None;
        return found != NotAFile::None ? RefuseNotAFile(verdict, found) : Refuse(verdict, Trust::Unopened, error);
    }
    NotAFile found = KindOfHandle(handle);
    if (found != NotAFile::None) {
        CloseHandle(handle);
        return RefuseNotAFile(verdict, found);
    }
    return reinterpret_cast<FileHandle>(handle);
}

// The table and the settings: others may read and write them while they are
// open, not delete or rename them. Judged by the descriptors of the file,
// its folder and the folder's parent, read from their handles.
FileHandle OpenJudged(const Folder& folder, const std::string& path, KeptVerdict* kept, DWORD flags,
                      TrustVerdict* verdict)
{
    FileHandle file =
        OpenPlain(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, verdict);
    if (file == kNoFile) {
        return file;
    }
    DWORD error = ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR own = ReadDescriptor(AsHandle(file), &error);
    PSECURITY_DESCRIPTOR holder = own != nullptr ? ReadDescriptor(folder.handle, &error) : nullptr;
    PSECURITY_DESCRIPTOR parent = nullptr;
    if (holder != nullptr && folder.parentPath[0] != '\0') {
        parent = folder.parent != INVALID_HANDLE_VALUE ? ReadDescriptor(folder.parent, &error) : nullptr;
        if (folder.parent == INVALID_HANDLE_VALUE) {
            error = ERROR_ACCESS_DENIED;
        }
    }
    if (own == nullptr || holder == nullptr || (folder.parentPath[0] != '\0' && parent == nullptr)) {
        verdict->trust = Trust::Unreadable;
        verdict->error = error;
    } else {
        char folderIdentity[48];
        std::snprintf(folderIdentity, sizeof folderIdentity, "|%lx:%llx", static_cast<unsigned long>(folder.volume),
                      static_cast<unsigned long long>(folder.index));
        JudgeDescriptorsKept(own, holder, parent, folder.parentPath, IdentityOf(AsHandle(file)) + folderIdentity, kept,
                             verdict);
    }
    LocalFree(own);
    LocalFree(holder);
    LocalFree(parent);
    return file;
}

}  // namespace

FileHandle PlatformOpenInFolder(FolderHandle handle, const char* name, FileUse use, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    const Folder& folder = *FolderOf(handle);
    char joined[kPathSize];
    if (std::snprintf(joined, sizeof joined, "%s%s", folder.path, name) >= static_cast<int>(sizeof joined)) {
        return Refuse(verdict, Trust::Unopened, ERROR_FILENAME_EXCED_RANGE);
    }
    const std::string path = joined;
    switch (use) {
    case FileUse::Table:
        return OpenJudged(folder, path, &gKept[0], FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, verdict);
    case FileUse::Settings:
        return OpenJudged(folder, path, &gKept[1], FILE_ATTRIBUTE_NORMAL, verdict);
    case FileUse::Log: {
        // Others may read it while it is open, not write it.
        FileHandle log =
            OpenPlain(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, verdict);
        if (log != kNoFile) {
            SetFilePointer(AsHandle(log), 0, nullptr, FILE_END);
        }
        return log;
    }
    case FileUse::RotatedLog:
        return OpenPlain(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, verdict);
    case FileUse::Lock:
    case FileUse::NewFile:
    case FileUse::NewFileForGroup: {
        // Made for the system, the administrators and this account alone: an
        // account that cannot open the file cannot lock it first. A file
        // there already keeps its own rights.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
        PSECURITY_DESCRIPTOR descriptor = OwnFileDescriptor();
        attributes.lpSecurityDescriptor = descriptor;
        FileHandle file = use == FileUse::Lock
                              ? OpenPlain(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, verdict)
                              : OpenPlain(path, GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, verdict);
        DWORD error = GetLastError();
        LocalFree(descriptor);
        SetLastError(error);
        return file;
    }
    case FileUse::Snapshot:
        // Sharing its deletion, so that the scheduler's rename over it
        // never fails for this reader.
        return OpenPlain(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, verdict);
    }
    return Refuse(verdict, Trust::Unopened, ERROR_INVALID_PARAMETER);
}

void PlatformWriteFile(FileHandle file, const char* data, size_t length)
{
    DWORD written = 0;
    WriteFile(AsHandle(file), data, static_cast<DWORD>(length), &written, nullptr);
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

bool PlatformReadFileAt(FileHandle file, uint64_t offset, char* buffer, size_t capacity, size_t* length)
{
    // The handle is not opened for overlapped use: a read with an OVERLAPPED
    // of its offset is synchronous and reads from there.
    size_t total = 0;
    while (total < capacity) {
        uint64_t at = offset + total;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read = 0;
        if (!ReadFile(AsHandle(file), buffer + total, static_cast<DWORD>(capacity - total), &read, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return false;
        }
        if (read == 0) {
            break;
        }
        total += read;
    }
    *length = total;
    return true;
}

void PlatformCloseFile(FileHandle file)
{
    CloseHandle(AsHandle(file));
}

bool PlatformRenameInFolder(FolderHandle folder, const char* from, const char* to)
{
    char source[kPathSize];
    char target[kPathSize];
    if (std::snprintf(source, sizeof source, "%s%s", FolderOf(folder)->path, from) >= static_cast<int>(sizeof source) ||
        std::snprintf(target, sizeof target, "%s%s", FolderOf(folder)->path, to) >= static_cast<int>(sizeof target)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Within one folder a move is a rename: the file keeps its access list.
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool PlatformRemoveInFolder(FolderHandle folder, const char* name)
{
    char path[kPathSize];
    if (std::snprintf(path, sizeof path, "%s%s", FolderOf(folder)->path, name) >= static_cast<int>(sizeof path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return DeleteFileA(path) != 0;
}

size_t PlatformLongestPath()
{
    return MAX_PATH - 1;
}
