// The program's directory as a test sets it, and the locks other schedulers hold.
#include <cstring>

#include "platform/fake/internal.h"

namespace fake {

void SetProgramDirectory(const char* directory)
{
    FakeState().programDirectory = directory;
}
void SetDirectoryLockUnavailable(bool unavailable)
{
    FakeState().lockUnavailable = unavailable;
}
void HoldDirectoryLock(const std::string& directory)
{
    FakeState().lockedDirectories.insert(directory);
}
bool DirectoryLocked(const std::string& directory)
{
    return FakeState().lockedDirectories.count(directory) != 0;
}

}  // namespace fake

using namespace fake;

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    const std::string& directory = FakeState().programDirectory;
    if (directory.empty() || directory.size() >= size) {
        return false;
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return true;
}

DirectoryLock PlatformLockProgramDirectory()
{
    State& state = FakeState();
    if (state.programDirectory.empty()) {
        state.lastError = kFakeErrorMissing;
        return DirectoryLock::Unavailable;
    }
    if (state.lockedDirectories.count(state.programDirectory) != 0) {
        return DirectoryLock::HeldByAnother;
    }
    if (state.lockUnavailable) {
        state.lastError = kFakeErrorDenied;
        return DirectoryLock::Unavailable;
    }
    state.lockedDirectories.insert(state.programDirectory);
    state.ownLock = state.programDirectory;
    return DirectoryLock::Taken;
}

void PlatformUnlockProgramDirectory()
{
    State& state = FakeState();
    state.lockedDirectories.erase(state.ownLock);
    state.ownLock.clear();
}
