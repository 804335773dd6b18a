#include "platform/capture/output_capture.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/errors.h"

namespace {

// The files of captured output in the folder, by name, which sorts them by
// time: read from the folder before its first file, then kept up to date by
// the readers as each file gets its first byte.
std::mutex gFolderLock;
std::string gFolder;
std::set<std::string> gKept;
bool gFolderRead = false;

// Only the files this scheduler names are ever removed: "20261223-1805-...".
bool IsOutputFileName(const char* name)
{
    for (int i = 0; i < 13; ++i) {
        if (i == 8 ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    size_t length = std::strlen(name);
    return name[13] == '-' && length > 18 && std::strcmp(name + length - 4, ".txt") == 0;
}

void AddFound(const char* name)
{
    if (IsOutputFileName(name)) {
        gKept.insert(name);
    }
}

// Where the folder ends in `path`: its last separator.
const char* LastSeparator(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr && (slash == nullptr || backslash > slash) ? backslash : slash;
}

// The files already in the folder of `path`, read before the first file of
// this scheduler is made there (so that none of its own, still empty, is
// taken for an old one). Called with the lock held.
void ReadFolderOnce(const char* path, const char* end)
{
    std::string folder(path, static_cast<size_t>(end - path));
    if (!gFolderRead || folder != gFolder) {
        gFolder = folder;
        gKept.clear();
        ListOutputFolder(folder.c_str(), AddFound);
        gFolderRead = true;
    }
}

// A file with output in its folder, and the oldest removed past `keep`.
void KeepFile(const char* path, uint32_t keep)
{
    const char* end = LastSeparator(path);
    if (end == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> held(gFolderLock);
    ReadFolderOnce(path, end);
    gKept.insert(end + 1);
    while (gKept.size() > keep) {
        std::string oldest = gFolder + *end + *gKept.begin();
        RemoveOutputFile(oldest.c_str());
        gKept.erase(gKept.begin());
    }
}

}  // namespace

void ForgetOutputFolders()
{
    std::lock_guard<std::mutex> held(gFolderLock);
    gFolderRead = false;
    gKept.clear();
}

Capture::~Capture()
{
    if (pipe != -1) {
        ClosePipe(pipe);
    }
}

bool MakeCaptureFile(Capture* capture, uint32_t* error)
{
    // Its own name, or with "-2" to "-9" before ".txt" when the same line
    // ran more than once in one minute.
    char* path = capture->request.path;
    if (const char* end = LastSeparator(path)) {
        std::lock_guard<std::mutex> held(gFolderLock);
        ReadFolderOnce(path, end);
    }
    capture->file = CreateOutputFile(path);
    *error = PlatformLastError();  // why the file's own name failed
    size_t length = std::strlen(path);
    for (char copy = '2'; capture->file == kNoFile && copy <= '9' && length > 4 && length + 2 < kPathSize; ++copy) {
        char other[kPathSize];
        std::snprintf(other, sizeof other, "%.*s-%c.txt", static_cast<int>(length - 4), path, copy);
        capture->file = CreateOutputFile(other);
        if (capture->file != kNoFile) {
            std::snprintf(path, kPathSize, "%s", other);
        }
    }
    return capture->file != kNoFile;
}

void CaptureBytes(Capture* capture, const char* data, size_t length)
{
    uint64_t kept = capture->kept.load();
    if (kept == 0 && capture->dropped.load() == 0 && length > 0) {
        // Counted from its first byte: a file that stays empty goes at the end.
        KeepFile(capture->request.path, capture->request.keep);
    }
    uint64_t room = capture->request.maxBytes > kept ? capture->request.maxBytes - kept : 0;
    size_t taken = length < room ? length : static_cast<size_t>(room);
    if (taken > 0) {
        PlatformWriteFile(capture->file, data, taken);
    }
    capture->kept.store(kept + taken);
    capture->dropped.fetch_add(length - taken);
}

void FinishCapture(Capture* capture)
{
    uint64_t kept = capture->kept.load();
    uint64_t dropped = capture->dropped.load();
    if (dropped > 0) {
        char note[sizeof kOutputCutNote + 48];
        int length = std::snprintf(note, sizeof note, kOutputCutNote, static_cast<unsigned long long>(kept),
                                   static_cast<unsigned long long>(dropped));
        PlatformWriteFile(capture->file, note, static_cast<size_t>(length));
    }
    PlatformCloseFile(capture->file);
    capture->file = kNoFile;
    if (kept == 0 && dropped == 0) {
        RemoveOutputFile(capture->request.path);
    }
    capture->finished.store(true);
}

bool CaptureHasOutput(Capture* capture)
{
    // What the job wrote before it ended is in the pipe or read already; the
    // reader is given up to 50 ms to have it.
    for (int waited = 0; waited < 50 && !capture->finished.load(); ++waited) {
        if (!capture->busy.load() && PipeBytesWaiting(capture->pipe) == 0) {
            break;
        }
        PauseMilliseconds(1);
    }
    return capture->kept.load() > 0 || capture->dropped.load() > 0;
}
