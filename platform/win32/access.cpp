// Who may change a file and its folder, read from their owners and access
// lists; and the descriptor of a file that only the system, the
// administrators and this account may open. Runs on the scheduler's thread
// and in the table check.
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

// What lets an account change a file, or what a folder holds.
constexpr DWORD kFileChangeRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kFolderChangeRights =
    FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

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

bool IsAdministratorsMember(PSID sid)
{
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use) || use != SidTypeUser) {
        return false;
    }
    wchar_t account[520];
    std::swprintf(account, sizeof account / sizeof account[0], L"%hs\\%hs", domain, name);
    LOCALGROUP_USERS_INFO_0* groups = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    if (NetUserGetLocalGroups(nullptr, account, 0, LG_INCLUDE_INDIRECT, reinterpret_cast<BYTE**>(&groups),
                              MAX_PREFERRED_LENGTH, &read, &total) != NERR_Success) {
        return false;
    }
    bool member = false;
    for (DWORD i = 0; i < read && !member; ++i) {
        BYTE group[SECURITY_MAX_SID_SIZE];
        DWORD groupSize = sizeof group;
        wchar_t groupDomain[256];
        DWORD groupDomainSize = sizeof groupDomain / sizeof groupDomain[0];
        SID_NAME_USE groupUse;
        member = LookupAccountNameW(nullptr, groups[i].lgrui0_name, group, &groupSize, groupDomain, &groupDomainSize,
                                    &groupUse) &&
                 SidIs(group, "S-1-5-32-544");
    }
    NetApiBufferFree(groups);
    return member;
}

bool IsTrusted(PSID sid, PSID owner)
{
    for (const char* trusted : kTrustedSids) {
        if (SidIs(sid, trusted)) {
            return true;
        }
    }
    if (SidIs(sid, kOwnerRightsSid)) {
        return owner != nullptr && IsTrusted(owner, nullptr);
    }
    PSID running = win32::RunningAccount();
    return (running != nullptr && EqualSid(sid, running)) || IsAdministratorsMember(sid);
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

void Name(PSID sid, TrustVerdict* verdict)
{
    char* text = nullptr;
    if (ConvertSidToStringSidA(sid, &text)) {
        std::snprintf(verdict->identity, sizeof verdict->identity, "%s", text);
        LocalFree(text);
    }
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        std::snprintf(verdict->account, sizeof verdict->account, domain[0] != '\0' ? "%s\\%s" : "%s%s", domain, name);
    } else {
        std::snprintf(verdict->account, sizeof verdict->account, "%s", verdict->identity);
    }
}

// The first account besides the trusted ones that owns the object or may
// change it by `rights`; false when there is none. A deny is not weighed:
// an allow that a deny takes back is refused all the same, as an access list
// that needs one is not one to trust.
bool FindUntrusted(PSECURITY_DESCRIPTOR descriptor, DWORD rights, TrustVerdict* verdict)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr && !IsTrusted(owner, nullptr)) {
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
        if ((allowed->Mask & rights) != 0 && !IsPlaceholder(sid) && !IsTrusted(sid, owner)) {
            Name(sid, verdict);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace win32 {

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

void JudgeDescriptors(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, TrustVerdict* verdict)
{
    verdict->trust = Trust::Trusted;
    verdict->byFolder = false;
    verdict->account[0] = verdict->identity[0] = '\0';
    verdict->error = 0;
    if (FindUntrusted(file, kFileChangeRights, verdict)) {
        verdict->trust = Trust::Untrusted;
    } else if (FindUntrusted(folder, kFolderChangeRights, verdict)) {
        verdict->trust = Trust::Untrusted;
        verdict->byFolder = true;
    }
}

}  // namespace win32

void PlatformJudgeFile(const char* path, TrustVerdict* verdict)
{
    char folder[kPathSize];
    const char* separator = std::strrchr(path, '\\');
    size_t length = separator != nullptr ? static_cast<size_t>(separator - path) + 1 : 0;
    if (length == 0 || length >= sizeof folder) {
        std::snprintf(folder, sizeof folder, ".\\");
    } else {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR file = nullptr;
    PSECURITY_DESCRIPTOR directory = nullptr;
    DWORD error = GetNamedSecurityInfoA(path, SE_FILE_OBJECT, kWanted, nullptr, nullptr, nullptr, nullptr, &file);
    if (error == ERROR_SUCCESS) {
        error = GetNamedSecurityInfoA(folder, SE_FILE_OBJECT, kWanted, nullptr, nullptr, nullptr, nullptr, &directory);
    }
    if (error == ERROR_SUCCESS) {
        win32::JudgeDescriptors(file, directory, verdict);
    } else {
        *verdict = {Trust::Unreadable, false, "", "", error};
        SetLastError(error);
    }
    LocalFree(file);
    LocalFree(directory);
}
