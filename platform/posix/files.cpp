// The files of a folder held by descriptor, each opened relative to it
// (openat) without following a link, without blocking and without ever
// becoming the controlling terminal, and judged by fstat of the descriptor
// then used. Runs on the scheduler's thread and in the table check.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <string>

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

}  // namespace posix

namespace {

// Every open of a name: no link followed at its end, no blocking on a pipe
// or a device, never the controlling terminal, and not left to a started
// process.
constexpr int kSafeOpen = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The verdicts of the table and the settings, each kept from one judgement
// to the next.
Judgement gKept[2];

FileHandle Refuse(TrustVerdict* verdict, Trust trust, int error, NotAFile found = NotAFile::None)
{
    verdict->trust = trust;
    verdict->found = found;
    verdict->error = static_cast<uint32_t>(error);
    errno = error;
    return kNoFile;
}

FileHandle RefuseNotAFile(TrustVerdict* verdict, NotAFile found)
{
    return Refuse(verdict, Trust::NotAFile, ErrorOf(found), found);
}

// The folder part of a link's text, as parts to walk.
void PrependParts(const std::string& text, std::deque<std::string>* parts)
{
    std::deque<std::string> added;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        added.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts->insert(parts->begin(), added.begin(), added.end());
}

// The folder part of "/a/b/" once ".." is walked: "/a/".
std::string ParentPath(const std::string& path)
{
    if (path == "/") {
        return path;
    }
    size_t separator = path.find_last_of('/', path.size() - 2);
    return separator == std::string::npos ? "/" : path.substr(0, separator + 1);
}

// A walk from the held folder to the file a name leads to, through every
// link on the way, each folder opened from the one before it (never a path
// walked by the system at once), so that every link and every folder met is
// the one seen.
class LinkWalk {
public:
    LinkWalk(const Folder& folder, bool linksAllowed) : held_(folder), linksAllowed_(linksAllowed) {}
    ~LinkWalk()
    {
        if (current_ >= 0) {
            close(current_);
        }
    }

    FileHandle Open(const char* name, TrustVerdict* verdict)
    {
        current_ = openat(held_.descriptor, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (current_ < 0) {
            return Refuse(verdict, Trust::Unopened, errno);
        }
        at_ = held_.path;
        std::deque<std::string> parts;
        PrependParts(name, &parts);
        int hops = 0;
        while (!parts.empty()) {
            std::string part = parts.front();
            parts.pop_front();
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                if (!Enter("..")) {
                    return Refuse(verdict, Trust::Unopened, errno);
                }
                at_ = ParentPath(at_);
                continue;
            }
            struct stat status;
            if (fstatat(current_, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                return Refuse(verdict, Trust::Unopened, errno);
            }
            if (S_ISLNK(status.st_mode)) {
                if (!linksAllowed_) {
                    return RefuseNotAFile(verdict, NotAFile::Link);
                }
                if (++hops > 40 || !SeeLink(part, status, &parts)) {
                    return Refuse(verdict, Trust::Unopened, hops > 40 ? ELOOP : errno);
                }
                continue;
            }
            if (parts.empty()) {
                return OpenFile(part, status, verdict);
            }
            if (!S_ISDIR(status.st_mode)) {
                return Refuse(verdict, Trust::Unopened, ENOTDIR);
            }
            if (!Enter(part.c_str())) {
                return Refuse(verdict, Trust::Unopened, errno);
            }
            at_ += part + "/";
        }
        return Refuse(verdict, Trust::Unopened, ENOENT);
    }

    // What the walk saw: the file, then every link in the order met, then
    // the folders that hold them and every folder above those.
    std::vector<Seen> TakeSeen()
    {
        std::vector<Seen> seen = std::move(file_);
        seen.insert(seen.end(), links_.begin(), links_.end());
        seen.insert(seen.end(), folders_.begin(), folders_.end());
        return seen;
    }

private:
    bool Enter(const char* part)
    {
        int next = openat(current_, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return false;
        }
        close(current_);
        current_ = next;
        return true;
    }

    // The folder the walk is in, with the folders above it, once.
    bool SeeCurrentFolder()
    {
        struct stat status;
        if (fstat(current_, &status) != 0) {
            return false;
        }
        for (const Seen& folder : folders_) {
            if (!folder.aboveOnly && folder.status.st_dev == status.st_dev && folder.status.st_ino == status.st_ino) {
                return true;
            }
        }
        bool held = status.st_dev == held_.status.st_dev && status.st_ino == held_.status.st_ino;
        return SeeFolderAndAbove(current_, status, at_, held ? TrustPlace::ItsFolder : TrustPlace::OtherFolder,
                                 &folders_);
    }

    bool SeeLink(const std::string& part, const struct stat& status, std::deque<std::string>* parts)
    {
        links_.push_back({TrustPlace::Link, false, true, status, at_ + part});
        if (!SeeCurrentFolder()) {
            return false;
        }
        char text[PATH_MAX];
        ssize_t length = readlinkat(current_, part.c_str(), text, sizeof text - 1);
        if (length <= 0) {
            errno = length == 0 ? ENOENT : errno;
            return false;
        }
        std::string target(text, static_cast<size_t>(length));
        if (target[0] == '/') {
            int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) {
                return false;
            }
            close(current_);
            current_ = root;
            at_.assign(1, '/');
        }
        PrependParts(target, parts);
        return true;
    }

    // The last part: a plain file, opened and then judged by its own
    // descriptor. A device or a pipe is never opened; one put in the
    // file's place meanwhile is found by its descriptor.
    FileHandle OpenFile(const std::string& part, const struct stat& named, TrustVerdict* verdict)
    {
        if (!S_ISREG(named.st_mode)) {
            return RefuseNotAFile(verdict, KindOf(named.st_mode));
        }
        int descriptor = openat(current_, part.c_str(), O_RDONLY | kSafeOpen);
        if (descriptor < 0) {
            return errno == ELOOP ? RefuseNotAFile(verdict, NotAFile::Link) : Refuse(verdict, Trust::Unopened, errno);
        }
        struct stat status;
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            int error = errno;
            close(descriptor);
            return S_ISREG(status.st_mode) ? Refuse(verdict, Trust::Unopened, error)
                                           : RefuseNotAFile(verdict, KindOf(status.st_mode));
        }
        file_.push_back({TrustPlace::Itself, false, false, status, at_ + part});
        if (!SeeCurrentFolder()) {
            verdict->trust = Trust::Unreadable;
            verdict->error = static_cast<uint32_t>(errno);
        }
        return descriptor;
    }

    const Folder& held_;
    bool linksAllowed_;
    int current_ = -1;
    std::string at_;
    std::vector<Seen> file_;
    std::vector<Seen> links_;
    std::vector<Seen> folders_;
};

// The table and the settings: opened through the walk, then judged with
// everything it saw, before a byte is read.
FileHandle OpenJudged(const Folder& folder, const char* name, Judgement* kept, TrustVerdict* verdict)
{
    LinkWalk walk(folder, true);
    FileHandle file = walk.Open(name, verdict);
    if (file != kNoFile && verdict->trust == Trust::Trusted) {
        JudgeSeen(walk.TakeSeen(), kept, verdict);
    }
    return file;
}

// The log and its renamed copies: a plain file of root or this account with
// no other name, never readable by every account. A log that is made gets
// the folder's group when root or this account owns the folder, so that a
// reader the administrator trusts (a log shipper) may read it.
FileHandle OpenLog(const Folder& folder, const char* name, bool rotated, TrustVerdict* verdict)
{
    int access = rotated ? O_RDONLY : O_WRONLY | O_APPEND;
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat status;
        bool made = false;
        int descriptor = -1;
        if (fstatat(folder.descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || rotated) {
                return Refuse(verdict, Trust::Unopened, errno);
            }
            descriptor = openat(folder.descriptor, name, access | O_CREAT | O_EXCL | kSafeOpen, 0640);
            if (descriptor < 0 && errno == EEXIST) {
                continue;  // made by another meanwhile: judged as any that is there
            }
            made = true;
        } else if (!S_ISREG(status.st_mode)) {
            return RefuseNotAFile(verdict, KindOf(status.st_mode));
        } else {
            descriptor = openat(folder.descriptor, name, access | kSafeOpen);
        }
        if (descriptor < 0) {
            return errno == ELOOP ? RefuseNotAFile(verdict, NotAFile::Link) : Refuse(verdict, Trust::Unopened, errno);
        }
        NotAFile found = fstat(descriptor, &status) != 0 ? NotAFile::Other
                         : status.st_nlink > 1           ? NotAFile::Link  // a hard link to a file elsewhere
                                                         : KindOf(status.st_mode);
        if (found != NotAFile::None) {
            close(descriptor);
            return RefuseNotAFile(verdict, found);
        }
        if (status.st_uid != 0 && status.st_uid != geteuid()) {
            close(descriptor);
            std::vector<Seen> seen = {{TrustPlace::Itself, false, false, status, ""}};
            Judgement once;
            JudgeSeen(std::move(seen), &once, verdict);
            return kNoFile;
        }
        struct stat holder;
        if (made && fstat(folder.descriptor, &holder) == 0 && (holder.st_uid == 0 || holder.st_uid == geteuid()) &&
            holder.st_gid != status.st_gid) {
            // An account that is no member of that group keeps its own.
            int kept = fchown(descriptor, static_cast<uid_t>(-1), holder.st_gid);
            static_cast<void>(kept);
        }
        if ((status.st_mode & 07777 & ~0640) != 0) {
            fchmod(descriptor, status.st_mode & 0640);
        }
        return descriptor;
    }
    return Refuse(verdict, Trust::Unopened, EEXIST);
}

// The lock: a plain file, made 0600 when missing, so that no other account
// can open it to lock it first.
FileHandle OpenLock(const Folder& folder, const char* name, TrustVerdict* verdict)
{
    struct stat status;
    if (fstatat(folder.descriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
        return RefuseNotAFile(verdict, KindOf(status.st_mode));
    }
    int descriptor = openat(folder.descriptor, name, O_RDWR | O_CREAT | kSafeOpen, 0600);
    if (descriptor < 0) {
        return errno == ELOOP ? RefuseNotAFile(verdict, NotAFile::Link) : Refuse(verdict, Trust::Unopened, errno);
    }
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return RefuseNotAFile(verdict, KindOf(status.st_mode));
    }
    return descriptor;
}

}  // namespace

FileHandle PlatformOpenInFolder(FolderHandle handle, const char* name, FileUse use, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    const Folder& folder = *FolderOf(handle);
    switch (use) {
    case FileUse::Table:
        return OpenJudged(folder, name, &gKept[0], verdict);
    case FileUse::Settings:
        return OpenJudged(folder, name, &gKept[1], verdict);
    case FileUse::Log:
        return OpenLog(folder, name, false, verdict);
    case FileUse::RotatedLog:
        return OpenLog(folder, name, true, verdict);
    case FileUse::Lock:
        return OpenLock(folder, name, verdict);
    case FileUse::NewFile: {
        int descriptor = openat(folder.descriptor, name, O_WRONLY | O_CREAT | O_EXCL | kSafeOpen, 0600);
        return descriptor >= 0 ? descriptor : Refuse(verdict, Trust::Unopened, errno);
    }
    case FileUse::NewFileForGroup: {
        int descriptor = openat(folder.descriptor, name, O_WRONLY | O_CREAT | O_EXCL | kSafeOpen, 0640);
        if (descriptor < 0) {
            return Refuse(verdict, Trust::Unopened, errno);
        }
        struct stat holder;
        struct stat status;
        if (fstat(folder.descriptor, &holder) == 0 && (holder.st_uid == 0 || holder.st_uid == geteuid()) &&
            fstat(descriptor, &status) == 0 && holder.st_gid != status.st_gid) {
            int kept = fchown(descriptor, static_cast<uid_t>(-1), holder.st_gid);
            static_cast<void>(kept);  // an account that is no member of that group keeps its own
        }
        return descriptor;
    }
    case FileUse::Snapshot: {
        int descriptor = openat(folder.descriptor, name, O_RDONLY | kSafeOpen);
        if (descriptor < 0) {
            return errno == ELOOP ? RefuseNotAFile(verdict, NotAFile::Link) : Refuse(verdict, Trust::Unopened, errno);
        }
        struct stat status;
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(descriptor);
            return RefuseNotAFile(verdict, KindOf(status.st_mode));
        }
        return descriptor;
    }
    }
    return Refuse(verdict, Trust::Unopened, EINVAL);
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

bool PlatformReadFileAt(FileHandle file, uint64_t offset, char* buffer, size_t capacity, size_t* length)
{
    size_t total = 0;
    while (total < capacity) {
        ssize_t got =
            pread(static_cast<int>(file), buffer + total, capacity - total, static_cast<off_t>(offset + total));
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

void PlatformCloseFile(FileHandle file)
{
    close(static_cast<int>(file));
}

bool PlatformRenameInFolder(FolderHandle handle, const char* from, const char* to)
{
    int folder = FolderOf(handle)->descriptor;
    return renameat(folder, from, folder, to) == 0;
}

bool PlatformRemoveInFolder(FolderHandle handle, const char* name)
{
    return unlinkat(FolderOf(handle)->descriptor, name, 0) == 0;
}

size_t PlatformLongestPath()
{
    return kPathSize - 1;
}
