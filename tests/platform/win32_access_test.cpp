// Who may change a table, its folder and the folder's place in its parent,
// judged from owners and access lists given as SDDL strings, and on real
// files by their handles. Wine enforces no access list and keeps none
// either: it turns what a program sets into the file's mode and gives back a
// descriptor made from the mode, so on a real file only what "others" may do
// shows (as Everyone). What Windows does with each right (a planted folder,
// a folder deleted or renamed from its parent) is argued from the
// platform's documentation and held by the tables here.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "open_by_path.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "platform/windows_rules/account_cache.h"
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
// C:\ as Windows gives it: users may add folders (not files) and may read;
// what the authenticated users get on what they make is only handed down.
const std::string kDriveRoot =
    "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)";
// A parent of the program folder that administrators alone may change.
const std::string kProtectedParent = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const std::string kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct AccessCase {
    const char* name;
    std::string file;  // "" for a folder judged itself
    std::string folder;
    std::string parent;  // "" for a drive's root, which has none
    Trust trust;
    TrustPlace place;
    std::string identity;  // the account that may change it
};

void JudgeCases(const std::vector<AccessCase>& cases)
{
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR file = c.file.empty() ? nullptr : Descriptor(c.file);
        PSECURITY_DESCRIPTOR folder = Descriptor(c.folder);
        PSECURITY_DESCRIPTOR parent = c.parent.empty() ? nullptr : Descriptor(c.parent);
        TrustVerdict verdict;
        win32::JudgeDescriptors(file, folder, parent, "C:\\Tools", &verdict);
        EXPECT_EQ(verdict.trust, c.trust);
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, c.place);
            EXPECT_EQ(std::string(verdict.identity), c.identity);
            EXPECT_NE(verdict.account[0], '\0');
            EXPECT_STREQ(verdict.where, c.place == TrustPlace::OtherFolder ? "C:\\Tools" : "");
        }
        LocalFree(file);
        LocalFree(folder);
        LocalFree(parent);
    }
}

TEST(Win32AccessTest, OnlyTheSystemTheAdministratorsAndTheRunningAccountMayChangeATableOrItsFolder)
{
    const std::string me = RunningAccount();
    JudgeCases({
        {"as -install leaves it", kInheritingFile, kProtectedFolder, "", Trust::Trusted, TrustPlace::Itself, ""},
        {"read and execute for users", "O:BAD:(A;ID;FA;;;SY)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;WD)", kProtectedFolder, "",
         Trust::Trusted, TrustPlace::Itself, ""},
        {"TrustedInstaller and the running account", "O:" + kTrustedInstaller + "D:(A;;FA;;;" + me + ")",
         "O:" + me + "D:(A;OICI;FA;;;" + me + ")", "", Trust::Trusted, TrustPlace::Itself, ""},
        {"the owner stands in for the owner rights", "O:BAD:(A;;FA;;;OW)", kProtectedFolder, "", Trust::Trusted,
         TrustPlace::Itself, ""},
        {"what only inheritance gives is nobody's yet", kInheritingFile, kProtectedFolder + "(A;OICIIO;FA;;;CO)", "",
         Trust::Trusted, TrustPlace::Itself, ""},
        {"modify for authenticated users", "O:BAD:(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)", kProtectedFolder, "",
         Trust::Untrusted, TrustPlace::Itself, "S-1-5-11"},
        {"inherited write for users", "O:BAD:(A;ID;0x120116;;;BU)", kProtectedFolder, "", Trust::Untrusted,
         TrustPlace::Itself, "S-1-5-32-545"},
        {"append alone is a change", "O:BAD:(A;;0x4;;;BU)", kProtectedFolder, "", Trust::Untrusted, TrustPlace::Itself,
         "S-1-5-32-545"},
        {"delete alone lets it be replaced", "O:BAD:(A;;SD;;;WD)", kProtectedFolder, "", Trust::Untrusted,
         TrustPlace::Itself, "S-1-1-0"},
        {"changing the rights is changing the file", "O:BAD:(A;;WD;;;BU)", kProtectedFolder, "", Trust::Untrusted,
         TrustPlace::Itself, "S-1-5-32-545"},
        {"an owner of another account", "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", kProtectedFolder, "", Trust::Untrusted,
         TrustPlace::Itself, "S-1-5-21-1-2-3-1001"},
        {"a deny does not make a grant safe", "O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", kProtectedFolder, "", Trust::Untrusted,
         TrustPlace::Itself, "S-1-5-32-545"},
        {"a folder where users may add files", kInheritingFile, kProtectedFolder + "(A;;0x2;;;BU)", "",
         Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-32-545"},
        {"a folder where anyone may delete files", kInheritingFile, kProtectedFolder + "(A;;0x40;;;WD)", "",
         Trust::Untrusted, TrustPlace::ItsFolder, "S-1-1-0"},
        {"a folder owned by another account", kInheritingFile, "O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)", "",
         Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-21-1-2-3-1001"},
    });
}

// A folder planted under the name of the log silences it, under the lock's
// stops the scheduler: "create folders" changes what the folder holds. And
// whoever may delete or rename the program folder, by its own DELETE or by
// its parent's "delete subfolders and files", may put another in its place.
TEST(Win32AccessTest, CreateFoldersDeletingTheFolderAndItsParentsDeleteChildAreChanges)
{
    JudgeCases({
        {"users may create folders in it", kInheritingFile, kProtectedFolder + "(A;;0x4;;;BU)", kProtectedParent,
         Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-32-545"},
        {"C:\\ as Windows gives it holds the table: authenticated users may add folders", kInheritingFile, kDriveRoot,
         "", Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-11"},
        {"inherited create folders for users", kInheritingFile, kProtectedFolder + "(A;CIID;0x4;;;BU)",
         kProtectedParent, Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-32-545"},
        {"users may delete the folder itself", kInheritingFile, kProtectedFolder + "(A;;SD;;;BU)", kProtectedParent,
         Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-32-545"},
        {"its parent lets users delete what it holds", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;;0x40;;;BU)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-5-32-545"},
        {"its parent's full control inherited by authenticated users", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;OICIID;FA;;;AU)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-5-11"},
        {"its parent lets users change its rights", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;;WD;;;BU)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-5-32-545"},
        {"its parent owned by another account", kInheritingFile, kProtectedFolder,
         "O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-5-21-1-2-3-1001"},
        {"a deny on the parent does not make its grant safe", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(D;;0x40;;;BU)(A;;0x40;;;BU)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-5-32-545"},
        {"its parent lets users add files and folders beside it, not touch it", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;;0x6;;;BU)", Trust::Trusted, TrustPlace::Itself, ""},
        {"its parent's inherited modify deletes no child", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;OICIID;0x1301bf;;;AU)", Trust::Trusted, TrustPlace::Itself, ""},
        {"what its parent only hands down is not its own", kInheritingFile, kProtectedFolder,
         kProtectedParent + "(A;OICIIO;FA;;;BU)", Trust::Trusted, TrustPlace::Itself, ""},
        {"C:\\ as Windows gives it is a parent to trust", kInheritingFile, kProtectedFolder, kDriveRoot, Trust::Trusted,
         TrustPlace::Itself, ""},
        {"a folder judged itself: users may add files", "", kProtectedFolder + "(A;;0x2;;;BU)", kProtectedParent,
         Trust::Untrusted, TrustPlace::Itself, "S-1-5-32-545"},
        {"a folder judged itself: its parent lets anyone delete it", "", kProtectedFolder,
         kProtectedParent + "(A;;0x40;;;WD)", Trust::Untrusted, TrustPlace::OtherFolder, "S-1-1-0"},
    });
}

TEST(Win32AccessTest, AFileWithoutAnAccessListIsEveryonesToChange)
{
    // Built by the calls, as Wine's SDDL reader takes NO_ACCESS_CONTROL for an empty list.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    PSECURITY_DESCRIPTOR folder = Descriptor(kProtectedFolder);
    TrustVerdict verdict;
    win32::JudgeDescriptors(&open, folder, nullptr, "", &verdict);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_STREQ(verdict.identity, "S-1-1-0");
    LocalFree(folder);
}

// Accounts that an access list names are looked up, on a thread of their
// own, at most once in their lifetime; a verdict is kept while the
// descriptors' bytes are the same, so a tick that finds nothing changed
// asks no one. Wine has no domain: the lookup here stands in for the system's.
constexpr char kAdministrator[] = "S-1-5-21-1-2-3-500";
constexpr char kUser[] = "S-1-5-21-1-2-3-1001";
constexpr char kSlowAccount[] = "S-1-5-21-1-2-3-1002";
std::atomic<int> gLookups{0};
std::atomic<bool> gSlowHeld{false};
std::atomic<bool> gSlowDone{false};

AccountFacts StandInLookup(const char* sid)
{
    ++gLookups;
    AccountFacts facts;
    if (std::strcmp(sid, kSlowAccount) == 0) {
        while (gSlowHeld.load()) {
            Sleep(5);
        }
        gSlowDone = true;
    }
    facts.known = true;
    facts.administrator = std::strcmp(sid, kAdministrator) == 0 || std::strcmp(sid, kSlowAccount) == 0;
    std::snprintf(facts.name, sizeof facts.name, "VESK\\%s", std::strrchr(sid, '-') + 1);
    return facts;
}

TEST(Win32AccessTest, NamedAccountsAreLookedUpOnceAndNotAtATickThatFindsNothingChanged)
{
    win32::SetAccountLookup(StandInLookup);
    ForgetAccounts();
    gLookups = 0;
    PSECURITY_DESCRIPTOR folder = Descriptor(kProtectedFolder);
    PSECURITY_DESCRIPTOR parent = Descriptor(kProtectedParent);
    auto judge = [&](const std::string& sddl, win32::KeptVerdict* kept) {
        PSECURITY_DESCRIPTOR file = Descriptor(sddl);
        TrustVerdict verdict;
        win32::JudgeDescriptorsKept(file, folder, parent, "C:\\Tools", "file", kept, &verdict);
        LocalFree(file);
        return verdict;
    };

    // A member of the Administrators group may change it.
    win32::KeptVerdict kept;
    const std::string administrator = std::string("O:BAD:(A;;FA;;;SY)(A;;FA;;;") + kAdministrator + ")";
    EXPECT_EQ(judge(administrator, &kept).trust, Trust::Trusted);
    EXPECT_EQ(gLookups.load(), 1);
    // The next tick reads the same bytes: the verdict is kept, and no one is
    // asked, even with every account's facts forgotten.
    ForgetAccounts();
    EXPECT_EQ(judge(administrator, &kept).trust, Trust::Trusted);
    EXPECT_EQ(gLookups.load(), 1);

    // A change of the file: a user who is none, named as the lookup names it.
    TrustVerdict verdict = judge(std::string("O:BAD:(A;;FA;;;SY)(A;;0x2;;;") + kUser + ")", &kept);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_STREQ(verdict.account, "VESK\\1001");
    EXPECT_FALSE(verdict.unconfirmed);
    EXPECT_EQ(gLookups.load(), 2);

    // A lookup that takes more than a second counts as no member, and is
    // not started again while it runs.
    gSlowHeld = true;
    gSlowDone = false;
    const std::string slow = std::string("O:BAD:(A;;FA;;;SY)(A;;FA;;;") + kSlowAccount + ")";
    verdict = judge(slow, &kept);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_TRUE(verdict.unconfirmed);
    EXPECT_STREQ(verdict.identity, kSlowAccount);
    win32::KeptVerdict fresh;
    EXPECT_TRUE(judge(slow, &fresh).unconfirmed);
    EXPECT_EQ(gLookups.load(), 3);
    // Once it has answered, its answer counts at the next tick, though the
    // descriptor is the same: a verdict of an account not known is not kept.
    gSlowHeld = false;
    for (int i = 0; i < 500 && !gSlowDone.load(); ++i) {
        Sleep(10);
    }
    Sleep(20);
    EXPECT_EQ(judge(slow, &kept).trust, Trust::Trusted);
    EXPECT_EQ(gLookups.load(), 3);

    LocalFree(folder);
    LocalFree(parent);
    win32::SetAccountLookup(nullptr);
    ForgetAccounts();
}

class Win32FileAccessTest : public ScratchDirectoryTest {};

TEST_F(Win32FileAccessTest, ARealFileIsJudgedByTheDescriptorsItsHandleGives)
{
    std::string table = PathOf("VeskNT.tab");
    WriteFile(table, "* * * * job\n");
    TrustVerdict verdict;
    FileHandle file = OpenByPath(table, FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    PlatformCloseFile(file);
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
    file = OpenByPath(table, FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);  // opened, to be closed unread
    PlatformCloseFile(file);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_EQ(verdict.place, TrustPlace::Itself);
    EXPECT_STREQ(verdict.identity, "S-1-1-0");

    // The same for the folder, which everyone may then change, and for a
    // folder in it, whose parent it is: everyone may delete what it holds.
    const std::string inner = PathOf("inner");
    CreateDirectoryA(inner.c_str(), nullptr);
    ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(directory_.string().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(open);
    NotAFile found;
    FolderHandle folder = PlatformOpenFolder(inner.c_str(), &found);
    ASSERT_NE(folder, kNoFolder);
    PlatformJudgeFolder(folder, &verdict);
    PlatformCloseFolder(folder);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_EQ(verdict.place, TrustPlace::OtherFolder);
    EXPECT_STREQ(verdict.identity, "S-1-1-0");
    EXPECT_EQ(std::string(verdict.where), directory_.string());

    EXPECT_EQ(OpenByPath(PathOf("missing.tab"), FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Unopened);
    EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error)) << verdict.error;
}

// A folder planted under a file's name is found by the handle's own
// attributes and never opened as the file: nothing is written into it, and
// nothing stops. (A reparse point would be found the same way by its
// attribute; Wine can make none: see docs/wine.md.)
TEST_F(Win32FileAccessTest, AFolderInPlaceOfAnyFileIsRefusedByItsHandle)
{
    const FileUse uses[] = {FileUse::Table,      FileUse::Settings, FileUse::Log,
                            FileUse::RotatedLog, FileUse::Lock,     FileUse::NewFile};
    const std::string planted = PathOf("planted");
    for (FileUse use : uses) {
        SCOPED_TRACE(static_cast<int>(use));
        ASSERT_TRUE(CreateDirectoryA(planted.c_str(), nullptr));
        TrustVerdict verdict;
        EXPECT_EQ(OpenByPath(planted, use, &verdict), kNoFile);
        if (use == FileUse::NewFile) {
            EXPECT_EQ(verdict.trust, Trust::Unopened);  // never made where anything is
        } else {
            EXPECT_EQ(verdict.trust, Trust::NotAFile);
            EXPECT_EQ(verdict.found, NotAFile::Folder);
        }
        EXPECT_EQ(GetFileAttributesA(planted.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        ASSERT_TRUE(RemoveDirectoryA(planted.c_str())) << "the folder stayed empty";
    }
    NotAFile found = NotAFile::None;
    WriteFile(planted, "a file");
    EXPECT_EQ(PlatformOpenFolder(planted.c_str(), &found), kNoFolder);
    EXPECT_EQ(found, NotAFile::File);
}

}  // namespace
