// Who may change a file and its folder: their owners and modes, as the
// established daemons judge their own files. Runs on the scheduler's thread
// and in the table check.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/internal.h"

namespace {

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

// Owned by root or this account, and writable by neither its group nor others.
bool FindUntrusted(const struct stat& status, TrustVerdict* verdict)
{
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        NameUser(status.st_uid, verdict);
        return true;
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        std::snprintf(verdict->account, sizeof verdict->account, "every account");
        std::snprintf(verdict->identity, sizeof verdict->identity, "others");
        return true;
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        std::snprintf(verdict->account, sizeof verdict->account, "the group %u", static_cast<unsigned>(status.st_gid));
        std::snprintf(verdict->identity, sizeof verdict->identity, "gid %u", static_cast<unsigned>(status.st_gid));
        return true;
    }
    return false;
}

}  // namespace

void PlatformJudgeFile(const char* path, TrustVerdict* verdict)
{
    *verdict = {Trust::Trusted, false, "", "", 0};
    std::string folder = path;
    size_t separator = folder.find_last_of('/');
    folder = separator == std::string::npos ? "." : folder.substr(0, separator + 1);
    struct stat file;
    struct stat directory;
    if (lstat(path, &file) != 0 || stat(folder.c_str(), &directory) != 0) {
        *verdict = {Trust::Unreadable, false, "", "", static_cast<uint32_t>(errno)};
        return;
    }
    if (S_ISLNK(file.st_mode)) {
        // It may lead anywhere, and its target may change under it.
        std::snprintf(verdict->account, sizeof verdict->account, "whoever may change what it links to");
        std::snprintf(verdict->identity, sizeof verdict->identity, "link");
        verdict->trust = Trust::Untrusted;
    } else if (FindUntrusted(file, verdict)) {
        verdict->trust = Trust::Untrusted;
    } else if (FindUntrusted(directory, verdict)) {
        verdict->trust = Trust::Untrusted;
        verdict->byFolder = true;
    }
}
