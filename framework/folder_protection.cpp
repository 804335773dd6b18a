// The rights that -install gives the program's folder, and the judgement of
// whether the folder is the program's own to give them to. Windows hands a
// folder's new rights down to everything it holds, so a folder of the
// system's, or one that holds anything of another program's, keeps its
// rights. The folder is judged and changed by one handle (links and
// junctions followed once, to the folder they lead to), and the files in it
// are held while their rights are set by name, so that no other file takes
// a name in between. The rights themselves, for the account the service
// runs as, are framework/folder_rights.cpp's.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "framework/folder_rights.h"
#include "framework/messages.h"
#include "framework/own_files.h"
#include "framework/service_registration.h"
#include "platform/windows_rules/ascii.h"
#include "scheduler/job_settings.h"
#include "scheduler/program_files.h"
#include "scheduler/program_folder.h"
#include "scheduler/settings_file.h"

namespace {

// Where the system keeps the folders of programs and of its users, in both
// views of the registry that a 32-bit program sees on 64-bit Windows.
constexpr char kFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kFolderValues[] = {"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir",
                                         "CommonFilesDir",  "CommonFilesDir (x86)",  "CommonW6432Dir"};
constexpr char kProfilesKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* kProfileValues[] = {"ProfilesDirectory", "ProgramData"};
constexpr int kMostSystemFolders = 24;

enum class FolderUse { Own, Root, System, HoldsSystem, Shared };

struct SystemFolders {
    int count = 0;
    char paths[kMostSystemFolders][kPathSize];
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void WithoutEndSeparator(char* path)
{
    size_t length = std::strlen(path);
    // A root keeps its separator ("C:\"); IsSameOrAbove takes either.
    while (length > 3 && path[length - 1] == '\\') {
        path[--length] = '\0';
    }
}

void Capitals(const char* path, char (&capitals)[kPathSize])
{
    std::snprintf(capitals, sizeof capitals, "%s", path);
    CharUpperBuffA(capitals, static_cast<DWORD>(std::strlen(capitals)));
}

bool SamePath(const char* a, const char* b)
{
    char first[kPathSize];
    char second[kPathSize];
    Capitals(a, first);
    Capitals(b, second);
    return IsSameOrAbove(first, second) && IsSameOrAbove(second, first);
}

// The path of the folder of `handle` as the system resolves it: every link
// and junction followed, without "\\?\" ("\\?\UNC\" as "\\"), without a
// separator at its end but a root's.
bool ResolvedPath(HANDLE handle, char (&path)[kPathSize])
{
    char resolved[kPathSize];
    DWORD length = GetFinalPathNameByHandleA(handle, resolved, sizeof resolved, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof resolved) {
        return false;
    }
    if (std::strncmp(resolved, "\\\\?\\UNC\\", 8) == 0) {
        std::snprintf(path, sizeof path, "\\\\%s", resolved + 8);
    } else if (std::strncmp(resolved, "\\\\?\\", 4) == 0) {
        std::snprintf(path, sizeof path, "%s", resolved + 4);
    } else {
        std::snprintf(path, sizeof path, "%s", resolved);
    }
    WithoutEndSeparator(path);
    return true;
}

// A folder of the system's as it resolves; one that is not there by its
// full name.
void AddSystemFolder(SystemFolders* folders, const char* path)
{
    if (path[0] == '\0' || folders->count == kMostSystemFolders) {
        return;
    }
    char* entry = folders->paths[folders->count];
    HANDLE handle =
        CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool resolved = handle != INVALID_HANDLE_VALUE && ResolvedPath(handle, folders->paths[folders->count]);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    if (!resolved) {
        DWORD length = GetFullPathNameA(path, kPathSize, entry, nullptr);
        if (length == 0 || length >= kPathSize) {
            return;
        }
        WithoutEndSeparator(entry);
    }
    ++folders->count;
}

void AddRegistryFolders(SystemFolders* folders, const char* keyName, REGSAM view, const char* const* names,
                        size_t count)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        char value[kPathSize];
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            continue;
        }
        value[size] = '\0';
        char expanded[kPathSize];
        DWORD length = ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
        if (length != 0 && length <= sizeof expanded) {
            AddSystemFolder(folders, expanded);
        }
    }
    RegCloseKey(key);
}

// The Windows folder, the system folders, the programs folders and their
// common files, ProgramData and the folder of the users' profiles.
void GatherSystemFolders(SystemFolders* folders)
{
    char path[kPathSize];
    UINT length = GetSystemWindowsDirectoryA(path, sizeof path);
    if (length != 0 && length < sizeof path) {
        AddSystemFolder(folders, path);
    }
    length = GetSystemDirectoryA(path, sizeof path);
    if (length != 0 && length < sizeof path) {
        AddSystemFolder(folders, path);
    }
    length = GetSystemWow64DirectoryA(path, sizeof path);  // none on 32-bit Windows
    if (length != 0 && length < sizeof path) {
        AddSystemFolder(folders, path);
    }
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        AddRegistryFolders(folders, kFoldersKey, view, kFolderValues, sizeof kFolderValues / sizeof kFolderValues[0]);
    }
    AddRegistryFolders(folders, kProfilesKey, 0, kProfileValues, sizeof kProfileValues / sizeof kProfileValues[0]);
}

bool IsVolumeRoot(const char* resolved)
{
    if (IsRootPath(resolved)) {
        return true;
    }
    // A volume mounted on a folder has its root there.
    char withSeparator[kPathSize];
    char volume[kPathSize];
    std::snprintf(withSeparator, sizeof withSeparator, "%s\\", resolved);
    if (!GetVolumePathNameA(withSeparator, volume, sizeof volume)) {
        return false;
    }
    WithoutEndSeparator(volume);
    return SamePath(volume, resolved);
}

// The name of the folder of job output that the settings name in the
// program's folder, or "" where they name none there.
void OutputFolderName(const char* directory, char (&name)[kPathSize])
{
    name[0] = '\0';
    char settingsPath[kPathSize];
    int pathLength = std::snprintf(settingsPath, sizeof settingsPath, "%s%s", directory, kSettingsFileName);
    if (pathLength < 0 || static_cast<size_t>(pathLength) >= sizeof settingsPath) {
        return;
    }
    // Read by the handle opened, never through a reparse point, whatever the
    // verdict: the folder's rights are what -install is about to set right,
    // and the name read only tells which of the folder's own entries is the
    // output folder.
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(settingsPath, FileUse::Settings, &verdict);
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(file, settingsPath, &settings, &size)) {
        return;
    }
    JobSettings jobs = ReadJobSettings(settings);
    PlatformCloseSettings(settings);
    if (jobs.output[0] == '\0') {
        return;
    }
    // The folder as the scheduler finds it: a full path, or one in the program's directory.
    char joined[kPathSize];
    int written =
        std::snprintf(joined, sizeof joined, "%s%s", PlatformIsFullPath(jobs.output) ? "" : directory, jobs.output);
    if (written < 0 || static_cast<size_t>(written) >= sizeof joined) {
        return;
    }
    WithoutEndSeparator(joined);
    char full[kPathSize];
    char folder[kPathSize];
    char* last = nullptr;
    DWORD length = GetFullPathNameA(joined, sizeof full, full, &last);
    DWORD folderLength = GetFullPathNameA(directory, sizeof folder, folder, nullptr);
    if (length == 0 || length >= sizeof full || last == nullptr || last == full || folderLength == 0 ||
        folderLength >= sizeof folder) {
        return;
    }
    last[-1] = '\0';  // the folder that holds it
    WithoutEndSeparator(folder);
    if (SamePath(full, folder)) {
        std::snprintf(name, sizeof name, "%s", last);
    }
}

// The name of a folder's entry in the system's code page; false when it is
// not plain ASCII, which no name of VeskNT's is.
bool EntryName(const FILE_ID_BOTH_DIR_INFO& entry, char (&name)[kPathSize])
{
    int units = static_cast<int>(entry.FileNameLength / sizeof(WCHAR));
    bool ascii = units < static_cast<int>(sizeof name);
    for (int i = 0; i < units && ascii; ++i) {
        ascii = entry.FileName[i] < 0x80;
    }
    int length = WideCharToMultiByte(CP_ACP, 0, entry.FileName, units, name, sizeof name - 1, nullptr, nullptr);
    name[length > 0 ? length : 0] = '\0';
    return ascii;
}

// True for a file with no other name: not a folder, a link or a junction,
// and no hard link elsewhere, whose rights would reach whatever else it is.
bool IsFileOfOneName(const char* path)
{
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool plain = GetFileInformationByHandle(handle, &information) &&
                 (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                 information.nNumberOfLinks == 1;
    CloseHandle(handle);
    return plain;
}

struct EntryRule {
    const char* program;  // the program's file name
    const char* output;   // the output folder's name, or ""
};
enum class Contents { Own, Foreign, Unreadable };

Contents JudgeEntries(const char* folderPath, HANDLE folder, const EntryRule* rule, const char* prefix,
                      char (&what)[kPathSize]);

// The folder of job output counts when it is a real folder that holds only
// files of one name each; what they are called is the scheduler's concern.
Contents JudgeOutputFolder(const char* path, const char* name, char (&what)[kPathSize])
{
    HANDLE folder = CreateFileA(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return Contents::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION information;
    Contents contents = Contents::Foreign;
    if (!GetFileInformationByHandle(folder, &information)) {
        contents = Contents::Unreadable;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        contents = JudgeEntries(path, folder, nullptr, name, what);
    }
    if (contents == Contents::Foreign && what[0] == '\0') {
        std::snprintf(what, sizeof what, "%s", name);
    }
    DWORD error = GetLastError();  // what made it unreadable, kept past the close
    CloseHandle(folder);
    SetLastError(error);
    return contents;
}

// Calls `visit(name, ascii, attributes)` for each entry of the folder of
// `folder` but "." and "..", with its name in the system's code page, until
// `visit` returns false. Contents::Own when every entry was visited,
// Foreign when `visit` stopped, Unreadable (the error set) when the listing
// failed.
template <typename Visit>
Contents ForEachEntry(HANDLE folder, Visit visit)
{
    alignas(LONGLONG) BYTE buffer[16 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileIdBothDirectoryInfo;
        for (DWORD offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            char name[kPathSize];
            bool ascii = EntryName(*entry, name);
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                !visit(name, ascii, entry->FileAttributes)) {
                return Contents::Foreign;
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            offset += entry->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES ? Contents::Own : Contents::Unreadable;
}

// Judges what the folder of `folder` holds, by `rule` (VeskNT's own names),
// or without one (the output folder: any file of one name). `what` receives
// the first entry that is not VeskNT's own, behind `prefix`.
Contents JudgeEntries(const char* folderPath, HANDLE folder, const EntryRule* rule, const char* prefix,
                      char (&what)[kPathSize])
{
    Contents output = Contents::Own;
    Contents contents = ForEachEntry(folder, [&](const char* name, bool ascii, DWORD attributes) {
        bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        char path[kPathSize];
        int length = std::snprintf(path, sizeof path, "%s\\%s", folderPath, name);
        bool fits = length > 0 && static_cast<size_t>(length) < sizeof path;
        bool own = false;
        if (!ascii || isLink || !fits) {
            own = false;
        } else if (isFolder) {
            own = rule != nullptr && rule->output[0] != '\0' && EqualsIgnoringAsciiCase(name, rule->output);
            if (own) {
                output = JudgeOutputFolder(path, name, what);
                if (output != Contents::Own) {
                    return false;
                }
            }
        } else {
            own = (rule == nullptr || IsOwnFileName(name, rule->program)) && IsFileOfOneName(path);
        }
        if (!own) {
            std::snprintf(what, sizeof what, "%s%s%s", prefix, prefix[0] != '\0' ? "\\" : "", name);
        }
        return own;
    });
    return output != Contents::Own ? output : contents;
}

// Whether the folder of `folder`, which resolves to `resolved`, is this
// program's own: `what` receives the system's folder it is or holds, or the
// first entry of it that is not VeskNT's. Unreadable leaves the error set.
// `output` receives the name of the output folder that the settings name in
// the folder, or "".
FolderUse JudgeFolder(HANDLE folder, const char* resolved, const char* directory, const char* program,
                      char (&output)[kPathSize], char (&what)[kPathSize], bool* unreadable)
{
    output[0] = '\0';
    *unreadable = false;
    what[0] = '\0';
    if (IsVolumeRoot(resolved)) {
        return FolderUse::Root;
    }
    SystemFolders systemFolders;
    GatherSystemFolders(&systemFolders);
    char mine[kPathSize];
    Capitals(resolved, mine);
    for (int i = 0; i < systemFolders.count; ++i) {
        char theirs[kPathSize];
        Capitals(systemFolders.paths[i], theirs);
        if (IsSameOrAbove(mine, theirs)) {
            std::snprintf(what, sizeof what, "%s", systemFolders.paths[i]);
            return IsSameOrAbove(theirs, mine) ? FolderUse::System : FolderUse::HoldsSystem;
        }
    }
    OutputFolderName(directory, output);
    EntryRule rule{program, output};
    Contents contents = JudgeEntries(resolved, folder, &rule, "", what);
    *unreadable = contents == Contents::Unreadable;
    return contents == Contents::Own ? FolderUse::Own : FolderUse::Shared;
}

// The access list of `sddl`.
PSECURITY_DESCRIPTOR Descriptor(const char* sddl, PACL* acl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(descriptor, &present, acl, &defaulted);
    return descriptor;
}

// Sets the access list of `sddl` on the entry `name` of the folder
// `resolved`: beside what it inherits on a file of one name, or as a
// protected list of its own on a real folder (`folder`). The entry is held
// meanwhile without sharing its deletion, so that no other entry can take
// its name, and nothing else under its name is changed.
// ERROR_FILE_NOT_FOUND where there is none such.
DWORD SetEntryRights(const char* resolved, const char* name, const char* sddl, bool folder)
{
    char path[kPathSize];
    int length = std::snprintf(path, sizeof path, "%s\\%s", resolved, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    HANDLE held = CreateFileA(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    DWORD error = ERROR_FILE_NOT_FOUND;
    DWORD wanted = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (GetFileInformationByHandle(held, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == wanted &&
        (folder || information.nNumberOfLinks == 1)) {
        PACL acl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = Descriptor(sddl, &acl);
        DWORD protection = folder ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
        error = descriptor == nullptr
                    ? GetLastError()
                    : SetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                                            nullptr, acl, nullptr);
        LocalFree(descriptor);
    }
    CloseHandle(held);
    return error;
}

// Hands the folder to the administrators, so that its owner may change the
// list again, where the system lets this account do so; by a second handle
// that is the same folder as the first.
void GiveToAdministrators(HANDLE folder, const char* resolved)
{
    HANDLE owner = CreateFileA(resolved, WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (owner == INVALID_HANDLE_VALUE) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    PSID administrators = nullptr;
    if (GetFileInformationByHandle(folder, &first) && GetFileInformationByHandle(owner, &second) &&
        first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
        first.nFileIndexLow == second.nFileIndexLow && ConvertStringSidToSidA("S-1-5-32-544", &administrators)) {
        SetSecurityInfo(owner, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators, nullptr, nullptr, nullptr);
        LocalFree(administrators);
    }
    CloseHandle(owner);
}

// Gives the folder and each of its entries the rights of its part for the
// service's account `account` (framework/folder_rights.h); the installer's
// files keep theirs.
DWORD SetFolderRights(HANDLE folder, const char* resolved, const char* program, const char* output, const char* account)
{
    char sddl[kRightsTextSize];
    FolderPartRights(FolderPart::Folder, account, sddl);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = Descriptor(sddl, &acl);
    if (descriptor == nullptr) {
        return GetLastError();
    }
    DWORD error =
        SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, acl, nullptr);
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    GiveToAdministrators(folder, resolved);
    Contents listed = ForEachEntry(folder, [&](const char* name, bool, DWORD attributes) {
        bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        OwnFile kind = isFolder ? OwnFile::None : OwnFileOf(name, program);
        if (isFolder && output[0] != '\0' && EqualsIgnoringAsciiCase(name, output)) {
            FolderPartRights(FolderPart::OutputFolder, account, sddl);
        } else if (kind == OwnFile::Program || kind == OwnFile::Configuration || kind == OwnFile::Written) {
            FolderPart part = kind == OwnFile::Program         ? FolderPart::Program
                              : kind == OwnFile::Configuration ? FolderPart::Configuration
                                                               : FolderPart::Written;
            FolderPartRights(part, account, sddl);
        } else {
            return true;  // the installer's notes and examples, as it left them
        }
        DWORD entryError = SetEntryRights(resolved, name, sddl, isFolder);
        if (error == ERROR_SUCCESS && entryError != ERROR_FILE_NOT_FOUND) {
            error = entryError;
        }
        return true;
    });
    if (listed == Contents::Unreadable && error == ERROR_SUCCESS) {
        error = GetLastError();
    }
    return error;
}

}  // namespace

DWORD ProtectProgramFolder(const char* program, const ServiceAccount& account, const char* accountSid)
{
    // The folder of `program`, with its separator, and the program's own name.
    const char* programName = std::strrchr(program, '\\');
    char directory[kPathSize];
    if (programName == nullptr || static_cast<size_t>(++programName - program) >= sizeof directory) {
        SetLastError(ERROR_BAD_PATHNAME);
        return ReportFailure(kConsoleProtectFailed);
    }
    std::snprintf(directory, sizeof directory, "%.*s", static_cast<int>(programName - program), program);
    char folderName[kPathSize];
    std::snprintf(folderName, sizeof folderName, "%s", directory);
    WithoutEndSeparator(folderName);  // as the messages name it
    // Without shared deletion: the folder is neither renamed nor removed
    // while it is judged and changed.
    HANDLE folder =
        CreateFileA(directory, READ_CONTROL | WRITE_DAC | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    char resolved[kPathSize];
    if (folder == INVALID_HANDLE_VALUE || !ResolvedPath(folder, resolved)) {
        DWORD error = GetLastError();
        if (folder != INVALID_HANDLE_VALUE) {
            CloseHandle(folder);
        }
        SetLastError(error);
        return ReportFailure(kConsoleProtectFailed);
    }
    char output[kPathSize];
    char what[kPathSize];
    bool unreadable = false;
    FolderUse use = JudgeFolder(folder, resolved, directory, programName, output, what, &unreadable);
    DWORD error = unreadable ? GetLastError() : ERROR_SUCCESS;
    if (use == FolderUse::Own) {
        error = SetFolderRights(folder, resolved, programName, output, accountSid);
    }
    CloseHandle(folder);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return ReportFailure(kConsoleProtectFailed);
    }
    switch (use) {
    case FolderUse::Own:
        if (accountSid[0] == '\0') {
            Print(kConsoleFolderProtected, folderName);
        } else {
            Print(kConsoleFolderProtectedForAccount, folderName, account.name);
        }
        break;
    case FolderUse::Root:
        Print(kConsoleFolderIsRoot, folderName);
        break;
    case FolderUse::System:
        Print(kConsoleFolderIsSystem, folderName);
        break;
    case FolderUse::HoldsSystem:
        Print(kConsoleFolderHoldsSystem, folderName, what);
        break;
    case FolderUse::Shared:
        Print(kConsoleFolderIsShared, folderName, what);
        break;
    }
    return NO_ERROR;
}
