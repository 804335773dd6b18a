// Job output on Windows: an anonymous pipe per captured job, its write end
// the child's output and error streams, its read end read on a thread of
// its own per job (the capture's reader, which ends at the pipe's end).
#include <cstdio>
#include <memory>

#include "platform/capture/output_capture.h"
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
    DWORD got = 0;
    // Fails with ERROR_BROKEN_PIPE once every writer has closed its end.
    while (ReadFile(reinterpret_cast<HANDLE>(capture->pipe), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        capture->busy.store(true);
        CaptureBytes(capture, buffer, got);
        capture->busy.store(false);
    }
    FinishCapture(capture);
    delete held;
    return 0;
}

// Made once: only the system, the administrators and this account may open
// the files and the folder (and, inherited, what is made in it).
SECURITY_ATTRIBUTES* Protection(bool folder)
{
    static SECURITY_ATTRIBUTES file{sizeof(SECURITY_ATTRIBUTES), OwnFileDescriptor(), FALSE};
    static SECURITY_ATTRIBUTES directory{sizeof(SECURITY_ATTRIBUTES), OwnDescriptor("OICI"), FALSE};
    SECURITY_ATTRIBUTES* chosen = folder ? &directory : &file;
    return chosen->lpSecurityDescriptor != nullptr ? chosen : nullptr;
}

}  // namespace

bool PlatformIsFullPath(const char* path)
{
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    return drive || (path[0] == '\\' && path[1] == '\\');
}

bool PlatformPrepareOutputFolder(const char* folder)
{
    if (CreateDirectoryA(folder, Protection(true))) {
        return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

FileHandle CreateOutputFile(const char* path)
{
    // Readable while the job runs, and removable when it is the oldest.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, Protection(false), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

bool RemoveOutputFile(const char* path)
{
    return DeleteFileA(path) != FALSE;
}

void ListOutputFolder(const char* folder, void (*found)(const char* name))
{
    char pattern[kPathSize + 4];
    std::snprintf(pattern, sizeof pattern, "%s\\*", folder);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            found(entry.cFileName);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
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
    NameCaptureFile(&capture->request);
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
