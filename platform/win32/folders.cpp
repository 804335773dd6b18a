// Folders held by handle: opened as themselves, never a reparse point in
// their place (FILE_FLAG_OPEN_REPARSE_POINT), with their parent, and judged
// by the security descriptors read from those handles. Runs on the
// scheduler's thread and in the table check.
#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/win32/internal.h"  // the Windows header first

namespace {

// A folder's handle, shared with everyone (a deploy may rename it): only its
// attributes and its rights are read.
HANDLE OpenFolderHandle(const std::string& path)
{
    return CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The length of the root a path starts with, which has no parent: "C:\" or
// "\\server\share\"; 0 for none.
size_t RootLength(const std::string& path)
{
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) {
        return 3;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t separators = 0;
        for (size_t i = 2; i < path.size(); ++i) {
            if (IsSeparator(path[i]) && ++separators == 2) {
                return i + 1;
            }
        }
        return path.size();
    }
    return 0;
}

}  // namespace

namespace win32 {

Folder* FolderOf(FolderHandle folder)
{
    return reinterpret_cast<Folder*>(folder);
}

NotAFile KindOfHandle(HANDLE handle)
{
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        return NotAFile::Device;
    case FILE_TYPE_PIPE:
        return NotAFile::Pipe;
    default:
        return NotAFile::Other;
    }
    // The attributes alone: the full information asks for the volume's
    // serial number too, which costs Wine a millisecond at every open.
    FILE_ATTRIBUTE_TAG_INFO information;
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information, sizeof information)) {
        return NotAFile::Other;
    }
    return (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? NotAFile::ReparsePoint
           : (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? NotAFile::Folder
                                                                            : NotAFile::None;
}

PSECURITY_DESCRIPTOR ReadDescriptor(HANDLE handle, DWORD* error)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    *error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                             nullptr, nullptr, nullptr, &descriptor);
    return *error == ERROR_SUCCESS ? descriptor : nullptr;
}

std::string IdentityOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        return "";
    }
    return IdentityOf(information);
}

std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    char identity[64];
    std::snprintf(
        identity, sizeof identity, "%lx:%lx:%lx", static_cast<unsigned long>(information.dwVolumeSerialNumber),
        static_cast<unsigned long>(information.nFileIndexHigh), static_cast<unsigned long>(information.nFileIndexLow));
    return identity;
}

}  // namespace win32

using namespace win32;

FolderHandle PlatformOpenFolder(const char* path, NotAFile* found)
{
    *found = NotAFile::None;
    std::string name = path;
    if (name.empty()) {
        name = ".\\";
    }
    if (!IsSeparator(name.back())) {
        name += '\\';
    }
    if (name.size() >= kPathSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return kNoFolder;
    }
    // A drive's root is opened with its separator; any other folder without.
    size_t root = RootLength(name);
    std::string opened = name.size() > root ? name.substr(0, name.size() - 1) : name;
    HANDLE handle = OpenFolderHandle(opened);
    if (handle == INVALID_HANDLE_VALUE) {
        return kNoFolder;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY) {
        DWORD error = GetLastError();
        *found = KindOfHandle(handle);
        if (*found == NotAFile::None) {
            *found = NotAFile::File;
        }
        CloseHandle(handle);
        SetLastError(*found == NotAFile::Other ? error : ERROR_DIRECTORY);
        return kNoFolder;
    }
    Folder* folder = new (std::nothrow) Folder;
    if (folder == nullptr) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return kNoFolder;
    }
    folder->handle = handle;
    folder->volume = information.dwVolumeSerialNumber;
    folder->index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    std::memcpy(folder->path, name.c_str(), name.size() + 1);
    // Its parent, whose rights may let others delete or rename it.
    if (name.size() > root) {
        size_t separator = opened.find_last_of("\\/");
        if (separator != std::string::npos && separator + 1 >= root) {
            std::string parent = opened.substr(0, separator + 1);
            if (parent.size() > root) {
                parent.pop_back();
            }
            std::snprintf(folder->parentPath, sizeof folder->parentPath, "%s", parent.c_str());
            folder->parent = OpenFolderHandle(parent);
        }
    }
    return reinterpret_cast<FolderHandle>(folder);
}

void PlatformCloseFolder(FolderHandle handle)
{
    Folder* folder = FolderOf(handle);
    if (folder == nullptr) {
        return;
    }
    CloseHandle(folder->handle);
    if (folder->parent != INVALID_HANDLE_VALUE) {
        CloseHandle(folder->parent);
    }
    delete folder;
}

const char* PlatformFolderPath(FolderHandle folder)
{
    return FolderOf(folder)->path;
}

bool PlatformSameFolder(FolderHandle one, FolderHandle other)
{
    return FolderOf(one)->volume == FolderOf(other)->volume && FolderOf(one)->index == FolderOf(other)->index;
}

bool PlatformFolderStillAt(const char*, FolderHandle)
{
    // A folder's file index is read from an open handle alone.
    return false;
}

void PlatformJudgeFolder(FolderHandle handle, TrustVerdict* verdict)
{
    Folder* folder = FolderOf(handle);
    DWORD error = ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR own = ReadDescriptor(folder->handle, &error);
    PSECURITY_DESCRIPTOR parent = nullptr;
    if (own != nullptr && folder->parentPath[0] != '\0') {
        parent = folder->parent != INVALID_HANDLE_VALUE ? ReadDescriptor(folder->parent, &error) : nullptr;
        if (folder->parent == INVALID_HANDLE_VALUE) {
            error = ERROR_ACCESS_DENIED;  // its parent could not be opened to be read
        }
    }
    if (own == nullptr || (folder->parentPath[0] != '\0' && parent == nullptr)) {
        *verdict = TrustVerdict{};
        verdict->trust = Trust::Unreadable;
        verdict->error = error;
    } else {
        char identity[48];
        std::snprintf(identity, sizeof identity, "%lx:%llx", static_cast<unsigned long>(folder->volume),
                      static_cast<unsigned long long>(folder->index));
        JudgeDescriptorsKept(nullptr, own, parent, folder->parentPath, identity, &folder->judged, verdict);
    }
    LocalFree(own);
    LocalFree(parent);
}

size_t PlatformFolderPartLength(const char* path)
{
    const char* separator = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && (separator == nullptr || slash > separator)) {
        separator = slash;
    }
    return separator == nullptr ? 0 : static_cast<size_t>(separator - path) + 1;
}
