// Job output on Windows: an anonymous pipe per captured job, its write end
// the child's output and error streams, its read end read on a thread of
// its own per job (the capture's reader, which ends at the pipe's end and
// makes the run's file, and removes the oldest, in the output folder). The
// scheduler's thread makes, opens and judges the folder.
//
// The folder is held, for as long as a capture may use it, by a handle that
// does not share its deletion, so that no one may rename or remove it, nor
// so put another in its place, meanwhile. Its files are made and opened
// relative to that handle (NtCreateFile with the handle as the root of the
// name, as openat natively), never through a reparse point
// (FILE_OPEN_REPARSE_POINT), and each handle is checked to be a plain file;
// a file is removed only when its own handle shows a plain file of a
// trusted owner, through that handle.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/capture/output_capture.h"
#include "platform/capture/pipe_read.h"
#include "platform/win32/internal.h"

using namespace win32;

namespace {

constexpr DWORD kReaderStackSize = 64 * 1024;
constexpr DWORD kPipeSize = 64 * 1024;

DWORD WINAPI ReadOutput(LPVOID argument)
{
    std::shared_ptr<Capture>* held = static_cast<std::shared_ptr<Capture>*>(argument);
    Capture* capture = held->get();
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        BOOL read = ReadFile(reinterpret_cast<HANDLE>(capture->pipe), buffer, sizeof buffer, &got, nullptr);
        PipeRead meant = JudgePipeRead(read != FALSE, got, read ? 0 : GetLastError());
        if (meant == PipeRead::Ended) {
            break;
        }
        if (meant == PipeRead::Bytes) {
            capture->busy.store(true);
            CaptureBytes(capture, buffer, got);
            capture->busy.store(false);
            RemoveOldOutputFiles();
        }
    }
    FinishCapture(capture);
    delete held;
    return 0;
}

// Made once: only the system, the administrators and this account may open
// the files and the folder (and, inherited, what is made in it); a null
// descriptor when it cannot be made.
SECURITY_ATTRIBUTES* Protection(bool folder)
{
    static SECURITY_ATTRIBUTES file{sizeof(SECURITY_ATTRIBUTES), OwnFileDescriptor(), FALSE};
    static SECURITY_ATTRIBUTES directory{sizeof(SECURITY_ATTRIBUTES), OwnDescriptor("OICI"), FALSE};
    return folder ? &directory : &file;
}

}  // namespace

bool PlatformIsFullPath(const char* path)
{
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    return drive || (path[0] == '\\' && path[1] == '\\');
}

namespace {

// What the output folder is held by: listed, and the root its files are
// made in; shared with readers and writers, never with a rename or delete.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

bool Refuse(TrustVerdict* verdict, DWORD error, NotAFile found = NotAFile::None)
{
    verdict->trust = found != NotAFile::None ? Trust::NotAFile : Trust::Unopened;
    verdict->found = found;
    verdict->error = error;
    SetLastError(error);
    return false;
}

HANDLE OpenFolderItself(const char* path)
{
    return CreateFileA(path, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the folder's parent lists the name as a reparse point. Windows
// shows a link or a junction in the handle's own attributes too; Wine
// follows a Unix link even with FILE_FLAG_OPEN_REPARSE_POINT and shows it as
// a reparse point only in the listing.
bool ListedAsReparsePoint(const char* path)
{
    if (std::strpbrk(path, "*?") != nullptr) {
        return false;  // no folder's name: its open fails
    }
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens or makes `name` relative to the folder of `root`, never through a
// reparse point; the system's code in `*error` when it cannot.
HANDLE OpenRelative(HANDLE root, const char* name, ACCESS_MASK access, ULONG sharing, ULONG disposition, ULONG options,
                    PSECURITY_DESCRIPTOR security, DWORD* error)
{
    wchar_t wide[kPathSize];
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, kPathSize);
    if (length <= 1) {
        *error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text{static_cast<USHORT>((length - 1) * sizeof(wchar_t)),
                        static_cast<USHORT>(length * sizeof(wchar_t)), wide};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, security);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    NTSTATUS result =
        NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, sharing,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (result < 0) {
        *error = RtlNtStatusToDosError(result);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Makes the missing folder at `path` in its parent, opened as a folder
// itself (no reparse point in its place), with the rights of the
// scheduler's own files.
bool MakeFolder(const std::string& path, TrustVerdict* verdict)
{
    size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return Refuse(verdict, ERROR_PATH_NOT_FOUND);
    }
    std::string parent = path.substr(0, separator + 1);
    if (parent.size() > 3 && ListedAsReparsePoint(parent.substr(0, separator).c_str())) {
        return Refuse(verdict, ERROR_CANT_ACCESS_FILE);
    }
    HANDLE holder = OpenFolderItself(parent.c_str());
    if (holder == INVALID_HANDLE_VALUE) {
        return Refuse(verdict, GetLastError());
    }
    DWORD error = ERROR_SUCCESS;
    HANDLE made = KindOfHandle(holder) != NotAFile::Folder
                      ? (error = ERROR_CANT_ACCESS_FILE, INVALID_HANDLE_VALUE)
                      : OpenRelative(holder, path.c_str() + separator + 1, FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
                                     FILE_DIRECTORY_FILE, Protection(true)->lpSecurityDescriptor, &error);
    CloseHandle(holder);
    if (made != INVALID_HANDLE_VALUE) {
        CloseHandle(made);
        return true;
    }
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || Refuse(verdict, error);
}

// The folder at `path`, opened as itself and then held by a handle that
// does not share its deletion, of the same folder.
FolderHandle OpenAndHoldFolder(const char* path, TrustVerdict* verdict)
{
    if (ListedAsReparsePoint(path)) {
        Refuse(verdict, ERROR_CANT_ACCESS_FILE, NotAFile::ReparsePoint);
        return kNoFolder;
    }
    NotAFile found = NotAFile::None;
    FolderHandle opened = PlatformOpenFolder(path, &found);
    if (opened == kNoFolder) {
        Refuse(verdict, GetLastError(), found);
        return kNoFolder;
    }
    Folder* folder = FolderOf(opened);
    HANDLE held = OpenFolderItself(path);
    DWORD error = GetLastError();
    NotAFile kind = held != INVALID_HANDLE_VALUE ? KindOfHandle(held) : NotAFile::None;
    if (held == INVALID_HANDLE_VALUE || kind != NotAFile::Folder || IdentityOf(held) != IdentityOf(folder->handle)) {
        // Another in its place meanwhile: tried again at the next start.
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
            error = ERROR_CANT_ACCESS_FILE;
        }
        PlatformCloseFolder(opened);
        Refuse(verdict, error, kind == NotAFile::Folder ? NotAFile::None : kind);
        return kNoFolder;
    }
    CloseHandle(folder->handle);
    folder->handle = held;
    return opened;
}

}  // namespace

namespace win32 {

bool OwnsOutputFiles(PSID owner)
{
    for (const char* trusted :
         {"S-1-5-18", "S-1-5-32-544", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
        PSID sid = nullptr;
        if (ConvertStringSidToSidA(trusted, &sid)) {
            bool equal = owner != nullptr && EqualSid(owner, sid);
            LocalFree(sid);
            if (equal) {
                return true;
            }
        }
    }
    PSID running = RunningAccount();
    return owner != nullptr && running != nullptr && EqualSid(owner, running);
}

}  // namespace win32

FolderHandle PlatformOpenOwnFolder(const char* path, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    FolderHandle opened = OpenAndHoldFolder(path, verdict);
    if (opened == kNoFolder && verdict->trust == Trust::Unopened && PlatformErrorMeansMissing(verdict->error)) {
        *verdict = TrustVerdict{};
        if (!MakeFolder(path, verdict)) {
            return kNoFolder;
        }
        opened = OpenAndHoldFolder(path, verdict);
    }
    if (opened == kNoFolder) {
        return kNoFolder;
    }
    // Judged by the descriptors read from its handle and its parent's: no
    // other account may change it, nor delete or rename it from its parent.
    PlatformJudgeFolder(opened, verdict);
    if (verdict->trust != Trust::Trusted) {
        PlatformCloseFolder(opened);
        return kNoFolder;
    }
    return opened;
}

bool PlatformPrepareOutputFolder(const char* path, TrustVerdict* verdict)
{
    FolderHandle opened = PlatformOpenOwnFolder(path, verdict);
    if (opened == kNoFolder) {
        return false;
    }
    intptr_t held = HeldOutputFolder();
    if (held != 0 && PlatformSameFolder(held, opened)) {
        PlatformCloseFolder(opened);
    } else {
        HoldOutputFolder(opened, path);
    }
    return true;
}

FileHandle CreateOutputFile(intptr_t folder, const char* name, uint32_t* error, bool* taken)
{
    // Readable while the job runs, and removable when it is the oldest.
    DWORD code = ERROR_SUCCESS;
    HANDLE file = OpenRelative(FolderOf(folder)->handle, name, FILE_GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               FILE_CREATE, FILE_NON_DIRECTORY_FILE, Protection(false)->lpSecurityDescriptor, &code);
    if (file != INVALID_HANDLE_VALUE && KindOfHandle(file) != NotAFile::None) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        code = ERROR_CANT_ACCESS_FILE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = code;
        *taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

uint32_t WriteOutputFile(FileHandle file, const char* data, size_t length, size_t* written)
{
    *written = 0;
    while (*written < length) {
        DWORD wrote = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), data + *written, static_cast<DWORD>(length - *written), &wrote,
                       nullptr)) {
            *written += wrote;
            return GetLastError();
        }
        if (wrote == 0) {
            return ERROR_DISK_FULL;
        }
        *written += wrote;
    }
    return 0;
}

namespace {

// `name` in the folder opened as itself with `access`, when its handle shows
// a plain file (no folder, no reparse point) of an owner whose files the
// scheduler may remove; else none.
HANDLE OpenOwnFile(intptr_t folder, const char* name, ACCESS_MASK access)
{
    DWORD error = ERROR_SUCCESS;
    HANDLE file = OpenRelative(FolderOf(folder)->handle, name, access | READ_CONTROL | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                               FILE_NON_DIRECTORY_FILE, nullptr, &error);
    if (file == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool own = KindOfHandle(file) == NotAFile::None &&
               GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                               &descriptor) == ERROR_SUCCESS &&
               OwnsOutputFiles(owner);
    LocalFree(descriptor);
    if (!own) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

bool RemoveOutputFile(intptr_t folder, const char* name)
{
    HANDLE file = OpenOwnFile(folder, name, DELETE);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    bool removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(file);
    return removed;
}

void ListOutputFolder(intptr_t folder, void (*found)(const char* name, int64_t written, void* context), void* context)
{
    HANDLE handle = FolderOf(folder)->handle;
    alignas(8) static char listing[64 * 1024];  // the scheduler's thread's alone
    FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle, next, listing, sizeof listing)) {
        next = FileIdBothDirectoryInfo;
        for (size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing + at);
            char name[kPathSize];
            int length = WideCharToMultiByte(CP_ACP, 0, entry->FileName,
                                             static_cast<int>(entry->FileNameLength / sizeof(wchar_t)), name,
                                             sizeof name - 1, nullptr, nullptr);
            bool plain = (entry->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
            OutputFileName parsed;
            if (plain && length > 0) {
                name[length] = '\0';
                // Only a name of the scheduler's is opened for its owner.
                HANDLE own = ParseOutputFileName(name, &parsed) ? OpenOwnFile(folder, name, 0) : INVALID_HANDLE_VALUE;
                if (own != INVALID_HANDLE_VALUE) {
                    CloseHandle(own);
                    found(name, entry->LastWriteTime.QuadPart, context);
                }
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

void CloseOutputFolder(intptr_t folder)
{
    PlatformCloseFolder(folder);
}

bool OutputPending(Capture* capture)
{
    // The reader waits in its read, and marks itself busy only once it has
    // bytes: it is given up to 50 ms to take what is in the pipe.
    for (int waited = 0; waited < 50; ++waited) {
        DWORD waiting = 0;
        if (capture->busy.load()) {
            return true;
        }
        if (!PeekNamedPipe(reinterpret_cast<HANDLE>(capture->pipe), nullptr, 0, nullptr, &waiting, nullptr) ||
            waiting == 0) {
            return capture->busy.load();
        }
        Sleep(1);
    }
    return true;
}

void ClosePipe(intptr_t pipe)
{
    CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

namespace win32 {

std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, HANDLE* childEnd, uint32_t* error)
{
    *childEnd = nullptr;
    auto capture = std::make_shared<Capture>();
    capture->request = request;
    if (!NameCaptureFile(capture.get())) {
        *error = ERROR_PATH_NOT_FOUND;  // no folder is held that the file could be made in
        return nullptr;
    }
    // Both ends inheritable as made; the read end is made the scheduler's alone.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    if (!CreatePipe(&readEnd, childEnd, &inheritable, kPipeSize) ||
        !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        *error = GetLastError();
        if (readEnd != nullptr) {
            CloseHandle(readEnd);
            CloseHandle(*childEnd);
            *childEnd = nullptr;
        }
        return nullptr;
    }
    capture->pipe = reinterpret_cast<intptr_t>(readEnd);
    return capture;
}

void RunCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd)
{
    CloseHandle(childEnd);  // the pipe ends when the job and what it started have closed theirs
    auto* held = new std::shared_ptr<Capture>(capture);
    HANDLE thread =
        CreateThread(nullptr, kReaderStackSize, ReadOutput, held, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        delete held;
        // Nothing reads it: the job's writes fail at once rather than block.
        // (The job has just been started; no other thread knows the pipe yet.)
        CloseHandle(reinterpret_cast<HANDLE>(capture->pipe));
        capture->pipe = -1;
        FinishCapture(capture.get());
        return;
    }
    CloseHandle(thread);
}

void CancelCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd)
{
    CloseHandle(childEnd);
    FinishCapture(capture.get());
}

}  // namespace win32
