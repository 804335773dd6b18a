// Who may change a file, its folder and the folder's place in its parent,
// read from their owners and access lists, as the descriptors read by
// handle give them, by the rule of platform/access.h (the scheduler's own
// account as the console's or as a service's); what a service's account may
// do with the files the table asks of it; and the descriptor of a file that
// only the system, the administrators and this account may open. Runs on
// the scheduler's thread and in the table check; each lookup of an account
// on a thread of its own (windows_rules/account_cache), which may wait on a
// domain controller.
#include <aclapi.h>
#include <lm.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/win32/internal.h"  // the Windows header first

namespace {

// SYSTEM, the Administrators group and TrustedInstaller, the account that
// installs the system's own files.
constexpr const char* kTrustedSids[] = {"S-1-5-18", "S-1-5-32-544",
                                        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
constexpr char kOwnerRightsSid[] = "S-1-3-4";  // stands for the owner
// Placeholders that only inheritance turns into an account.
constexpr const char* kCreatorSids[] = {"S-1-3-0", "S-1-3-1"};
// The accounts of a domain or of the machine, and of Azure AD: the only
// ones that may be users, members of a group. Every other SID is a group or
// an account that the system names itself, without asking anyone.
constexpr const char* kUserSidPrefixes[] = {"S-1-5-21-", "S-1-12-"};

// What lets an account change a file; what a folder holds, or the folder
// (a folder planted under a file's name counts: "create folders"); and, in
// the folder's parent, delete or rename the folder, or give itself that.
constexpr DWORD kFileChangeRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kFolderChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kParentChangeRights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
// What a service's account may do in the folder of what runs, of those
// rights: make files and folders, which are then its own.
constexpr DWORD kServiceFolderRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

constexpr char kSystemSid[] = "S-1-5-18";
constexpr char kAdministratorsSid[] = "S-1-5-32-544";
// The groups that every service's token holds, whatever its account:
// Everyone, Authenticated Users, Users (which holds Authenticated Users),
// SERVICE, LOCAL and This Organization.
constexpr const char* kServiceGroupSids[] = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545", "S-1-5-6", "S-1-2-0", "S-1-5-15"};

// What a judgement is of: the files that say what runs with their folder
// and its parent, or a folder the scheduler writes in, with its parent.
enum class Scope { WhatRuns, WhatItWrites };

// The service's account counted by PlatformCountServiceAccount, and whether
// the rule limits it to what the scheduler writes: any account but SYSTEM,
// and for this process's own one whose token does not hold the
// Administrators group (a SID given is an administrator only by its kept
// facts). Without it the account this process runs as is the scheduler's
// own, with all it may.
BYTE gService[SECURITY_MAX_SID_SIZE];
bool gServiceCounted = false;
bool gServiceLimited = false;

AccountLookup gLookup = nullptr;
// Whether the judgement under way took facts of accounts, and whether one
// of those it took was not known.
bool gAskedAccounts = false;
bool gUnknownAccounts = false;

bool SidIs(PSID sid, const char* text)
{
    PSID other = nullptr;
    if (!ConvertStringSidToSidA(text, &other)) {
        return false;
    }
    bool equal = EqualSid(sid, other) != FALSE;
    LocalFree(other);
    return equal;
}

std::string TextOf(PSID sid)
{
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return "";
    }
    std::string sidText = text;
    LocalFree(text);
    return sidText;
}

bool MayBeUser(const std::string& sid)
{
    for (const char* prefix : kUserSidPrefixes) {
        if (sid.compare(0, std::strlen(prefix), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The system's lookup, on a lookup's own thread: the account's name, and
// whether the Administrators group holds it, directly or through a group.
// Both may ask a domain controller.
AccountFacts LookUpAccount(const char* sidText)
{
    AccountFacts facts;
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(sidText, &sid)) {
        return facts;
    }
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        LocalFree(sid);
        return facts;
    }
    LocalFree(sid);
    std::snprintf(facts.name, sizeof facts.name, domain[0] != '\0' ? "%s\\%s" : "%s%s", domain, name);
    facts.known = true;
    if (use != SidTypeUser) {
        return facts;
    }
    wchar_t account[520];
    std::swprintf(account, sizeof account / sizeof account[0], L"%hs\\%hs", domain, name);
    LOCALGROUP_USERS_INFO_0* groups = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    if (NetUserGetLocalGroups(nullptr, account, 0, LG_INCLUDE_INDIRECT, reinterpret_cast<BYTE**>(&groups),
                              MAX_PREFERRED_LENGTH, &read, &total) != NERR_Success) {
        facts.known = false;  // its name, but not its groups
        return facts;
    }
    for (DWORD i = 0; i < read && !facts.administrator; ++i) {
        BYTE group[SECURITY_MAX_SID_SIZE];
        DWORD groupSize = sizeof group;
        wchar_t groupDomain[256];
        DWORD groupDomainSize = sizeof groupDomain / sizeof groupDomain[0];
        SID_NAME_USE groupUse;
        facts.administrator = LookupAccountNameW(nullptr, groups[i].lgrui0_name, group, &groupSize, groupDomain,
                                                 &groupDomainSize, &groupUse) &&
                              SidIs(group, "S-1-5-32-544");
    }
    NetApiBufferFree(groups);
    return facts;
}

AccountFacts FactsOf(const std::string& sid)
{
    gAskedAccounts = true;
    AccountFacts facts = AskAccount(sid.c_str(), win32::AccountClock(), gLookup != nullptr ? gLookup : LookUpAccount);
    gUnknownAccounts = gUnknownAccounts || !facts.known;
    return facts;
}

// The scheduler's own account: the service's counted, or else the account
// this process runs as.
bool IsOwnAccount(PSID sid)
{
    if (gServiceCounted) {
        return EqualSid(sid, reinterpret_cast<PSID>(gService)) != FALSE;
    }
    PSID running = win32::RunningAccount();
    return running != nullptr && EqualSid(sid, running);
}

// The service's account that may change only what the scheduler writes.
bool IsLimitedService(PSID sid)
{
    return gServiceLimited && IsOwnAccount(sid);
}

// The rule's accounts, the scheduler's own account where the rule trusts it
// with `scope`, and the members of the Administrators group, as their kept
// facts say.
bool IsTrusted(PSID sid, PSID owner, Scope scope)
{
    for (const char* trusted : kTrustedSids) {
        if (SidIs(sid, trusted)) {
            return true;
        }
    }
    if (SidIs(sid, kOwnerRightsSid)) {
        return owner != nullptr && IsTrusted(owner, nullptr, scope);
    }
    if (IsOwnAccount(sid) && (!gServiceLimited || scope == Scope::WhatItWrites)) {
        return true;
    }
    std::string text = TextOf(sid);
    return MayBeUser(text) && FactsOf(text).administrator;
}

bool IsPlaceholder(PSID sid)
{
    for (const char* creator : kCreatorSids) {
        if (SidIs(sid, creator)) {
            return true;
        }
    }
    return false;
}

// An account that may be a user by its kept facts; any other as the system
// names it, which asks no one.
void Name(PSID sid, TrustVerdict* verdict)
{
    verdict->ownAccount = IsLimitedService(sid);
    std::string text = TextOf(sid);
    std::snprintf(verdict->identity, sizeof verdict->identity, "%s", text.c_str());
    std::snprintf(verdict->account, sizeof verdict->account, "%s", text.c_str());
    if (MayBeUser(text)) {
        AccountFacts facts = FactsOf(text);
        verdict->unconfirmed = !facts.known;
        if (facts.name[0] != '\0') {
            std::snprintf(verdict->account, sizeof verdict->account, "%s", facts.name);
        }
        return;
    }
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        std::snprintf(verdict->account, sizeof verdict->account, domain[0] != '\0' ? "%s\\%s" : "%s%s", domain, name);
    }
}

// The first account besides the trusted ones that owns the object or may
// change it by `rights`; false when there is none. A service's account that
// the rule limits may hold `serviceRights` of them where `scope` is what
// runs, and no more. A deny is not weighed: an allow that a deny takes back
// is refused all the same, as an access list that needs one is not one to
// trust.
bool FindUntrusted(PSECURITY_DESCRIPTOR descriptor, DWORD rights, Scope scope, DWORD serviceRights,
                   TrustVerdict* verdict)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr &&
        !IsTrusted(owner, nullptr, scope)) {
        Name(owner, verdict);
        return true;
    }
    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
        // No access list: everyone may do everything.
        std::snprintf(verdict->account, sizeof verdict->account, "Everyone");
        std::snprintf(verdict->identity, sizeof verdict->identity, "S-1-1-0");
        return true;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header)) ||
            (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) ||
            (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        ACCESS_ALLOWED_ACE* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & rights) == 0 || IsPlaceholder(sid)) {
            continue;
        }
        if (scope == Scope::WhatRuns && IsLimitedService(sid) && (allowed->Mask & rights & ~serviceRights) == 0) {
            continue;
        }
        if (!IsTrusted(sid, owner, scope)) {
            Name(sid, verdict);
            return true;
        }
    }
    return false;
}

// The descriptor's bytes, with their length, for telling a change.
void AppendBytes(PSECURITY_DESCRIPTOR descriptor, std::string* seen)
{
    DWORD length = descriptor != nullptr ? GetSecurityDescriptorLength(descriptor) : 0;
    seen->append(std::to_string(length)).append(":");
    seen->append(static_cast<const char*>(descriptor != nullptr ? descriptor : ""), length);
}

// Whether the token of this process holds the Administrators group, enabled:
// an administrator's, which may change everything in any case.
bool HoldsAdministrators()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    alignas(TOKEN_GROUPS) BYTE buffer[8 * 1024];
    DWORD size = 0;
    bool holds = false;
    if (GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &size)) {
        const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer);
        for (DWORD i = 0; i < groups->GroupCount && !holds; ++i) {
            DWORD attributes = groups->Groups[i].Attributes;
            holds = (attributes & SE_GROUP_ENABLED) != 0 && (attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0 &&
                    SidIs(groups->Groups[i].Sid, kAdministratorsSid);
        }
    }
    CloseHandle(token);
    return holds;
}

// The SIDs a service's account `account` acts as: its own, the groups of
// every service, and for SYSTEM the Administrators, which its token holds.
bool ActsAs(PSID account, PSID sid)
{
    if (EqualSid(sid, account)) {
        return true;
    }
    for (const char* group : kServiceGroupSids) {
        if (SidIs(sid, group)) {
            return true;
        }
    }
    return SidIs(account, kSystemSid) && SidIs(sid, kAdministratorsSid);
}

// The file's descriptor read by a handle opened for nothing but that; null,
// with the system's code, when it cannot be.
PSECURITY_DESCRIPTOR DescriptorOfPath(const std::string& path, DWORD* error)
{
    HANDLE handle = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return nullptr;
    }
    PSECURITY_DESCRIPTOR descriptor = win32::ReadDescriptor(handle, error);
    CloseHandle(handle);
    return descriptor;
}

AccountMay ServiceMayByPath(const std::string& path, DWORD wanted)
{
    DWORD error = ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR descriptor = DescriptorOfPath(path, &error);
    if (descriptor == nullptr) {
        return AccountMay::Unknown;
    }
    AccountMay may = win32::ServiceMay(descriptor, wanted);
    LocalFree(descriptor);
    return may;
}

}  // namespace

namespace win32 {

DWORD RightsOfService(PSECURITY_DESCRIPTOR descriptor)
{
    PSID account = reinterpret_cast<PSID>(gService);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
        return FILE_ALL_ACCESS;  // no access list: everyone may do everything
    }
    PSID owner = nullptr;
    bool owns =
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr && ActsAs(account, owner);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD granted = 0;
    DWORD denied = 0;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header)) || (header->AceFlags & INHERIT_ONLY_ACE) != 0 ||
            (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)) {
            continue;
        }
        // An allowed and a denied entry have the same layout.
        ACCESS_ALLOWED_ACE* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &entry->SidStart;
        if (!ActsAs(account, sid) && !(owns && SidIs(sid, kOwnerRightsSid))) {
            continue;
        }
        DWORD mask = entry->Mask;
        MapGenericMask(&mask, &mapping);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            denied |= mask & ~granted;
        } else {
            granted |= mask & ~denied;
        }
    }
    return granted;
}

AccountMay ServiceMay(PSECURITY_DESCRIPTOR descriptor, DWORD wanted)
{
    if (!gServiceCounted) {
        return AccountMay::Unknown;
    }
    return (RightsOfService(descriptor) & wanted) == wanted ? AccountMay::Yes : AccountMay::No;
}

void ForgetServiceAccount()
{
    gServiceCounted = false;
    gServiceLimited = false;
}

PSID RunningAccount()
{
    static BYTE account[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    static bool read = false;
    if (!read) {
        HANDLE token = nullptr;
        DWORD size = 0;
        read = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
               GetTokenInformation(token, TokenUser, account, sizeof account, &size);
        if (token != nullptr) {
            CloseHandle(token);
        }
    }
    return read ? reinterpret_cast<TOKEN_USER*>(account)->User.Sid : nullptr;
}

std::string NameOfAccount(PSID sid)
{
    TrustVerdict named;
    Name(sid, &named);
    return named.account;
}

PSECURITY_DESCRIPTOR OwnFileDescriptor()
{
    return OwnDescriptor("");
}

PSECURITY_DESCRIPTOR OwnDescriptor(const char* inheritance)
{
    char* running = nullptr;
    PSID sid = RunningAccount();
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &running)) {
        return nullptr;
    }
    char sddl[256];
    std::snprintf(sddl, sizeof sddl, "D:P(A;%s;FA;;;SY)(A;%s;FA;;;BA)(A;%s;FA;;;%s)", inheritance, inheritance,
                  inheritance, running);
    LocalFree(running);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    return descriptor;
}

void JudgeDescriptors(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, PSECURITY_DESCRIPTOR parent,
                      const char* parentPath, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    // A file says what runs; a folder judged by itself is one the scheduler writes in.
    Scope scope = file != nullptr ? Scope::WhatRuns : Scope::WhatItWrites;
    if (file != nullptr && FindUntrusted(file, kFileChangeRights, scope, 0, verdict)) {
        verdict->trust = Trust::Untrusted;
        verdict->place = TrustPlace::Itself;
    } else if (FindUntrusted(folder, kFolderChangeRights, scope, kServiceFolderRights, verdict)) {
        verdict->trust = Trust::Untrusted;
        verdict->place = file != nullptr ? TrustPlace::ItsFolder : TrustPlace::Itself;
    } else if (parent != nullptr && FindUntrusted(parent, kParentChangeRights, scope, 0, verdict)) {
        verdict->trust = Trust::Untrusted;
        verdict->place = TrustPlace::OtherFolder;
        std::snprintf(verdict->where, sizeof verdict->where, "%s", parentPath);
    }
}

void JudgeDescriptorsKept(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, PSECURITY_DESCRIPTOR parent,
                          const char* parentPath, const std::string& identity, KeptVerdict* kept, TrustVerdict* verdict)
{
    // Judged for the scheduler's account as it is counted now.
    std::string seen = identity + "|" + parentPath + "|" +
                       (gServiceCounted ? TextOf(reinterpret_cast<PSID>(gService)) : "") +
                       (gServiceLimited ? "|limited|" : "|");
    AppendBytes(file, &seen);
    AppendBytes(folder, &seen);
    AppendBytes(parent, &seen);
    int64_t now = AccountClock();
    if (kept->made && kept->seen == seen && !kept->unknownAccounts &&
        (!kept->askedAccounts || now - kept->at < kAccountFactsLifetimeMs)) {
        *verdict = kept->verdict;
        return;
    }
    gAskedAccounts = false;
    gUnknownAccounts = false;
    JudgeDescriptors(file, folder, parent, parentPath, verdict);
    kept->seen = std::move(seen);
    kept->verdict = *verdict;
    kept->made = true;
    kept->askedAccounts = gAskedAccounts;
    kept->unknownAccounts = gUnknownAccounts;
    kept->at = now;
}

void SetAccountLookup(AccountLookup lookup)
{
    gLookup = lookup;
}

int64_t AccountClock()
{
    return static_cast<int64_t>(GetTickCount64());
}

}  // namespace win32

using namespace win32;

bool PlatformCountServiceAccount(const char* sid)
{
    PSID account = nullptr;
    bool given = sid[0] != '\0';
    if (given ? !ConvertStringSidToSidA(sid, &account) : (account = RunningAccount()) == nullptr) {
        return false;
    }
    bool copied = CopySid(sizeof gService, reinterpret_cast<PSID>(gService), account) != FALSE;
    if (given) {
        LocalFree(account);
    }
    if (!copied) {
        return false;
    }
    gServiceCounted = true;
    gServiceLimited = !SidIs(reinterpret_cast<PSID>(gService), kSystemSid) && (given || !HoldsAdministrators());
    return true;
}

AccountMay PlatformServiceMayRun(const char* path)
{
    return gServiceCounted ? ServiceMayByPath(path, FILE_READ_DATA | FILE_EXECUTE) : AccountMay::Unknown;
}

AccountMay PlatformServiceMayWriteIn(const char* folder, bool* missing)
{
    *missing = false;
    if (!gServiceCounted) {
        return AccountMay::Unknown;
    }
    std::string path = folder;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
        path.pop_back();
    }
    DWORD error = ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR descriptor = DescriptorOfPath(path, &error);
    if (descriptor != nullptr) {
        AccountMay may = ServiceMay(descriptor, FILE_ADD_FILE);
        LocalFree(descriptor);
        return may;
    }
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return AccountMay::Unknown;
    }
    // Not there: the scheduler makes it in its parent.
    *missing = true;
    size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return AccountMay::Unknown;
    }
    std::string parent = path.substr(0, separator + 1);
    if (parent.size() > 3) {
        parent.pop_back();
    }
    return ServiceMayByPath(parent, FILE_ADD_SUBDIRECTORY);
}
