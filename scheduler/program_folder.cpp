/*
 * Keeps one folder handle with the path it was opened by, and reaches files through a folder
 * handle and a bare name. Opening, renaming and removing go the same way: FindFolderOf splits the
 * path and picks the held folder or opens another, the platform call acts on the name in it, and
 * Release closes only a folder opened for the call. With no folder held these calls still work,
 * opening the file's folder each time.
 */
#include "scheduler/program_folder.h"

#include <cstdio>
#include <cstring>

#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {

FolderHandle gProgramFolder = kNoFolder;
// The text the handle was opened by, empty while none is held; it is set only after the open
// succeeds.
char gProgramFolderPath[kPathSize] = "";

// The folder of a path and the file's name in it.
struct FolderOfPath {
    FolderHandle folder = kNoFolder;
    const char* name = "";
    bool opened = false;  // for this call alone, and closed after it
};

// The held folder when `path` lies in it, else its own; false, with the
// system's code, when that cannot be opened.
bool FindFolderOf(const char* path, FolderOfPath* found)
{
    size_t length = PlatformFolderPartLength(path);
    found->name = path + length;
    // The folder parts are compared as text: "/a/b/x.tab" matches a held "/a/b/" (5 characters,
    // leaving "x.tab"), while another spelling of the same folder gets a handle of its own.
    if (gProgramFolder != kNoFolder && length == std::strlen(gProgramFolderPath) &&
        std::strncmp(path, gProgramFolderPath, length) == 0) {
        found->folder = gProgramFolder;
        return true;
    }
    char folder[kPathSize];
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), path);
    NotAFile inPlace;
    found->folder = PlatformOpenFolder(folder, &inPlace);
    found->opened = found->folder != kNoFolder;
    return found->opened;
}

void Release(FolderOfPath* found)
{
    if (found->opened) {
        PlatformCloseFolder(found->folder);
    }
}

}  // namespace

bool HoldProgramFolder(const char* path)
{
    ReleaseProgramFolder();
    NotAFile inPlace;
    gProgramFolder = PlatformOpenFolder(path, &inPlace);
    if (gProgramFolder == kNoFolder) {
        return false;
    }
    std::snprintf(gProgramFolderPath, sizeof gProgramFolderPath, "%s", path);
    return true;
}

void ReleaseProgramFolder()
{
    if (gProgramFolder != kNoFolder) {
        PlatformCloseFolder(gProgramFolder);
        gProgramFolder = kNoFolder;
    }
    gProgramFolderPath[0] = '\0';
}

void FollowProgramFolder()
{
    if (gProgramFolder == kNoFolder) {
        return;
    }
    // Where the system tells it without an opening, the folder still there
    // costs a tick no more than a look at its name.
    if (PlatformFolderStillAt(gProgramFolderPath, gProgramFolder)) {
        return;
    }
    NotAFile inPlace;
    FolderHandle named = PlatformOpenFolder(gProgramFolderPath, &inPlace);
    if (named == kNoFolder) {
        return;
    }
    if (PlatformSameFolder(named, gProgramFolder)) {
        PlatformCloseFolder(named);
        return;
    }
    // The old handle is closed only once the new one is open, so a failed open leaves the held
    // folder usable. The path stays, since both were opened by it.
    PlatformCloseFolder(gProgramFolder);
    gProgramFolder = named;
    char message[kLogMessageSize];
    std::snprintf(message, sizeof message, kLogProgramFolderReplaced, gProgramFolderPath);
    WriteLog(message);
}

FolderHandle ProgramFolder()
{
    return gProgramFolder;
}

FileHandle OpenFileOfPath(const char* path, FileUse use, TrustVerdict* verdict)
{
    FolderOfPath found;
    if (!FindFolderOf(path, &found)) {
        *verdict = TrustVerdict{};
        verdict->trust = Trust::Unopened;
        verdict->error = PlatformLastError();
        return kNoFile;
    }
    FileHandle file = PlatformOpenInFolder(found.folder, found.name, use, verdict);
    // Read before Release, since closing a folder may change the system's last error.
    uint32_t error = PlatformLastError();
    Release(&found);
    if (file == kNoFile && verdict->error == 0) {
        verdict->error = error;
    }
    return file;
}

bool RenameFileOfPath(const char* from, const char* to)
{
    FolderOfPath found;
    if (!FindFolderOf(from, &found)) {
        return false;
    }
    // Only the name in `to` is used: its folder part is dropped, so the file stays in the folder
    // of `from`.
    bool renamed = PlatformRenameInFolder(found.folder, found.name, to + PlatformFolderPartLength(to));
    Release(&found);
    return renamed;
}

bool RemoveFileOfPath(const char* path)
{
    FolderOfPath found;
    if (!FindFolderOf(path, &found)) {
        return false;
    }
    bool removed = PlatformRemoveInFolder(found.folder, found.name);
    Release(&found);
    return removed;
}
