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
    std::string identity;     // the account that may change it
    bool ownAccount = false;  // ... and it is the service's own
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
            EXPECT_EQ(verdict.ownAccount, c.ownAccount);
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

// The service's own account, where it is neither the system nor an
// administrator: it reads what runs and makes files and folders beside it,
// which are its own, and may change nothing that says what runs. For each
// kind of account the service may run as, by its SID: LocalService,
// NetworkService, the virtual account NT SERVICE\VeskNT and a managed
// account of a domain, whose facts say it is no administrator.
constexpr char kVirtualAccount[] = "S-1-5-80-3945298434-3012345342-1003466023-2539412640-2398716549";
constexpr char kManagedAccount[] = "S-1-5-21-1004336348-1177238915-682003330-1105";

std::vector<AccessCase> ServiceAccountCases(const std::string& a)
{
    // The folder as -install leaves it for the account, and the table as an
    // administrator makes it there: it inherits the account's reading.
    const std::string folder = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)(A;OICI;0x1200a9;;;" + a +
                               ")(A;;0x6;;;" + a + ")(A;OIIO;0x1301bf;;;CO)";
    const std::string table = "O:BAD:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;" + a + ")";
    // What a table the account made first gets: it owns it, and the
    // creator's entry became its own.
    const std::string itsOwn =
        "O:" + a + "D:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;" + a + ")(A;ID;0x1301bf;;;" + a + ")";
    const std::string plain = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + a + ")";
    return {
        {"as -install leaves it", table, folder, kProtectedParent, Trust::Trusted, TrustPlace::Itself, ""},
        {"it may make files alone", table, plain + "(A;;0x2;;;" + a + ")", kProtectedParent, Trust::Trusted,
         TrustPlace::Itself, ""},
        {"it may make folders alone", table, plain + "(A;;0x4;;;" + a + ")", kProtectedParent, Trust::Trusted,
         TrustPlace::Itself, ""},
        {"the table it made before an administrator did", itsOwn, folder, kProtectedParent, Trust::Untrusted,
         TrustPlace::Itself, a, true},
        {"a table it owns and may only read", "O:" + a + "D:(A;;0x1200a9;;;" + a + ")", folder, kProtectedParent,
         Trust::Untrusted, TrustPlace::Itself, a, true},
        {"a table it may append to", "O:BAD:(A;;FA;;;SY)(A;;0x4;;;" + a + ")", folder, kProtectedParent,
         Trust::Untrusted, TrustPlace::Itself, a, true},
        {"a table it may replace by deleting it", "O:BAD:(A;;FA;;;SY)(A;;SD;;;" + a + ")", folder, kProtectedParent,
         Trust::Untrusted, TrustPlace::Itself, a, true},
        {"a folder where it may also delete what it did not make", table, plain + "(A;;0x46;;;" + a + ")",
         kProtectedParent, Trust::Untrusted, TrustPlace::ItsFolder, a, true},
        {"a folder it may delete", table, plain + "(A;;0x10006;;;" + a + ")", kProtectedParent, Trust::Untrusted,
         TrustPlace::ItsFolder, a, true},
        {"a folder whose rights it may change", table, plain + "(A;;WD;;;" + a + ")", kProtectedParent,
         Trust::Untrusted, TrustPlace::ItsFolder, a, true},
        {"a folder it may write to in general", table, plain + "(A;;GW;;;" + a + ")", kProtectedParent,
         Trust::Untrusted, TrustPlace::ItsFolder, a, true},
        {"a folder whose modify it inherits", table, plain + "(A;OICIID;0x1301bf;;;" + a + ")", kProtectedParent,
         Trust::Untrusted, TrustPlace::ItsFolder, a, true},
        {"a folder it owns", table, "O:" + a + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x6;;;" + a + ")",
         kProtectedParent, Trust::Untrusted, TrustPlace::ItsFolder, a, true},
        {"a parent that lets it delete the folder", table, folder, kProtectedParent + "(A;;0x40;;;" + a + ")",
         Trust::Untrusted, TrustPlace::OtherFolder, a, true},
        {"a parent it owns", table, folder, "O:" + a + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", Trust::Untrusted,
         TrustPlace::OtherFolder, a, true},
        {"a parent where it may make files beside the folder", table, folder, kProtectedParent + "(A;;0x6;;;" + a + ")",
         Trust::Trusted, TrustPlace::Itself, ""},
        {"another account given what the service's account may, is refused", table, folder + "(A;;0x6;;;S-1-5-32-545)",
         kProtectedParent, Trust::Untrusted, TrustPlace::ItsFolder, "S-1-5-32-545"},
        // The output folder, which the scheduler makes for its account, is its own.
        {"the output folder it made", "", "O:" + a + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + a + ")",
         folder, Trust::Trusted, TrustPlace::Itself, ""},
        {"an output folder users may add files to", "",
         "O:" + a + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + a + ")(A;;0x2;;;BU)", folder, Trust::Untrusted,
         TrustPlace::Itself, "S-1-5-32-545"},
    };
}

// The stand-in lookup of accounts (above) for the managed account and the
// others, so that no domain is asked; the running account no administrator.
AccountFacts NoAdministratorLookup(const char* sid)
{
    AccountFacts facts = StandInLookup(sid);
    facts.administrator = std::strcmp(sid, kAdministrator) == 0;
    return facts;
}

TEST(Win32AccessTest, TheServicesOwnAccountMakesFilesBesideWhatRunsAndMayChangeNothingOfIt)
{
    win32::SetAccountLookup(NoAdministratorLookup);
    ForgetAccounts();
    for (const char* account : {"S-1-5-19", "S-1-5-20", kVirtualAccount, kManagedAccount}) {
        SCOPED_TRACE(account);
        ASSERT_TRUE(PlatformCountServiceAccount(account));
        JudgeCases(ServiceAccountCases(account));
    }
    // The console's account is not the service's: the check judges it as
    // any other, and here it is no administrator.
    const std::string me = RunningAccount();
    JudgeCases({{"a table the console's account may change", "O:BAD:(A;;FA;;;" + me + ")", kProtectedFolder,
                 kProtectedParent, Trust::Untrusted, TrustPlace::Itself, me}});
    win32::ForgetServiceAccount();
    win32::SetAccountLookup(nullptr);
    ForgetAccounts();
}

// The system, an administrator and the console's account may change all
// they may: a service of one of them needs no limit, as it may change the
// folder anyway.
TEST(Win32AccessTest, AsTheSystemAnAdministratorOrTheConsolesAccountTheSchedulersAccountMayChangeEverything)
{
    win32::SetAccountLookup(NoAdministratorLookup);
    ForgetAccounts();
    const std::string me = RunningAccount();
    auto owned = [](const std::string& a) {
        return std::vector<AccessCase>{
            {"a table it owns and may change", "O:" + a + "D:(A;;FA;;;" + a + ")", kProtectedFolder, kProtectedParent,
             Trust::Trusted, TrustPlace::Itself, ""},
            {"a folder it owns", kInheritingFile, "O:" + a + "D:(A;OICI;FA;;;" + a + ")", kProtectedParent,
             Trust::Trusted, TrustPlace::Itself, ""},
        };
    };
    // In the console, the default.
    JudgeCases(owned(me));
    // The service of this process under Wine: its token holds the
    // Administrators group (docs/wine.md), as an administrator's does.
    ASSERT_TRUE(PlatformCountServiceAccount(""));
    JudgeCases(owned(me));
    ASSERT_TRUE(PlatformCountServiceAccount("S-1-5-18"));
    JudgeCases(owned("S-1-5-18"));
    // A managed account that is a member of the Administrators group.
    ASSERT_TRUE(PlatformCountServiceAccount(kAdministrator));
    JudgeCases(owned(kAdministrator));
    EXPECT_FALSE(PlatformCountServiceAccount("not a SID"));
    win32::ForgetServiceAccount();
    win32::SetAccountLookup(nullptr);
    ForgetAccounts();
}

// What the service's account may do with a file the table asks of it, read
// from the file's list as the system weighs it, for the account and the
// groups every service's account is in.
TEST(Win32AccessTest, WhatTheServicesAccountMayDoIsWeighedAsTheSystemWeighsTheList)
{
    constexpr DWORD kRun = FILE_READ_DATA | FILE_EXECUTE;
    struct Case {
        const char* name;
        std::string sddl;
        DWORD wanted;
        bool localService;  // LocalService may
        bool virtualAccount;
        bool system;
    };
    const std::string v = kVirtualAccount;
    const Case cases[] = {
        {"read and execute for users", "O:BAD:(A;;0x1200a9;;;BU)", kRun, true, true, true},
        {"the system and the administrators alone", "O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)", kRun, false, false, true},
        {"the administrators alone, whom the system's token holds", "O:BAD:(A;;FA;;;BA)", kRun, false, false, true},
        {"the virtual account alone", "O:BAD:(A;;0x1200a9;;;" + v + ")", kRun, false, true, false},
        {"read without execute", "O:BAD:(A;;FR;;;AU)", kRun, false, false, false},
        {"generic read and execute", "O:BAD:(A;;GRGX;;;AU)", kRun, true, true, true},
        {"a deny for every service before the allow", "O:BAD:(D;;FX;;;S-1-5-6)(A;;0x1200a9;;;WD)", kRun, false, false,
         false},
        {"an allow before the deny holds", "O:BAD:(A;;0x1200a9;;;WD)(D;;FX;;;S-1-5-6)", kRun, true, true, true},
        {"a deny of what is not asked", "O:BAD:(D;;FW;;;WD)(A;;0x1200a9;;;WD)", kRun, true, true, true},
        {"what is only handed down", "O:BAD:(A;OICIIO;FA;;;WD)", kRun, false, false, false},
        {"the owner's rights, for the owner", "O:" + v + "D:(A;;0x1200a9;;;OW)", kRun, false, true, false},
        {"an entry for another user", "O:BAD:(A;;FA;;;S-1-5-21-1-2-3-1001)", kRun, false, false, false},
        {"a folder where it may make files", "O:BAD:(A;;0x1200a9;;;WD)(A;;0x2;;;" + v + ")", FILE_ADD_FILE, false, true,
         false},
        {"a folder where services may make folders only", "O:BAD:(A;;0x1200a9;;;WD)(A;;0x4;;;S-1-5-6)", FILE_ADD_FILE,
         false, false, false},
        {"a folder where services may make folders", "O:BAD:(A;;0x1200a9;;;WD)(A;;0x4;;;S-1-5-6)",
         FILE_ADD_SUBDIRECTORY, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR descriptor = Descriptor(c.sddl);
        for (const auto& [account, may] : {std::pair<std::string, bool>{"S-1-5-19", c.localService},
                                           {v, c.virtualAccount},
                                           {"S-1-5-18", c.system}}) {
            SCOPED_TRACE(account);
            ASSERT_TRUE(PlatformCountServiceAccount(account.c_str()));
            EXPECT_EQ(win32::ServiceMay(descriptor, c.wanted), may ? AccountMay::Yes : AccountMay::No);
        }
        LocalFree(descriptor);
    }
    // No list at all lets everyone do everything. Built by the calls, as
    // Wine's SDDL reader takes NO_ACCESS_CONTROL for an empty list.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_EQ(win32::ServiceMay(&open, kRun), AccountMay::Yes);
    // Without a service's account there is no one to ask for.
    win32::ForgetServiceAccount();
    PSECURITY_DESCRIPTOR users = Descriptor("O:BAD:(A;;0x1200a9;;;BU)");
    EXPECT_EQ(win32::ServiceMay(users, kRun), AccountMay::Unknown);
    LocalFree(users);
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

// The same of real files, by the descriptors their handles give: under Wine
// the mode, with Everyone for what others may do (docs/wine.md). A folder
// only its owner may write is one the virtual account may not make files
// in, or, where the output folder is missing, make it in. Wine never takes
// others' reading away whatever list is set, so a program the account may
// not read is shown by tests/e2e/install_wine_test.sh, which sets the mode.
TEST_F(Win32FileAccessTest, WhatTheServicesAccountMayDoWithARealFileIsReadFromItsHandle)
{
    // A list of its own: Wine hands an unprotected one the parent's entries too.
    auto setRights = [](const std::string& path, const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = Descriptor(sddl);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
        EXPECT_EQ(SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, acl, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        LocalFree(descriptor);
    };
    const std::string program = PathOf("job.exe");
    WriteFile(program, "MZ");
    const std::string output = PathOf("Output");
    bool missing = true;
    // Nothing counted: nothing to say.
    EXPECT_EQ(PlatformServiceMayRun(program.c_str()), AccountMay::Unknown);
    ASSERT_TRUE(PlatformCountServiceAccount(kVirtualAccount));

    setRights(program, "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)");
    EXPECT_EQ(PlatformServiceMayRun(program.c_str()), AccountMay::Yes);
    EXPECT_EQ(PlatformServiceMayRun(PathOf("missing.exe").c_str()), AccountMay::Unknown);

    // The output folder missing: may the account make it in the folder?
    setRights(directory_.string(), "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)");
    EXPECT_EQ(PlatformServiceMayWriteIn(output.c_str(), &missing), AccountMay::No);
    EXPECT_TRUE(missing);
    // And once it is there (made while the folder gives others nothing to
    // hand down), may it make files in it?
    ASSERT_TRUE(CreateDirectoryA(output.c_str(), nullptr));
    EXPECT_EQ(PlatformServiceMayWriteIn(output.c_str(), &missing), AccountMay::No);
    EXPECT_FALSE(missing);
    setRights(output, "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)");
    EXPECT_EQ(PlatformServiceMayWriteIn(output.c_str(), &missing), AccountMay::Yes);
    EXPECT_FALSE(missing);
    setRights(directory_.string(), "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)");
    EXPECT_EQ(PlatformServiceMayWriteIn(PathOf("Other\\").c_str(), &missing), AccountMay::Yes);
    EXPECT_TRUE(missing);
    EXPECT_EQ(PlatformServiceMayWriteIn(PathOf("no\\such\\folder").c_str(), &missing), AccountMay::Unknown);
    win32::ForgetServiceAccount();
}

}  // namespace
