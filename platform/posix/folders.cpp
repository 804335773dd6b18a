// Folders held by descriptor: opened without following a link in their
// place, named as the system names what was opened, and judged with every
// folder above them. Runs on the scheduler's thread and in the table check.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/internal.h"

namespace posix {

const Folder* FolderOf(FolderHandle folder)
{
    return reinterpret_cast<const Folder*>(folder);
}

NotAFile KindOf(mode_t mode)
{
    return S_ISREG(mode)                    ? NotAFile::None
           : S_ISLNK(mode)                  ? NotAFile::Link
           : S_ISDIR(mode)                  ? NotAFile::Folder
           : S_ISCHR(mode) || S_ISBLK(mode) ? NotAFile::Device
           : S_ISFIFO(mode)                 ? NotAFile::Pipe
                                            : NotAFile::Other;
}

int ErrorOf(NotAFile found)
{
    switch (found) {
    case NotAFile::Link:
    case NotAFile::ReparsePoint:
        return ELOOP;
    case NotAFile::Folder:
        return EISDIR;
    case NotAFile::File:
        return ENOTDIR;
    case NotAFile::None:
    case NotAFile::Device:
    case NotAFile::Pipe:
    case NotAFile::Other:
        break;
    }
    return EINVAL;
}

}  // namespace posix

using namespace posix;

FolderHandle PlatformOpenFolder(const char* path, NotAFile* found)
{
    *found = NotAFile::None;
    // Without its trailing '/', which would follow a link at its end.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    if (name.empty()) {
        name.assign(1, '.');
    }
    int descriptor = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        int error = errno;
        // What is there instead, from what the name holds itself.
        int itself = open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (itself >= 0 && fstat(itself, &status) == 0 && !S_ISDIR(status.st_mode)) {
            *found = S_ISREG(status.st_mode) ? NotAFile::File : KindOf(status.st_mode);
        }
        if (itself >= 0) {
            close(itself);
        }
        errno = error;
        return kNoFolder;
    }
    Folder* folder = new (std::nothrow) Folder;
    if (folder == nullptr || fstat(descriptor, &folder->status) != 0) {
        int error = folder == nullptr ? ENOMEM : errno;
        delete folder;
        close(descriptor);
        errno = error;
        return kNoFolder;
    }
    folder->descriptor = descriptor;
    // Named as the system names what was opened, so that the folders above
    // are named by its leading parts.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char named[kPathSize];
    ssize_t length = readlink(link, named, sizeof named - 1);
    std::string canonical = length > 0 && named[0] == '/' ? std::string(named, static_cast<size_t>(length)) : name;
    if (canonical.back() != '/') {
        canonical += '/';
    }
    if (canonical.size() >= sizeof folder->path) {
        delete folder;
        close(descriptor);
        errno = ENAMETOOLONG;
        return kNoFolder;
    }
    std::memcpy(folder->path, canonical.c_str(), canonical.size() + 1);
    return reinterpret_cast<FolderHandle>(folder);
}

void PlatformCloseFolder(FolderHandle handle)
{
    Folder* folder = reinterpret_cast<Folder*>(handle);
    if (folder != nullptr) {
        close(folder->descriptor);
        delete folder;
    }
}

const char* PlatformFolderPath(FolderHandle folder)
{
    return FolderOf(folder)->path;
}

bool PlatformSameFolder(FolderHandle one, FolderHandle other)
{
    // A descriptor's device and inode are those it was opened on for as
    // long as it is held: the status taken at the opening says them.
    const struct stat& first = FolderOf(one)->status;
    const struct stat& second = FolderOf(other)->status;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool PlatformFolderStillAt(const char* path, FolderHandle held)
{
    // The name as PlatformOpenFolder opens it, and what it holds itself.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    if (name.empty()) {
        name.assign(1, '.');
    }
    struct stat status;
    const struct stat& kept = FolderOf(held)->status;
    return fstatat(AT_FDCWD, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
           status.st_dev == kept.st_dev && status.st_ino == kept.st_ino;
}

void PlatformJudgeFolder(FolderHandle handle, TrustVerdict* verdict)
{
    Folder* folder = reinterpret_cast<Folder*>(handle);
    std::vector<Seen> seen;
    if (!SeeFolderAndAbove(folder->descriptor, folder->path, TrustPlace::Itself, &seen)) {
        *verdict = TrustVerdict{};
        verdict->trust = Trust::Unreadable;
        verdict->error = static_cast<uint32_t>(errno);
        return;
    }
    JudgeSeen(std::move(seen), &folder->judged, verdict);
}

size_t PlatformFolderPartLength(const char* path)
{
    const char* separator = std::strrchr(path, '/');
    return separator == nullptr ? 0 : static_cast<size_t>(separator - path) + 1;
}
