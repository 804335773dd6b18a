// What the rights that -install gives the program's folder let each account
// do, weighed from the access lists as SDDL strings: Wine keeps no access
// list and enforces none (docs/wine.md), so the lists are read here as
// Windows reads them. Each file of the folder gets its rights as Windows
// hands them down: the entries of the folder marked for files, the
// creator's entry becoming the entry of the account that made the file,
// beside the file's own entries; a file may be deleted by whoever may
// delete it or delete what its folder holds; an owner may always read and
// change the list. The scheduler's access rule, run for the service's
// account, takes the folder so made and refuses a table the account made
// itself. Also the SID of a virtual account, as Windows makes it.
#include "framework/folder_rights.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <string>

#include "framework/account_sid.h"
#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace {

constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kCreatorOwner[] = "S-1-3-0";

std::string Rights(FolderPart part, const std::string& account)
{
    char sddl[kRightsTextSize];
    FolderPartRights(part, account.c_str(), sddl);
    return sddl;
}

// An object: its owner and the entries of its list, as SDDL, with the flags
// of each entry as they stand.
struct Object {
    std::string owner;
    std::string entries;  // "D:..." without the owner
};

// The entries of `entries` (a list's SDDL) that a new file or folder inherits,
// with the creator's entry as `creator`'s: flags as Windows sets them on the
// child (an entry for files reaches a file; one for folders, a folder).
std::string Inherited(const std::string& entries, bool folder, const std::string& creator)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(entries.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << entries;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    std::string inherited;
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        GetAce(acl, i, reinterpret_cast<void**>(&header));
        BYTE flag = folder ? CONTAINER_INHERIT_ACE : OBJECT_INHERIT_ACE;
        if ((header->AceFlags & flag) == 0 || header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        ACCESS_ALLOWED_ACE* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        char* sid = nullptr;
        ConvertSidToStringSidA(&allowed->SidStart, &sid);
        std::string who = sid;
        LocalFree(sid);
        if (who == kCreatorOwner) {
            who = creator;
        }
        char entry[256];
        std::snprintf(entry, sizeof entry, "(A;ID;0x%lx;;;%s)", static_cast<unsigned long>(allowed->Mask), who.c_str());
        inherited += entry;
    }
    LocalFree(descriptor);
    return inherited;
}

// A file or folder in the program's folder: its own entries, then what it
// inherits (none where its own list is protected), owned by `owner`.
Object InFolder(const std::string& folder, const std::string& own, const std::string& owner, bool isFolder)
{
    bool isProtected = own.rfind("D:P", 0) == 0;
    return {owner, own + (isProtected ? "" : Inherited(folder, isFolder, owner))};
}

// What `who` may do to an object as the system weighs its list: its allowed
// entries that are not for children alone, generic rights mapped as for
// files, and an owner's right to read and change the list.
DWORD Granted(const Object& object, const std::string& who)
{
    std::string sddl = "O:" + object.owner + object.entries;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << sddl;
    PSID wanted = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidA(who.c_str(), &wanted)) << who;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD granted = 0;
    DWORD denied = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        GetAce(acl, i, reinterpret_cast<void**>(&header));
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        ACCESS_ALLOWED_ACE* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!EqualSid(&entry->SidStart, wanted)) {
            continue;
        }
        DWORD mask = entry->Mask;
        MapGenericMask(&mask, &mapping);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            denied |= mask & ~granted;
        } else if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            granted |= mask & ~denied;
        }
    }
    PSID owner = nullptr;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    if (owner != nullptr && EqualSid(owner, wanted)) {
        granted |= READ_CONTROL | WRITE_DAC;
    }
    LocalFree(wanted);
    LocalFree(descriptor);
    return granted;
}

enum class Act { Read, Write, Delete, ChangeRights, MakeFile, MakeFolder };

bool May(const Object& object, const Object& folder, const std::string& who, Act act)
{
    DWORD rights = Granted(object, who);
    switch (act) {
    case Act::Read:
        return (rights & FILE_GENERIC_READ) == FILE_GENERIC_READ;
    case Act::Write:
        return (rights & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    case Act::Delete:  // and so rename or replace it
        return (rights & DELETE) != 0 || (Granted(folder, who) & FILE_DELETE_CHILD) != 0;
    case Act::ChangeRights:
        return (rights & (WRITE_DAC | WRITE_OWNER)) != 0;
    case Act::MakeFile:
        return (rights & FILE_ADD_FILE) != 0;
    case Act::MakeFolder:
        return (rights & FILE_ADD_SUBDIRECTORY) != 0;
    }
    return false;
}

std::string VirtualAccount()
{
    char sid[kSidTextSize];
    EXPECT_TRUE(ServiceSid("VeskNT", sid));
    return sid;
}

TEST(FolderRightsTest, TheVirtualAccountsSidIsMadeAsWindowsMakesIt)
{
    // TrustedInstaller is the virtual account of the service of that name,
    // whose SID every Windows since Vista holds.
    char sid[kSidTextSize];
    ASSERT_TRUE(ServiceSid("TrustedInstaller", sid));
    EXPECT_STREQ(sid, "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
    ASSERT_TRUE(ServiceSid("trustedinstaller", sid));  // the name is taken in capitals
    EXPECT_STREQ(sid, "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
    EXPECT_EQ(VirtualAccount().rfind("S-1-5-80-", 0), 0u);
    EXPECT_NE(VirtualAccount(), sid);
}

TEST(FolderRightsTest, TheServicesAccountReadsWhatRunsAndChangesOnlyWhatItWrites)
{
    // What an object is, and who made it (its owner).
    enum class Thing {
        Folder,
        Program,
        Table,              // VeskNT.tab, VeskNT.ini, VeskNT.fleet.tab as an administrator made them
        LogOfBefore,        // VeskNT.log, a renamed log, the lock, the state: made before -install
        FileItMakes,        // a new log, a renamed log, the state's new file
        TableItMakesFirst,  // VeskNT.fleet.tab made by the account before an administrator does
        TableAnAdministratorMakesLater,
        OutputFolder,
        OutputOfBefore,  // an output file made before -install, by LocalSystem
    };
    struct Case {
        Thing thing;
        Act act;
        bool account;  // the service's account may
        bool users;    // the Users group may
    };
    const Case cases[] = {
        {Thing::Folder, Act::Read, true, true},
        {Thing::Folder, Act::MakeFile, true, false},
        {Thing::Folder, Act::MakeFolder, true, false},  // the output folder, where it is missing
        {Thing::Folder, Act::Delete, false, false},
        {Thing::Folder, Act::ChangeRights, false, false},
        {Thing::Program, Act::Read, true, true},
        {Thing::Program, Act::Write, false, false},
        {Thing::Program, Act::Delete, false, false},
        {Thing::Program, Act::ChangeRights, false, false},
        {Thing::Table, Act::Read, true, false},
        {Thing::Table, Act::Write, false, false},
        {Thing::Table, Act::Delete, false, false},  // nor replace it by a rename
        {Thing::Table, Act::ChangeRights, false, false},
        {Thing::LogOfBefore, Act::Read, true, false},
        {Thing::LogOfBefore, Act::Write, true, false},
        {Thing::LogOfBefore, Act::Delete, true, false},  // renamed, or removed past Keep
        {Thing::LogOfBefore, Act::ChangeRights, false, false},
        {Thing::FileItMakes, Act::Read, true, false},
        {Thing::FileItMakes, Act::Write, true, false},
        {Thing::FileItMakes, Act::Delete, true, false},
        // A file it makes is its own: the owner of VeskNT.fleet.tab made
        // before an administrator's is the account, which the scheduler's
        // rule then refuses.
        {Thing::TableItMakesFirst, Act::Write, true, false},
        {Thing::TableItMakesFirst, Act::ChangeRights, true, false},
        {Thing::TableAnAdministratorMakesLater, Act::Read, true, false},
        {Thing::TableAnAdministratorMakesLater, Act::Write, false, false},
        {Thing::TableAnAdministratorMakesLater, Act::Delete, false, false},
        {Thing::OutputFolder, Act::MakeFile, true, false},
        {Thing::OutputFolder, Act::Read, true, false},
        {Thing::OutputOfBefore, Act::Delete, true, false},  // the oldest go past OutputKeep
    };
    // LocalService, NetworkService, the virtual account and a managed account
    // of a domain: the same rights, by their SIDs.
    const std::string accounts[] = {"S-1-5-19", "S-1-5-20", VirtualAccount(),
                                    "S-1-5-21-1004336348-1177238915-682003330-1105"};
    for (const std::string& account : accounts) {
        const Object folder{kAdministrators, Rights(FolderPart::Folder, account)};
        auto in = [&](FolderPart part, const std::string& owner, bool isFolder) {
            return InFolder(folder.entries, Rights(part, account), owner, isFolder);
        };
        const Object output = in(FolderPart::OutputFolder, account, true);
        // The folder's own parent gives nobody but the system and the
        // administrators the deletion of what it holds.
        const Object above{kSystem, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"};
        for (const Case& c : cases) {
            Object object = folder;
            const Object* parent = &folder;
            switch (c.thing) {
            case Thing::Folder:
                parent = &above;
                break;
            case Thing::Program:
                object = in(FolderPart::Program, kAdministrators, false);
                break;
            case Thing::Table:
                object = in(FolderPart::Configuration, kAdministrators, false);
                break;
            case Thing::LogOfBefore:
                object = in(FolderPart::Written, kSystem, false);
                break;
            case Thing::FileItMakes:
            case Thing::TableItMakesFirst:
                object = InFolder(folder.entries, "D:", account, false);  // what a new file inherits
                break;
            case Thing::TableAnAdministratorMakesLater:
                object = InFolder(folder.entries, "D:", kAdministrators, false);
                break;
            case Thing::OutputFolder:
                object = output;
                break;
            case Thing::OutputOfBefore:
                object = {kSystem, "D:P(A;;FA;;;SY)(A;;FA;;;BA)"};  // as the scheduler made it as LocalSystem
                parent = &output;
                break;
            }
            SCOPED_TRACE(testing::Message() << "account " << account << ", thing " << static_cast<int>(c.thing)
                                            << ", act " << static_cast<int>(c.act) << ": " << object.entries);
            EXPECT_EQ(May(object, *parent, account, c.act), c.account);
            EXPECT_EQ(May(object, *parent, kUsers, c.act), c.users);
            // The system and the administrators may do all of it.
            EXPECT_TRUE(May(object, *parent, kAdministrators, c.act));
        }
    }
}

// The facts of the domain's accounts that the rule asks for, as a domain
// without an administrator among them would give them (Wine has no domain).
AccountFacts NoAdministrator(const char*)
{
    AccountFacts facts;
    facts.known = true;
    return facts;
}

PSECURITY_DESCRIPTOR DescriptorOf(const Object& object)
{
    std::string sddl = "O:" + object.owner + object.entries;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << sddl;
    return descriptor;
}

// The scheduler, as the service of each account, runs the table of the folder
// as -install leaves it; it refuses a table the account itself made, which a
// job may have made before an administrator did, and takes the output
// folder it makes for itself.
TEST(FolderRightsTest, TheSchedulersRuleTakesTheFolderAsItIsGivenToTheServicesAccount)
{
    win32::SetAccountLookup(NoAdministrator);
    const Object above{kSystem, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"};
    const std::string accounts[] = {"S-1-5-19", "S-1-5-20", VirtualAccount(),
                                    "S-1-5-21-1004336348-1177238915-682003330-1105"};
    for (const std::string& account : accounts) {
        SCOPED_TRACE(account);
        ASSERT_TRUE(PlatformCountServiceAccount(account.c_str()));
        const Object folder{kAdministrators, Rights(FolderPart::Folder, account)};
        const Object table =
            InFolder(folder.entries, Rights(FolderPart::Configuration, account), kAdministrators, false);
        const Object itsOwn = InFolder(folder.entries, "D:", account, false);
        const Object output = InFolder(folder.entries, Rights(FolderPart::OutputFolder, account), account, true);
        PSECURITY_DESCRIPTOR parent = DescriptorOf(above);
        PSECURITY_DESCRIPTOR folderDescriptor = DescriptorOf(folder);
        struct Case {
            const char* name;
            const Object* file;  // null for the output folder, judged itself in the program's folder
            Trust trust;
        };
        for (const Case& c :
             {Case{"the table", &table, Trust::Trusted}, Case{"a table the account made", &itsOwn, Trust::Untrusted},
              Case{"the output folder", nullptr, Trust::Trusted}}) {
            SCOPED_TRACE(c.name);
            PSECURITY_DESCRIPTOR judged = DescriptorOf(c.file != nullptr ? *c.file : output);
            TrustVerdict verdict;
            if (c.file != nullptr) {
                win32::JudgeDescriptors(judged, folderDescriptor, parent, "C:\\Tools", &verdict);
            } else {
                win32::JudgeDescriptors(nullptr, judged, folderDescriptor, "C:\\Tools\\VeskNT", &verdict);
            }
            EXPECT_EQ(verdict.trust, c.trust) << verdict.account;
            if (c.trust == Trust::Untrusted) {
                EXPECT_EQ(verdict.place, TrustPlace::Itself);
                EXPECT_EQ(std::string(verdict.identity), account);
                EXPECT_TRUE(verdict.ownAccount);
            }
            LocalFree(judged);
        }
        LocalFree(folderDescriptor);
        LocalFree(parent);
    }
    win32::ForgetServiceAccount();
    win32::SetAccountLookup(nullptr);
    ForgetAccounts();
}

TEST(FolderRightsTest, AsLocalSystemTheFolderIsTheSystemsAndTheAdministratorsAlone)
{
    const Object folder{kAdministrators, Rights(FolderPart::Folder, "")};
    EXPECT_TRUE(May(folder, folder, kSystem, Act::MakeFile));
    EXPECT_TRUE(May(folder, folder, kUsers, Act::Read));
    EXPECT_FALSE(May(folder, folder, kUsers, Act::MakeFile));
    for (FolderPart part : {FolderPart::Configuration, FolderPart::Written}) {
        Object file = InFolder(folder.entries, Rights(part, ""), kSystem, false);
        EXPECT_TRUE(May(file, folder, kSystem, Act::Write));
        EXPECT_FALSE(May(file, folder, kUsers, Act::Read)) << file.entries;
        // No account's entry but the system's and the administrators'.
        for (const char* other : {"S-1-5-19", "S-1-5-20", "S-1-1-0", "S-1-5-11"}) {
            EXPECT_EQ(Granted(file, other), 0u) << other << ": " << file.entries;
        }
    }
    Object program = InFolder(folder.entries, Rights(FolderPart::Program, ""), kAdministrators, false);
    EXPECT_TRUE(May(program, folder, kUsers, Act::Read));
    EXPECT_FALSE(May(program, folder, kUsers, Act::Write));
    Object output = InFolder(folder.entries, Rights(FolderPart::OutputFolder, ""), kSystem, true);
    EXPECT_TRUE(May(output, folder, kSystem, Act::MakeFile));
    EXPECT_EQ(Granted(output, kUsers), 0u);
}

}  // namespace
