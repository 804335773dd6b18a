// The folder of job output on Windows: whose files the scheduler may remove,
// as a table of owners (Wine keeps owners but enforces no rights, so the
// decision is tested apart from any real file), a folder planted under a
// drive root judged by its descriptors, and, under Wine for real, the held
// folder that no one may rename or remove while it is held.
#include <aclapi.h>  // first: it brings windows.h, which sddl.h needs
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <string>

#include "platform/capture/output_capture.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "scratch_directory.h"

namespace {

std::string RunningAccount()
{
    char* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidA(win32::RunningAccount(), &text));
    std::string sid = text != nullptr ? text : "";
    LocalFree(text);
    return sid;
}

TEST(Win32OutputFolderTest, OnlyFilesOfTheSystemTheAdministratorsOrTheRunningAccountAreRemoved)
{
    struct Case {
        std::string owner;
        bool removed;
    };
    const Case cases[] = {
        {"S-1-5-18", true},                                                        // SYSTEM
        {"S-1-5-32-544", true},                                                    // the Administrators group
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // TrustedInstaller
        {RunningAccount(), true},
        {"S-1-5-32-545", false},         // the Users group
        {"S-1-5-11", false},             // the authenticated users
        {"S-1-1-0", false},              // everyone
        {"S-1-3-0", false},              // the creator owner stands for no account of its own
        {"S-1-5-21-1-2-3-1001", false},  // a user of the machine
        {"S-1-5-19", false},             // the local service account, not this one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        PSID sid = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(c.owner.c_str(), &sid));
        EXPECT_EQ(win32::OwnsOutputFiles(sid), c.removed);
        LocalFree(sid);
    }
    EXPECT_FALSE(win32::OwnsOutputFiles(nullptr));  // a file whose owner cannot be read
}

// Any user may make a folder under a drive root, and owns what it makes:
// such a folder in the output folder's place is refused for its owner, as
// the folder the scheduler makes there is not.
TEST(Win32OutputFolderTest, AFolderAUserMadeUnderADriveRootIsRefusedAndTheSchedulersOwnIsNot)
{
    const std::string driveRoot =
        "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)";
    const std::string user = "S-1-5-21-1-2-3-1001";
    struct Case {
        const char* name;
        std::string folder;
        Trust trust;
        std::string identity;
    };
    const Case cases[] = {
        {"made by a user: its owner, with what the root hands down",
         "O:" + user + "D:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;" + user + ")",
         Trust::Untrusted, user},
        {"made by a user, who then narrowed it to the system alone", "O:" + user + "D:P(A;OICI;FA;;;SY)",
         Trust::Untrusted, user},
        {"made by the scheduler, as it makes it",
         "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + RunningAccount() + ")", Trust::Trusted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR folder = nullptr;
        PSECURITY_DESCRIPTOR parent = nullptr;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorA(c.folder.c_str(), SDDL_REVISION_1, &folder, nullptr));
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorA(driveRoot.c_str(), SDDL_REVISION_1, &parent, nullptr));
        TrustVerdict verdict;
        win32::JudgeDescriptors(nullptr, folder, parent, "C:\\", &verdict);
        EXPECT_EQ(verdict.trust, c.trust);
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, TrustPlace::Itself);
            EXPECT_EQ(std::string(verdict.identity), c.identity);
        }
        LocalFree(folder);
        LocalFree(parent);
    }
}

class Win32HeldOutputFolderTest : public ScratchDirectoryTest {
protected:
    void TearDown() override
    {
        ForgetOutputFolders();
        ScratchDirectoryTest::TearDown();
    }
};

// Held without sharing its deletion, the folder cannot be renamed or removed
// and so cannot be swapped for another (a junction) between the judgement
// and the files made in it; once let go, it can.
TEST_F(Win32HeldOutputFolderTest, TheHeldFolderCannotBeRenamedOrRemovedUntilLetGo)
{
    const std::string folder = PathOf("out");
    const std::string moved = PathOf("moved");
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(folder.c_str(), &verdict));
    // Both open the folder for its deletion, which the holder does not share.
    EXPECT_FALSE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(moved.c_str()), INVALID_FILE_ATTRIBUTES);
    ForgetOutputFolders();
    EXPECT_TRUE(MoveFileA(folder.c_str(), moved.c_str())) << GetLastError();
}

}  // namespace
