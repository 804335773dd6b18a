// Who may change a file, the links on its way and the folders up to the
// root: their owners and modes, as the established daemons judge their own
// files and the folders that lead to them. Everything is judged from the
// status of what was opened (fstat), never from a name looked at again.
// Runs on the scheduler's thread and in the table check.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/internal.h"

namespace posix {

namespace {

bool TrustedOwner(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// Named by the user database, which may ask a directory service over the
// network: only a verdict that changed names anyone.
void NameUser(uid_t user, TrustVerdict* verdict)
{
    std::snprintf(verdict->identity, sizeof verdict->identity, "uid %u", static_cast<unsigned>(user));
    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        std::snprintf(verdict->account, sizeof verdict->account, "%s", found->pw_name);
    } else {
        std::snprintf(verdict->account, sizeof verdict->account, "%s", verdict->identity);
    }
}

void NameGroup(gid_t group, TrustVerdict* verdict)
{
    std::snprintf(verdict->identity, sizeof verdict->identity, "gid %u", static_cast<unsigned>(group));
    struct group entry;
    struct group* found = nullptr;
    char buffer[1024];
    if (getgrgid_r(group, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        std::snprintf(verdict->account, sizeof verdict->account, "the group %s", found->gr_name);
    } else {
        std::snprintf(verdict->account, sizeof verdict->account, "the group %u", static_cast<unsigned>(group));
    }
}

// Owned by root or this account, and writable by neither its group nor
// others: a link's mode means nothing, and a sticky folder above another
// lets others add their own files alone.
bool FindUntrusted(const Seen& object, TrustVerdict* verdict)
{
    const struct stat& status = object.status;
    if (!TrustedOwner(status.st_uid)) {
        NameUser(status.st_uid, verdict);
        return true;
    }
    if (object.link || (object.aboveOnly && (status.st_mode & S_ISVTX) != 0)) {
        return false;
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        std::snprintf(verdict->account, sizeof verdict->account, "every account");
        std::snprintf(verdict->identity, sizeof verdict->identity, "others");
        return true;
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        NameGroup(status.st_gid, verdict);
        return true;
    }
    return false;
}

bool SameStatus(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino && one.st_uid == other.st_uid &&
           one.st_gid == other.st_gid && one.st_mode == other.st_mode && one.st_ctim.tv_sec == other.st_ctim.tv_sec &&
           one.st_ctim.tv_nsec == other.st_ctim.tv_nsec;
}

bool SameSeen(const std::vector<Seen>& one, const std::vector<Seen>& other)
{
    if (one.size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < one.size(); ++i) {
        if (one[i].place != other[i].place || one[i].aboveOnly != other[i].aboveOnly || one[i].path != other[i].path ||
            !SameStatus(one[i].status, other[i].status)) {
            return false;
        }
    }
    return true;
}

// "/a/b/c/" less `levels` of its last parts: "/a/b", "/a", "/"; "" once
// the path has no more.
std::string LeadingPart(const std::string& path, size_t levels)
{
    std::string part = path;
    while (part.size() > 1 && part.back() == '/') {
        part.pop_back();
    }
    for (size_t level = 0; level < levels; ++level) {
        if (part == "/" || part.empty()) {
            return "";
        }
        size_t separator = part.find_last_of('/');
        part = separator == std::string::npos ? "" : separator == 0 ? "/" : part.substr(0, separator);
    }
    return part;
}

}  // namespace

bool SeeFolderAndAbove(int descriptor, const std::string& path, TrustPlace place, std::vector<Seen>* seen)
{
    struct stat status;
    return fstat(descriptor, &status) == 0 && SeeFolderAndAbove(descriptor, status, path, place, seen);
}

bool SeeFolderAndAbove(int descriptor, struct stat status, const std::string& path, TrustPlace place,
                       std::vector<Seen>* seen)
{
    // Each folder above is looked at through as many ".." from the one held,
    // in one call each: the walk is the same as from one opened folder to
    // the next, without the opening and closing of each.
    std::string up = "..";
    // Deeper than any real tree: a loop of mounts ends here.
    for (size_t level = 0; level < 256; ++level) {
        seen->push_back(
            {level == 0 ? place : TrustPlace::OtherFolder, level > 0, false, status, LeadingPart(path, level)});
        struct stat above;
        if (fstatat(descriptor, up.c_str(), &above, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        if (above.st_dev == status.st_dev && above.st_ino == status.st_ino) {
            return true;  // the root is its own parent
        }
        status = above;
        up += "/..";
    }
    errno = ELOOP;
    return false;
}

void JudgeSeen(std::vector<Seen>&& seen, Judgement* kept, TrustVerdict* verdict)
{
    if (kept->made && SameSeen(kept->seen, seen)) {
        *verdict = kept->verdict;
        return;
    }
    *verdict = TrustVerdict{};
    for (const Seen& object : seen) {
        if (FindUntrusted(object, verdict)) {
            verdict->trust = Trust::Untrusted;
            verdict->place = object.place;
            if (object.place == TrustPlace::OtherFolder || object.place == TrustPlace::Link) {
                std::snprintf(verdict->where, sizeof verdict->where, "%s", object.path.c_str());
            }
            break;
        }
    }
    kept->seen = std::move(seen);
    kept->verdict = *verdict;
    kept->made = true;
}

}  // namespace posix

// Natively the scheduler's account is the one it runs as, whoever starts it
// (a systemd unit's User= among them), and the rule trusts it with all it
// may: there is no service's account to count, and the check judges as the
// running account, whose right to run a program the program's resolution
// weighs (programs.h).
bool PlatformCountServiceAccount(const char*)
{
    return false;
}

AccountMay PlatformServiceMayRun(const char*)
{
    return AccountMay::Unknown;
}

AccountMay PlatformServiceMayWriteIn(const char*, bool* missing)
{
    *missing = false;
    return AccountMay::Unknown;
}
