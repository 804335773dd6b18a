// Requests to the running scheduler on Windows, over a real named pipe under
// Wine: the pipe is named after the lock file, whatever the folder's path is
// spelled as; its access list, which Wine keeps for a pipe as it was set, is
// protected and names the system, the administrators and the scheduler's
// account alone; a request and its answers go whole; a pipe of the name made
// first keeps the scheduler from listening. Wine runs everyone as one
// elevated administrator and does not enforce the list, so who is let in
// is held by the tables of request_rules_test.cpp.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "platform/windows_rules/request_rules.h"
#include "scratch_directory.h"

namespace {

// The test's own folder: the program folder of a scheduler whose program is
// this test, so that the command, which is this test too, believes it.
std::string OwnFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

class Win32RequestsTest : public ScratchDirectoryTest {
protected:
    FolderHandle folder_ = kNoFolder;
    std::string held_;
    bool madeLock_ = false;

    // Holds `path` (with its trailing separator) and takes its lock, as a run does.
    void Hold(const std::string& path)
    {
        held_ = path;
        NotAFile found;
        folder_ = PlatformOpenFolder(path.c_str(), &found);
        ASSERT_NE(folder_, kNoFolder);
        madeLock_ = GetFileAttributesA((path + kLockFileName).c_str()) == INVALID_FILE_ATTRIBUTES;
        ASSERT_EQ(PlatformLockProgramDirectory(folder_), DirectoryLock::Taken);
    }

    void TearDown() override
    {
        PlatformStopListening();
        PlatformUnlockProgramDirectory();
        if (madeLock_) {
            DeleteFileA((held_ + kLockFileName).c_str());
        }
        if (folder_ != kNoFolder) {
            PlatformCloseFolder(folder_);
        }
        ScratchDirectoryTest::TearDown();
    }

    std::string Scratch() const { return directory_.string() + "\\"; }

    static std::string PipeName()
    {
        DWORD volume = 0;
        uint64_t index = 0;
        EXPECT_TRUE(win32::LockFileIdentity(&volume, &index));
        char name[MAX_PATH];
        EXPECT_TRUE(MakeRequestPipeName(volume, index, name, sizeof name));
        return name;
    }
};

// In the test's own folder alone: the only one whose scheduler this test,
// as the command, believes.
TEST_F(Win32RequestsTest, ARequestAndItsAnswersGoWholeThroughThePipeOfTheLockFile)
{
    Hold(OwnFolder());
    ASSERT_TRUE(PlatformListenForRequests(folder_));
    // Another spelling of the folder (Wine's names are without regard to
    // case) leads to the same lock file, so to the same pipe.
    std::string lower = OwnFolder();
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    NotAFile found;
    FolderHandle spelled = PlatformOpenFolder(lower.c_str(), &found);
    ASSERT_NE(spelled, kNoFolder);
    RequestServer server;
    ConnectResult result;
    RequestConnection connection = PlatformConnectToScheduler(spelled, &server, &result);
    PlatformCloseFolder(spelled);
    ASSERT_EQ(result, ConnectResult::Connected);
    EXPECT_EQ(server.pid, GetCurrentProcessId());

    // The pipe's access list, as the command's handle reads it back.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(reinterpret_cast<HANDLE>(connection), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
    char* sddl = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &sddl, nullptr));
    char* account = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(win32::RunningAccount(), &account));
    EXPECT_EQ(std::string(sddl), std::string("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;") + account + ")");
    LocalFree(account);
    LocalFree(sddl);
    LocalFree(descriptor);

    const std::string asked(std::string("VeskNT run line 1 nowait 3 3\na\0b", 32));
    ASSERT_TRUE(PlatformSendRequest(connection, asked.data(), asked.size()));
    Request request;
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        taken = PlatformTakeRequest(&request);
        if (!taken) {
            Sleep(20);  // the connect and the read complete on Wine's side
        }
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(std::string(request.message, request.length), asked);
    EXPECT_TRUE(request.caller.mayAsk);  // under Wine an elevated administrator
    EXPECT_EQ(request.caller.pid, GetCurrentProcessId());
    EXPECT_FALSE(request.caller.hasUid);
    EXPECT_STRNE(request.caller.account, "");

    ASSERT_TRUE(PlatformAnswerRequest(request.id, "first", 5));
    ASSERT_TRUE(PlatformAnswerRequest(request.id, "second", 6));
    PlatformEndRequest(request.id);
    char answer[kRequestMessageSize];
    size_t length = 0;
    ASSERT_TRUE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    EXPECT_EQ(std::string(answer, length), "first");
    ASSERT_TRUE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    EXPECT_EQ(std::string(answer, length), "second");
    EXPECT_FALSE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    PlatformCloseConnection(connection);

    PlatformStopListening();
    PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::NoScheduler);
}

TEST_F(Win32RequestsTest, APipeOfTheNameMadeFirstKeepsTheSchedulerFromListening)
{
    // Windows refuses the scheduler's first instance of a name that is taken
    // (FILE_FLAG_FIRST_PIPE_INSTANCE, ERROR_ACCESS_DENIED). Wine ignores that
    // flag; it refuses an instance beyond the first one's count
    // (ERROR_PIPE_BUSY), so the pipe made first here allows one instance.
    Hold(Scratch());
    HANDLE first = CreateNamedPipeA(PipeName().c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(PlatformListenForRequests(folder_));
    DWORD error = PlatformLastError();
    EXPECT_TRUE(error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) << error;
    CloseHandle(first);
    EXPECT_TRUE(PlatformKeepListening(folder_));  // made at the next tick once the name is free
}

TEST_F(Win32RequestsTest, ThePipeMovesWithTheLockWhenTheLockIsTakenAnew)
{
    Hold(Scratch());
    ASSERT_TRUE(PlatformListenForRequests(folder_));
    std::string before = PipeName();
    EXPECT_TRUE(PlatformKeepListening(folder_));  // as it was: nothing done
    // The lock replaced by rename, as a deploy does, and taken anew.
    std::string lock = Scratch() + kLockFileName;
    std::string moved = lock + ".old";
    PlatformUnlockProgramDirectory();
    ASSERT_TRUE(MoveFileExA(lock.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_EQ(PlatformLockProgramDirectory(folder_), DirectoryLock::Taken);
    std::string after = PipeName();
    EXPECT_NE(after, before);
    EXPECT_TRUE(PlatformKeepListening(folder_));
    // Something listens under the new name: this test, which as a command
    // believes no scheduler outside its own folder.
    RequestServer server;
    ConnectResult result;
    PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::NotTheScheduler);
    EXPECT_EQ(server.pid, GetCurrentProcessId());
    EXPECT_TRUE(WaitNamedPipeA(after.c_str(), 0) || GetLastError() != ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeA(before.c_str(), 0));  // and none under the old one
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The identity that names the pipe is kept from the taking of the lock: it
// is the lock file's own, read anew from its name, and none is given once
// the lock is let go.
TEST_F(Win32RequestsTest, TheLockFileIdentityIsTheHeldFilesOwnAndGoesWithTheLock)
{
    DWORD volume = 0;
    uint64_t index = 0;
    EXPECT_FALSE(win32::LockFileIdentity(&volume, &index));  // none held yet
    Hold(Scratch());
    HANDLE named = CreateFileA((Scratch() + kLockFileName).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(named, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION information;
    ASSERT_TRUE(GetFileInformationByHandle(named, &information));
    CloseHandle(named);
    ASSERT_TRUE(win32::LockFileIdentity(&volume, &index));
    EXPECT_EQ(volume, information.dwVolumeSerialNumber);
    EXPECT_EQ(index, static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
    PlatformUnlockProgramDirectory();
    EXPECT_FALSE(win32::LockFileIdentity(&volume, &index));
    EXPECT_FALSE(PlatformKeepListening(folder_));  // no pipe named after a lock let go
}

}  // namespace
