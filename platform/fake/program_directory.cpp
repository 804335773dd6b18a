// The program's directory as a test sets it, and the locks of lock files,
// its own and those other schedulers hold.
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
    // A lock belongs to the file's identity, not to its path, so another file under the same name
    // does not count as locked. Directory and file name are joined as they stand, with no
    // separator added.
    FakeState().locksOfOthers.insert(Make(directory + kLockFileName).identity);
}
bool DirectoryLocked(const std::string& directory)
{
    State& state = FakeState();
    auto lock = state.files.find(directory + kLockFileName);
    return lock != state.files.end() && lock->second.exists &&
           (lock->second.identity == state.ownLock || state.locksOfOthers.count(lock->second.identity) != 0);
}

}  // namespace fake

using namespace fake;

bool PlatformProgramDirectory(char* buffer, size_t size)
{
    const std::string& directory = FakeState().programDirectory;
    // The terminator needs room too: a directory of 10 characters takes a buffer of 11. On failure
    // the buffer is left untouched.
    if (directory.empty() || directory.size() >= size) {
        return false;
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return true;
}

DirectoryLock PlatformLockProgramDirectory(FolderHandle folder)
{
    State& state = FakeState();
    const std::string path = PathIn(FolderOf(folder), kLockFileName);
    auto there = state.files.find(path);
    // Checked before Make, so that something other than a file under the lock's name is reported
    // and not used as the lock file.
    if (state.lockUnavailable || (there != state.files.end() && there->second.notAFile != NotAFile::None)) {
        state.lastError = kFakeErrorDenied;
        return DirectoryLock::Unavailable;
    }
    File& lock = Make(path);
    // Only locks of others stand in the way. Taking the lock again while holding it gives Taken
    // once more.
    if (state.locksOfOthers.count(lock.identity) != 0) {
        return DirectoryLock::HeldByAnother;
    }
    state.ownLock = lock.identity;
    return DirectoryLock::Taken;
}

bool PlatformLockStillHeld(FolderHandle folder)
{
    State& state = FakeState();
    auto lock = state.files.find(PathIn(FolderOf(folder), kLockFileName));
    // An ownLock of 0 means that no lock is held, so it is ruled out before identities are
    // compared.
    return state.ownLock != 0 && lock != state.files.end() && lock->second.exists &&
           lock->second.identity == state.ownLock;
}

void PlatformUnlockProgramDirectory()
{
    // Only the hold is given up; the lock file itself stays in `files`.
    FakeState().ownLock = 0;
}
