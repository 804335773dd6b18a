// A file of a real folder opened as the scheduler opens it: the folder by
// handle, then the file by its name relative to it.
#pragma once

#include <string>

#include "platform/platform.h"

// The folder of `path`, opened for one call; kNoFolder when it cannot be.
inline FolderHandle OpenFolderOf(const std::string& path, std::string* name)
{
    size_t length = PlatformFolderPartLength(path.c_str());
    *name = path.substr(length);
    NotAFile found;
    return PlatformOpenFolder(length == 0 ? "." : path.substr(0, length).c_str(), &found);
}

inline FileHandle OpenByPath(const std::string& path, FileUse use, TrustVerdict* verdict = nullptr)
{
    TrustVerdict ignored;
    TrustVerdict* given = verdict != nullptr ? verdict : &ignored;
    std::string name;
    FolderHandle folder = OpenFolderOf(path, &name);
    if (folder == kNoFolder) {
        given->trust = Trust::Unopened;
        given->error = PlatformLastError();
        return kNoFile;
    }
    FileHandle file = PlatformOpenInFolder(folder, name.c_str(), use, given);
    PlatformCloseFolder(folder);
    return file;
}

// Renames within one folder, as the log's rotation does.
inline bool RenameByPath(const std::string& from, const std::string& to)
{
    std::string name;
    FolderHandle folder = OpenFolderOf(from, &name);
    bool renamed =
        folder != kNoFolder &&
        PlatformRenameInFolder(folder, name.c_str(), to.substr(PlatformFolderPartLength(to.c_str())).c_str());
    if (folder != kNoFolder) {
        PlatformCloseFolder(folder);
    }
    return renamed;
}

inline bool RemoveByPath(const std::string& path)
{
    std::string name;
    FolderHandle folder = OpenFolderOf(path, &name);
    bool removed = folder != kNoFolder && PlatformRemoveInFolder(folder, name.c_str());
    if (folder != kNoFolder) {
        PlatformCloseFolder(folder);
    }
    return removed;
}
