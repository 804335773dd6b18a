// Files in memory, by their full paths.
#include <cstring>

#include "platform/fake/internal.h"

namespace fake {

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

File* Opened(FileHandle handle)
{
    State& state = FakeState();
    auto open = state.openFiles.find(handle);
    return open == state.openFiles.end() ? nullptr : &state.files[open->second];
}

void SetFile(const std::string& path, const std::string& content)
{
    File& file = FakeState().files[path];
    file.content = content;
    file.exists = true;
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

FileHandle PlatformOpenLog(const char* path)
{
    State& state = FakeState();
    auto file = state.files.find(path);
    if (file != state.files.end() && file->second.denied) {
        state.lastError = kFakeErrorHeld;
        return kNoFile;
    }
    if (path[0] == '\0') {
        state.lastError = kFakeErrorMissing;
        return kNoFile;
    }
    File& log = state.files[path];
    log.exists = true;
    return Open(path);
}

void PlatformWriteFile(FileHandle handle, const char* data, size_t length)
{
    if (File* file = Opened(handle)) {
        file->content.append(data, length);
    }
}

FileHandle PlatformOpenTable(const char* path)
{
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
    file->content += file->growth;
    file->growth.clear();
    return true;
}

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

void PlatformCloseFile(FileHandle handle)
{
    FakeState().openFiles.erase(handle);
}

bool PlatformFileExists(const char* path)
{
    return fake::FileExists(path);
}

bool PlatformRenameFile(const char* from, const char* to)
{
    State& state = FakeState();
    File* source = Movable(from);
    if (source == nullptr) {
        return false;
    }
    auto target = state.files.find(to);
    if (target != state.files.end() && target->second.renameRefused) {
        state.lastError = kFakeErrorHeld;
        return false;
    }
    File moved = *source;
    state.files.erase(from);
    state.files[to] = moved;
    return true;
}

bool PlatformRemoveFile(const char* path)
{
    if (Movable(path) == nullptr) {
        return false;
    }
    FakeState().files.erase(path);
    return true;
}
