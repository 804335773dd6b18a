// Folders held by handle, as paths and the folder that bore each path when
// it was opened; a folder replaced keeps its files where its handles find
// them.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fake/internal.h"

namespace fake {

// Tells the folders that bore one path apart by a count: folderGenerations holds how often a path
// was replaced, and a handle keeps the count of its opening. ReplaceFolder raises the count and
// moves the files; PathIn compares the counts to find where a handle's files are now. A
// FolderHandle is really a FakeFolder pointer, owned by whoever opened it and valid until
// PlatformCloseFolder deletes it.
const FakeFolder& FolderOf(FolderHandle folder)
{
    return *reinterpret_cast<const FakeFolder*>(folder);
}

std::string ReplacedPath(const std::string& folder, uint64_t generation)
{
    return folder.substr(0, folder.size() - 1) + ".replaced" + std::to_string(generation) + folder.back();
}

std::string PathIn(const FakeFolder& folder, const char* name)
{
    auto generation = FakeState().folderGenerations.find(folder.path);
    uint64_t current = generation == FakeState().folderGenerations.end() ? 0 : generation->second;
    // A handle opened at count 0 finds its files under .replaced1 however many replacements
    // follow, as the first of them moved its files there.
    return (folder.generation == current ? folder.path : ReplacedPath(folder.path, folder.generation + 1)) + name;
}

std::string ReplaceFolder(const std::string& folder)
{
    State& state = FakeState();
    uint64_t generation = ++state.folderGenerations[folder];
    const std::string moved = ReplacedPath(folder, generation);
    for (auto file = state.files.begin(); file != state.files.end();) {
        if (file->first.compare(0, folder.size(), folder) == 0) {
            state.files[moved + file->first.substr(folder.size())] = file->second;
            file = state.files.erase(file);
        } else {
            ++file;
        }
    }
    // Open files are tied to paths, so they are pointed to the new ones; folder handles need no
    // change, since PathIn works out theirs.
    for (auto& open : state.openFiles) {
        if (open.second.compare(0, folder.size(), folder) == 0) {
            open.second = moved + open.second.substr(folder.size());
        }
    }
    return moved;
}

void SetUntrustedFolder(const std::string& folder, const std::string& account, const std::string& above)
{
    if (account.empty()) {
        FakeState().untrustedFolders.erase(folder);
    } else {
        FakeState().untrustedFolders[folder] = {account, above};
    }
}

}  // namespace fake

using namespace fake;

FolderHandle PlatformOpenFolder(const char* path, NotAFile* found)
{
    *found = NotAFile::None;
    std::string folder = path;
    if (folder.empty()) {
        FakeState().lastError = kFakeErrorMissing;
        return kNoFolder;
    }
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    auto generation = FakeState().folderGenerations.find(folder);
    return reinterpret_cast<FolderHandle>(
        new FakeFolder{folder, generation == FakeState().folderGenerations.end() ? 0 : generation->second});
}

void PlatformCloseFolder(FolderHandle folder)
{
    delete reinterpret_cast<FakeFolder*>(folder);
}

const char* PlatformFolderPath(FolderHandle folder)
{
    return FolderOf(folder).path.c_str();
}

bool PlatformSameFolder(FolderHandle one, FolderHandle other)
{
    return FolderOf(one).path == FolderOf(other).path && FolderOf(one).generation == FolderOf(other).generation;
}

bool PlatformFolderStillAt(const char* path, FolderHandle held)
{
    std::string folder = path;
    if (folder.empty()) {
        return false;
    }
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    // After one replacement the map holds 1 and the earlier handle 0, so the answer is false
    // although the paths agree.
    auto generation = FakeState().folderGenerations.find(folder);
    return folder == FolderOf(held).path &&
           (generation == FakeState().folderGenerations.end() ? 0 : generation->second) == FolderOf(held).generation;
}

void PlatformJudgeFolder(FolderHandle handle, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    auto untrusted = FakeState().untrustedFolders.find(FolderOf(handle).path);
    if (untrusted != FakeState().untrustedFolders.end()) {
        verdict->trust = Trust::Untrusted;
        // The folder itself is judged here, so an empty `above` means Itself, where JudgeAsSet
        // says ItsFolder for the same entry.
        verdict->place = untrusted->second.above.empty() ? TrustPlace::Itself : TrustPlace::OtherFolder;
        std::snprintf(verdict->account, sizeof verdict->account, "%s", untrusted->second.account.c_str());
        std::snprintf(verdict->identity, sizeof verdict->identity, "%s", untrusted->second.account.c_str());
        std::snprintf(verdict->where, sizeof verdict->where, "%s", untrusted->second.above.c_str());
    }
}

size_t PlatformFolderPartLength(const char* path)
{
    const char* separator = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    // Takes the later of the two separators: in C:\a/b.txt they stand at 2 and 4, so the length is
    // 5.
    if (slash != nullptr && (separator == nullptr || slash > separator)) {
        separator = slash;
    }
    return separator == nullptr ? 0 : static_cast<size_t>(separator - path) + 1;
}
