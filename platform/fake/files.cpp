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

}  // namespace fake

using namespace fake;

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
