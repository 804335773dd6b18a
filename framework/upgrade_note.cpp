// The note of an upgrade, written with the system's profile writer and read
// back through one handle: the handle's own type, link count, age and
// security decide whether the note counts, and its bytes are what is read.
// Its security passes when only the accounts that the scheduler trusts own
// it and may change it or its folder; the check is kept here, small, as the
// installer's steps judge no file but this one.
#include "framework/upgrade_note.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "framework/account_sid.h"
#include "framework/messages.h"
#include "framework/service_registration.h"
#include "framework/service_status.h"
#include "platform/windows_rules/profile_reader.h"
#include "platform/windows_rules/profile_text.h"

namespace {

constexpr char kNoteFileName[] = "VeskNT.upgrade";
constexpr char kNoteSection[] = "Upgrade";
constexpr char kNoteRegistered[] = "Registered";
constexpr char kNoteRunning[] = "Running";
constexpr char kNoteStartType[] = "StartType";
constexpr char kNoteOlderRemoved[] = "OlderRemoved";
constexpr char kNoteAccount[] = "Account";
// A note older than this is of an upgrade that failed, and counts no more.
constexpr uint64_t kNoteLifetime = 10ull * 60 * 10000000;  // ten minutes, in 100 ns
// The note holds three short lines; anything longer is read this far.
constexpr DWORD kLongestNote = 1024;

uint64_t Ticks(const FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// A number of the note, or `fallback` where it has none.
DWORD NoteNumber(const char* text, size_t length, const char* key, DWORD fallback)
{
    char value[16];
    ReadProfileString(text, length, kNoteSection, key, "", value, sizeof value);
    if (value[0] < '0' || value[0] > '9') {
        return fallback;
    }
    DWORD number = 0;
    for (const char* digit = value; *digit >= '0' && *digit <= '9' && number < 100000; ++digit) {
        number = number * 10 + static_cast<DWORD>(*digit - '0');
    }
    return number;
}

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
constexpr DWORD kFolderChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool SidIsOneOf(PSID sid, const char* const* texts, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        PSID other = nullptr;
        if (ConvertStringSidToSidA(texts[i], &other)) {
            bool equal = EqualSid(sid, other) != FALSE;
            LocalFree(other);
            if (equal) {
                return true;
            }
        }
    }
    return false;
}

// The account this process runs as, read once.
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

bool IsTrusted(PSID sid, PSID owner)
{
    if (SidIsOneOf(sid, kTrustedSids, sizeof kTrustedSids / sizeof kTrustedSids[0])) {
        return true;
    }
    const char* ownerRights[] = {kOwnerRightsSid};
    if (SidIsOneOf(sid, ownerRights, 1)) {
        return owner != nullptr && IsTrusted(owner, nullptr);
    }
    PSID running = RunningAccount();
    return running != nullptr && EqualSid(sid, running);
}

void NameAccount(PSID sid, char (&account)[256])
{
    char name[128];
    char domain[128];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    char* text = nullptr;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        std::snprintf(account, sizeof account, domain[0] != '\0' ? "%s\\%s" : "%s%s", domain, name);
    } else if (ConvertSidToStringSidA(sid, &text)) {
        std::snprintf(account, sizeof account, "%s", text);
        LocalFree(text);
    } else {
        std::snprintf(account, sizeof account, "?");
    }
}

// What the service's account may do in the program's folder besides reading
// it: make files and folders there, which changes no file it did not make.
constexpr DWORD kMakeFiles = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

// The first account besides the trusted ones that owns the object of
// `descriptor` or may change it by `rights`, in `account`; false when there
// is none. `maker`, where given, may make files in it and no more. A deny is
// not weighed, as in the scheduler's own rule.
bool FindUntrusted(PSECURITY_DESCRIPTOR descriptor, DWORD rights, PSID maker, char (&account)[256])
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr && !IsTrusted(owner, nullptr)) {
        NameAccount(owner, account);
        return true;
    }
    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
        std::snprintf(account, sizeof account, "Everyone");  // no access list: everyone may do everything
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
        bool makesFilesOnly = maker != nullptr && EqualSid(sid, maker) && (allowed->Mask & rights & ~kMakeFiles) == 0;
        if ((allowed->Mask & rights) != 0 && !makesFilesOnly &&
            !SidIsOneOf(sid, kCreatorSids, sizeof kCreatorSids / sizeof kCreatorSids[0]) && !IsTrusted(sid, owner)) {
            NameAccount(sid, account);
            return true;
        }
    }
    return false;
}

// The folder of the note, as its verdict needs it; null when it cannot be read.
PSECURITY_DESCRIPTOR FolderDescriptorOf(const char* path)
{
    char folder[kPathSize];
    const char* separator = std::strrchr(path, '\\');
    if (separator == nullptr || static_cast<size_t>(separator - path) + 2 > sizeof folder) {
        return nullptr;
    }
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(separator - path + 1), path);
    HANDLE handle = CreateFileA(folder, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        descriptor = nullptr;
    }
    CloseHandle(handle);
    return descriptor;
}

// Why the note of handle `note` does not count, in `reason`; false when it counts.
bool RefuseNote(HANDLE note, const char* path, char (&reason)[384])
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(note, &information)) {
        char errorText[kErrorTextSize];
        std::snprintf(reason, sizeof reason, kNoteUnreadable, GetErrorText(errorText, kErrorTextSize));
        return true;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        std::snprintf(reason, sizeof reason, "%s", kNoteNotAFile);
        return true;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || information.nNumberOfLinks != 1) {
        std::snprintf(reason, sizeof reason, "%s", kNoteIsLink);
        return true;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t written = Ticks(information.ftLastWriteTime);
    if (Ticks(now) < written || Ticks(now) - written >= kNoteLifetime) {
        std::snprintf(reason, sizeof reason, "%s", kNoteTooOld);
        return true;
    }
    PSECURITY_DESCRIPTOR file = nullptr;
    DWORD error = GetSecurityInfo(note, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, nullptr, &file);
    PSECURITY_DESCRIPTOR folder = error == ERROR_SUCCESS ? FolderDescriptorOf(path) : nullptr;
    if (folder == nullptr) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
        char errorText[kErrorTextSize];
        std::snprintf(reason, sizeof reason, kNoteUnreadable, GetErrorText(errorText, kErrorTextSize));
        LocalFree(file);
        return true;
    }
    // The service's account, where it is not LocalSystem, may make files in
    // the folder (framework/folder_rights.h).
    ServiceAccount service;
    char serviceSid[kSidTextSize];
    PSID maker = nullptr;
    if (RegisteredServiceAccount(&service) && service.kind != AccountKind::LocalSystem &&
        FindAccountSid(service, serviceSid) == NO_ERROR) {
        ConvertStringSidToSidA(serviceSid, &maker);
    }
    char account[256];
    bool untrusted = FindUntrusted(file, kFileChangeRights, nullptr, account) ||
                     FindUntrusted(folder, kFolderChangeRights, maker, account);
    LocalFree(maker);
    LocalFree(file);
    LocalFree(folder);
    if (untrusted) {
        std::snprintf(reason, sizeof reason, kNoteChangeable, account);
    }
    return untrusted;
}

}  // namespace

bool UpgradeNotePath(const char* directory, char (&path)[kPathSize])
{
    int length = std::snprintf(path, sizeof path, "%s%s", directory, kNoteFileName);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

bool OwnUpgradeNotePath(char (&path)[kPathSize])
{
    char directory[kPathSize];
    return PlatformProgramDirectory(directory, sizeof directory) && UpgradeNotePath(directory, path);
}

bool WriteUpgradeNote(const char* path, const UpgradeNote& note)
{
    char startType[16];
    std::snprintf(startType, sizeof startType, "%lu", static_cast<unsigned long>(note.startType));
    return WritePrivateProfileStringA(kNoteSection, kNoteRegistered, note.registered ? "1" : "0", path) &&
           WritePrivateProfileStringA(kNoteSection, kNoteRunning, note.running ? "1" : "0", path) &&
           WritePrivateProfileStringA(kNoteSection, kNoteStartType, startType, path) &&
           WritePrivateProfileStringA(kNoteSection, kNoteOlderRemoved, note.olderRemoved ? "1" : "0", path) &&
           WritePrivateProfileStringA(kNoteSection, kNoteAccount, note.account, path);
}

void NoteOlderRemoved(const char* path)
{
    WritePrivateProfileStringA(kNoteSection, kNoteOlderRemoved, "1", path);
}

NoteReading ReadUpgradeNote(const char* path, UpgradeNote* note)
{
    // Read sharing alone: while the note is judged and read, nothing can
    // write, rename or delete it.
    HANDLE handle = CreateFileA(path, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    char reason[384];
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return NoteReading::None;
        }
        char errorText[kErrorTextSize];
        std::snprintf(reason, sizeof reason, kNoteUnreadable, GetErrorText(errorText, kErrorTextSize));
        Print(kConsoleNoteIgnored, path, reason);
        return NoteReading::Ignored;
    }
    if (RefuseNote(handle, path, reason)) {
        CloseHandle(handle);
        Print(kConsoleNoteIgnored, path, reason);
        return NoteReading::Ignored;
    }
    char raw[kLongestNote];
    DWORD read = 0;
    bool whole = ReadFile(handle, raw, sizeof raw, &read, nullptr) != FALSE;
    CloseHandle(handle);
    if (!whole) {
        char errorText[kErrorTextSize];
        std::snprintf(reason, sizeof reason, kNoteUnreadable, GetErrorText(errorText, kErrorTextSize));
        Print(kConsoleNoteIgnored, path, reason);
        return NoteReading::Ignored;
    }
    char text[kLongestNote / 2 * 3 + 1];  // DecodedProfileTextSize(kLongestNote): UTF-16 as UTF-8
    size_t length = DecodeProfileText(raw, read, text);
    // A note of an older version has no Registered: it was written only for a
    // registered service.
    note->registered = NoteNumber(text, length, kNoteRegistered, 1) == 1;
    note->running = NoteNumber(text, length, kNoteRunning, 0) == 1;
    note->startType = NoteNumber(text, length, kNoteStartType, SERVICE_DEMAND_START);
    note->olderRemoved = NoteNumber(text, length, kNoteOlderRemoved, 0) == 1;
    ReadProfileString(text, length, kNoteSection, kNoteAccount, "", note->account, sizeof note->account);
    return NoteReading::Taken;
}

void DeleteUpgradeNote(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        DeleteFileA(path);
    }
}
