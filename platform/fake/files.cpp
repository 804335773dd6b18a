// Files in memory, by their full paths, opened by name in a folder held by
// handle; what a test puts in a file's place, and who it says may change a
// file, give the verdict of its open.
#include <cstdio>
#include <cstring>

#include "platform/fake/internal.h"

namespace fake {

// Keeps each file as a record in one map of the shared state; a handle is a number that openFiles
// ties to a path. Reads, writes and size calls go through Opened, which looks the record up by
// that path anew, so they meet whatever a test has set since the open. A record may come before
// its file: DenyOpen and its like make one with exists false, so being in the map does not prove
// that a file is there. Refused opens, renames and removes leave their code in lastError.
FileHandle Open(const char* path)
{
    State& state = FakeState();
    auto file = state.files.find(path);
    if (file == state.files.end() || file->second.denied) {
        state.lastError = file == state.files.end() ? kFakeErrorMissing : kFakeErrorHeld;
        return kNoFile;
    }
    FileHandle handle = state.nextHandle++;
    state.openFiles[handle] = path;
    return handle;
}

// Gives null for a handle that was never given out or is closed, which callers must test. If the
// path was removed since the open, the indexing makes a blank record with exists false.
File* Opened(FileHandle handle)
{
    State& state = FakeState();
    auto open = state.openFiles.find(handle);
    return open == state.openFiles.end() ? nullptr : &state.files[open->second];
}

// Gives a new identity only when no file was there, so a file set again keeps its own. Flags put
// on the path beforehand, such as denied or growth, survive, as only exists and identity change
// here.
File& Make(const std::string& path)
{
    State& state = FakeState();
    File& file = state.files[path];
    if (!file.exists || file.identity == 0) {
        file.identity = state.nextIdentity++;
    }
    file.exists = true;
    return file;
}

void SetFile(const std::string& path, const std::string& content)
{
    File& file = Make(path);
    file.content = content;
    file.written = WallClock();
    file.notAFile = NotAFile::None;
}

void SetNotAFile(const std::string& path, NotAFile found)
{
    File& file = Make(path);
    file.content.clear();
    file.notAFile = found;
    file.identity = FakeState().nextIdentity++;  // another thing than the file there before
}

void RemoveFile(const std::string& path)
{
    FakeState().files.erase(path);
}

bool FileExists(const std::string& path)
{
    auto file = FakeState().files.find(path);
    return file != FakeState().files.end() && file->second.exists;
}

std::string FileContent(const std::string& path)
{
    auto file = FakeState().files.find(path);
    return file == FakeState().files.end() ? std::string() : file->second.content;
}

void DenyOpen(const std::string& path, bool denied)
{
    FakeState().files[path].denied = denied;
}

void SetApparentSize(const std::string& path, uint64_t size)
{
    FakeState().files[path].apparentSize = static_cast<int64_t>(size);
}

void GrowAfterSize(const std::string& path, const std::string& text)
{
    FakeState().files[path].growth = text;
}

void RefuseRename(const std::string& path, bool refused)
{
    FakeState().files[path].renameRefused = refused;
}

}  // namespace fake

using namespace fake;

namespace {

// The file of `path` that a rename or a remove may take: none, with the
// call's error, when it is not there or is held.
File* Movable(const char* path)
{
    State& state = FakeState();
    auto file = state.files.find(path);
    if (file == state.files.end() || !file->second.exists) {
        state.lastError = kFakeErrorMissing;
        return nullptr;
    }
    if (file->second.renameRefused) {
        state.lastError = kFakeErrorHeld;
        return nullptr;
    }
    return &file->second;
}

}  // namespace

namespace {

// The verdict of the access rule on the table or the settings at `path` in
// `folder`, as the test set it.
void JudgeAsSet(const FakeFolder& folder, const std::string& path, TrustVerdict* verdict)
{
    State& state = FakeState();
    auto writer = state.untrustedWriters.find(path);
    auto holder = state.untrustedFolders.find(folder.path);
    std::string account;
    // An entry for the file itself wins over one for its folder, and with neither the verdict
    // stays as the caller cleared it.
    if (writer != state.untrustedWriters.end()) {
        account = writer->second.account;
        verdict->place = writer->second.byFolder ? TrustPlace::ItsFolder : TrustPlace::Itself;
        // The account is the service's own only once a service's account is counted.
        verdict->ownAccount = writer->second.ownAccount && !state.serviceAccount.empty();
    } else if (holder != state.untrustedFolders.end()) {
        account = holder->second.account;
        verdict->place = holder->second.above.empty() ? TrustPlace::ItsFolder : TrustPlace::OtherFolder;
        std::snprintf(verdict->where, sizeof verdict->where, "%s", holder->second.above.c_str());
    } else {
        return;
    }
    verdict->trust = Trust::Untrusted;
    std::snprintf(verdict->account, sizeof verdict->account, "%s", account.c_str());
    std::snprintf(verdict->identity, sizeof verdict->identity, "%s", account.c_str());
}

FileHandle Refuse(TrustVerdict* verdict, Trust trust, uint32_t error, NotAFile found = NotAFile::None)
{
    verdict->trust = trust;
    verdict->error = error;
    verdict->found = found;
    FakeState().lastError = error;
    return kNoFile;
}

}  // namespace

FileHandle PlatformOpenInFolder(FolderHandle handle, const char* name, FileUse use, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    State& state = FakeState();
    const FakeFolder& folder = FolderOf(handle);
    const std::string path = PathIn(folder, name);
    auto file = state.files.find(path);
    bool there = file != state.files.end() && file->second.exists;
    if (name[0] == '\0') {
        return Refuse(verdict, Trust::Unopened, kFakeErrorMissing);
    }
    // Asked before whether the file is there: a denied path without a file fails as held (32), not
    // as missing (2).
    if (file != state.files.end() && file->second.denied) {
        return Refuse(verdict, Trust::Unopened, kFakeErrorHeld);
    }
    bool made =
        use == FileUse::Log || use == FileUse::Lock || use == FileUse::NewFile || use == FileUse::NewFileForGroup;
    if (!there && !made) {
        return Refuse(verdict, Trust::Unopened, kFakeErrorMissing);
    }
    // Comes before the test for something other than a file, so a folder in the way of a new file
    // is reported as existing (80), not as denied (5).
    if (there && (use == FileUse::NewFile || use == FileUse::NewFileForGroup)) {
        return Refuse(verdict, Trust::Unopened, kFakeErrorExists);
    }
    if (there && file->second.notAFile != NotAFile::None) {
        return Refuse(verdict, Trust::NotAFile, kFakeErrorDenied, file->second.notAFile);
    }
    Make(path);
    // An untrusted verdict does not stop the open: the handle is still returned, and the caller
    // has to read the verdict. The lookup takes the folder's path as opened, which differs from
    // `path` once the folder has been replaced.
    if (use == FileUse::Table || use == FileUse::Settings) {
        JudgeAsSet(folder, folder.path + name, verdict);
    }
    return Open(path.c_str());
}

void PlatformWriteFile(FileHandle handle, const char* data, size_t length)
{
    if (File* file = Opened(handle)) {
        file->content.append(data, length);
    }
}

FileHandle PlatformOpenTable(const char* path)
{
    // Open tests only for a record and its denied flag, so a record without a file has to be
    // turned away first.
    if (!fake::FileExists(path)) {
        FakeState().lastError = kFakeErrorMissing;
        return kNoFile;
    }
    return Open(path);
}

bool PlatformGetFileSize(FileHandle handle, uint64_t* size)
{
    File* file = Opened(handle);
    if (file == nullptr) {
        return false;
    }
    *size = file->apparentSize >= 0 ? static_cast<uint64_t>(file->apparentSize) : file->content.size();
    // Grows only after the size was taken: with 10 bytes, no apparent size and a growth of 5, this
    // call reports 10 and a read then finds 15. Clearing the growth makes it happen once.
    file->content += file->growth;
    file->growth.clear();
    return true;
}

// No position is kept: each call reads from the start, and a length equal to the capacity can mean
// that more is there.
bool PlatformReadFile(FileHandle handle, char* buffer, size_t capacity, size_t* length)
{
    File* file = Opened(handle);
    if (file == nullptr) {
        return false;
    }
    *length = file->content.size() < capacity ? file->content.size() : capacity;
    std::memcpy(buffer, file->content.data(), *length);
    return true;
}

bool PlatformReadFileAt(FileHandle handle, uint64_t offset, char* buffer, size_t capacity, size_t* length)
{
    File* file = Opened(handle);
    if (file == nullptr) {
        return false;
    }
    size_t size = file->content.size();
    // The offset is held to the size before the subtraction below, which is unsigned and would
    // wrap. Of 10 bytes with a capacity of 4, offset 8 gives 2 bytes, and offset 12 gives none and
    // still succeeds.
    size_t from = offset < size ? static_cast<size_t>(offset) : size;
    *length = size - from < capacity ? size - from : capacity;
    std::memcpy(buffer, file->content.data() + from, *length);
    return true;
}

void PlatformCloseFile(FileHandle handle)
{
    FakeState().openFiles.erase(handle);
}

bool PlatformRenameInFolder(FolderHandle folder, const char* name, const char* newName)
{
    State& state = FakeState();
    const std::string from = PathIn(FolderOf(folder), name);
    const std::string to = PathIn(FolderOf(folder), newName);
    File* source = Movable(from.c_str());
    if (source == nullptr) {
        return false;
    }
    auto target = state.files.find(to);
    if (target != state.files.end() && target->second.renameRefused) {
        state.lastError = kFakeErrorHeld;
        return false;
    }
    // Copied before the erase, which frees the record that source points to. The copy takes the
    // source's identity and flags along and replaces a target altogether.
    File moved = *source;
    state.files.erase(from);
    state.files[to] = moved;
    return true;
}

bool PlatformRemoveInFolder(FolderHandle folder, const char* name)
{
    const std::string path = PathIn(FolderOf(folder), name);
    if (Movable(path.c_str()) == nullptr) {
        return false;
    }
    FakeState().files.erase(path);
    return true;
}

size_t PlatformLongestPath()
{
    return FakeState().longestPath;
}
