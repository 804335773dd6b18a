// Who may change a table, judged from owners and access lists given as SDDL
// strings, and on a real file. Wine enforces no access list and keeps none
// either: it turns what a program sets into the file's mode and gives back a
// descriptor made from the mode, so on a real file only what "others" may do
// shows (as Everyone).
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "scratch_directory.h"

namespace {

PSECURITY_DESCRIPTOR Descriptor(const std::string& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << sddl;
    return descriptor;
}

std::string RunningAccount()
{
    char* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidA(win32::RunningAccount(), &text));
    std::string sid = text != nullptr ? text : "";
    LocalFree(text);
    return sid;
}

// A folder as -install leaves it, and a file in it that inherits from it.
const std::string kProtectedFolder = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)";
const std::string kInheritingFile = "O:BAD:(A;ID;FA;;;SY)(A;ID;FA;;;BA)";
const std::string kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(Win32AccessTest, OnlyTheSystemTheAdministratorsAndTheRunningAccountMayChangeATableOrItsFolder)
{
    struct Case {
        const char* name;
        std::string file;
        std::string folder;
        Trust trust;
        bool byFolder;
        std::string identity;  // the account that may change it
    };
    const std::string me = RunningAccount();
    const Case cases[] = {
        {"as -install leaves it", kInheritingFile, kProtectedFolder, Trust::Trusted, false, ""},
        {"read and execute for users", "O:BAD:(A;ID;FA;;;SY)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;WD)", kProtectedFolder,
         Trust::Trusted, false, ""},
        {"TrustedInstaller and the running account", "O:" + kTrustedInstaller + "D:(A;;FA;;;" + me + ")",
         "O:" + me + "D:(A;OICI;FA;;;" + me + ")", Trust::Trusted, false, ""},
        {"the owner stands in for the owner rights", "O:BAD:(A;;FA;;;OW)", kProtectedFolder, Trust::Trusted, false, ""},
        {"what only inheritance gives is nobody's yet", kInheritingFile, kProtectedFolder + "(A;OICIIO;FA;;;CO)",
         Trust::Trusted, false, ""},
        {"modify for authenticated users", "O:BAD:(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)", kProtectedFolder,
         Trust::Untrusted, false, "S-1-5-11"},
        {"inherited write for users", "O:BAD:(A;ID;0x120116;;;BU)", kProtectedFolder, Trust::Untrusted, false,
         "S-1-5-32-545"},
        {"append alone is a change", "O:BAD:(A;;0x4;;;BU)", kProtectedFolder, Trust::Untrusted, false, "S-1-5-32-545"},
        {"delete alone lets it be replaced", "O:BAD:(A;;SD;;;WD)", kProtectedFolder, Trust::Untrusted, false,
         "S-1-1-0"},
        {"changing the rights is changing the file", "O:BAD:(A;;WD;;;BU)", kProtectedFolder, Trust::Untrusted, false,
         "S-1-5-32-545"},
        {"an owner of another account", "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", kProtectedFolder, Trust::Untrusted,
         false, "S-1-5-21-1-2-3-1001"},
        {"a deny does not make a grant safe", "O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", kProtectedFolder, Trust::Untrusted,
         false, "S-1-5-32-545"},
        {"a folder where users may add files", kInheritingFile, kProtectedFolder + "(A;;0x2;;;BU)", Trust::Untrusted,
         true, "S-1-5-32-545"},
        {"a folder where anyone may delete files", kInheritingFile, kProtectedFolder + "(A;;0x40;;;WD)",
         Trust::Untrusted, true, "S-1-1-0"},
        {"a folder owned by another account", kInheritingFile, "O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)",
         Trust::Untrusted, true, "S-1-5-21-1-2-3-1001"},
        {"C:\\ as Windows gives it: users may add folders, not files", kInheritingFile,
         "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)",
         Trust::Trusted, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR file = Descriptor(c.file);
        PSECURITY_DESCRIPTOR folder = Descriptor(c.folder);
        TrustVerdict verdict;
        win32::JudgeDescriptors(file, folder, &verdict);
        EXPECT_EQ(verdict.trust, c.trust);
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.byFolder, c.byFolder);
            EXPECT_EQ(std::string(verdict.identity), c.identity);
            EXPECT_NE(verdict.account[0], '\0');
        }
        LocalFree(file);
        LocalFree(folder);
    }
}

TEST(Win32AccessTest, AFileWithoutAnAccessListIsEveryonesToChange)
{
    // Built by the calls, as Wine's SDDL reader takes NO_ACCESS_CONTROL for an empty list.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    PSECURITY_DESCRIPTOR folder = Descriptor(kProtectedFolder);
    TrustVerdict verdict;
    win32::JudgeDescriptors(&open, folder, &verdict);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_STREQ(verdict.identity, "S-1-1-0");
    LocalFree(folder);
}

class Win32FileAccessTest : public ScratchDirectoryTest {};

TEST_F(Win32FileAccessTest, ARealFileIsJudgedByTheDescriptorsTheSystemKeeps)
{
    std::string table = PathOf("VeskNT.tab");
    WriteFile(table, "* * * * job\n");
    TrustVerdict verdict;
    PlatformJudgeFile(table.c_str(), &verdict);
    EXPECT_EQ(verdict.trust, Trust::Trusted) << verdict.account;

    // Full control for everyone, which Wine keeps as the mode 0777.
    PSECURITY_DESCRIPTOR open = Descriptor("D:(A;;FA;;;SY)(A;;FA;;;WD)");
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(open, &present, &acl, &defaulted));
    ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(table.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(open);
    PlatformJudgeFile(table.c_str(), &verdict);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_FALSE(verdict.byFolder);
    EXPECT_STREQ(verdict.identity, "S-1-1-0");

    PlatformJudgeFile(PathOf("missing.tab").c_str(), &verdict);
    EXPECT_EQ(verdict.trust, Trust::Unreadable);
    EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error)) << verdict.error;
}

}  // namespace
