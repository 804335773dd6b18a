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
// Those the folder had when it was read: names taken, for the starts alone.
std::set<std::string> gFound;
bool gFolderRead = false;
std::atomic<bool> gFolderSettled{false};
uint32_t gKeep = 0;
char gSeparator = '/';
bool gDeferRemoval = false;
// The names handed out in the minute of the last, on the starting thread:
// two runs of one line in one minute get names of their own before either
// has made its file. The minute is kept as one number, 0 for none.
std::set<std::string> gNamed;
uint64_t gNamedMinute = 0;

uint64_t MinuteOf(const OutputFileName& name)
{
    return (((static_cast<uint64_t>(name.year) * 100 + name.month) * 100 + name.day) * 100 + name.hour) * 100 +
           name.minute;
}

// Only the files this scheduler names are ever removed.
void AddFound(const char* name)
{
    OutputFileName parsed;
    if (ParseOutputFileName(name, &parsed)) {
        gKept.insert(name);
        gFound.insert(name);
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
        gFound.clear();
        ListOutputFolder(folder.c_str(), AddFound);
        gFolderRead = true;
    }
}

// Called with the lock held.
void RemoveOldest()
{
    while (gKept.size() > gKeep) {
        std::string oldest = gFolder + gSeparator + *gKept.begin();
        RemoveOutputFile(oldest.c_str());
        gKept.erase(gKept.begin());
    }
}

// A file with output in its folder, and the oldest removed past `keep`, at
// once or, where the backend asks for it, once the reader is idle.
void KeepFile(const char* path, uint32_t keep)
{
    const char* end = LastSeparator(path);
    if (end == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> held(gFolderLock);
    ReadFolderOnce(path, end);
    gKept.insert(end + 1);
    gKeep = keep;
    gSeparator = *end;
    if (!gDeferRemoval) {
        RemoveOldest();
    }
}

}  // namespace

void DeferRemovals()
{
    std::lock_guard<std::mutex> held(gFolderLock);
    gDeferRemoval = true;
}

bool RemovalsPending()
{
    std::lock_guard<std::mutex> held(gFolderLock);
    return gKept.size() > gKeep && gFolderRead;
}

void RemoveOldOutputFiles()
{
    std::lock_guard<std::mutex> held(gFolderLock);
    RemoveOldest();
}

void ForgetOutputFolders()
{
    std::lock_guard<std::mutex> held(gFolderLock);
    gFolderRead = false;
    gFolderSettled.store(false);
    gKept.clear();
    gFound.clear();
    gNamed.clear();
    gNamedMinute = 0;
}

Capture::~Capture()
{
    if (pipe != -1) {
        ClosePipe(pipe);
    }
}

void NameCaptureFile(OutputCapture* request)
{
    char* path = request->path;
    const char* end = LastSeparator(path);
    if (end == nullptr) {
        return;
    }
    // Once read, the folder is the readers' to keep up to date: the starts
    // never wait for them.
    if (!gFolderSettled.load()) {
        std::lock_guard<std::mutex> held(gFolderLock);
        ReadFolderOnce(path, end);
        gFolderSettled.store(true);
    }
    // A name that is none of the scheduler's has no copies to take.
    OutputFileName name;
    if (!ParseOutputFileName(end + 1, &name)) {
        return;
    }
    if (MinuteOf(name) != gNamedMinute) {
        gNamed.clear();
        gNamedMinute = MinuteOf(name);
    }
    // Its own name, or the next copy's when the same entry runs more than
    // once in one minute, as long as the path fits.
    size_t nameAt = static_cast<size_t>(end + 1 - path);
    const std::string folder(path, nameAt);
    std::string chosen = path;
    auto taken = [nameAt](const std::string& chosen) {
        return gNamed.count(chosen) != 0 || gFound.count(chosen.substr(nameAt)) != 0;
    };
    for (name.copy = kOutputFirstCopy + 1; taken(chosen) && name.copy <= kOutputLastCopy; ++name.copy) {
        char copy[kPathSize];
        if (!MakeOutputFileName(name, copy, sizeof copy - nameAt)) {
            break;
        }
        chosen = folder + copy;
    }
    gNamed.insert(chosen);
    std::snprintf(path, kPathSize, "%s", chosen.c_str());
}

void CaptureBytes(Capture* capture, const char* data, size_t length)
{
    if (length == 0) {
        return;
    }
    if (!capture->tried) {
        capture->tried = true;
        capture->file = CreateOutputFile(capture->request.path);
        if (capture->file == kNoFile) {
            capture->error.store(PlatformLastError());
            return;
        }
        KeepFile(capture->request.path, capture->request.keep);
    }
    if (capture->file == kNoFile) {
        return;  // what it writes goes nowhere
    }
    uint64_t kept = capture->kept.load();
    uint64_t room = capture->request.maxBytes > kept ? capture->request.maxBytes - kept : 0;
    size_t taken = length < room ? length : static_cast<size_t>(room);
    if (taken > 0) {
        PlatformWriteFile(capture->file, data, taken);
    }
    capture->kept.store(kept + taken);
    capture->dropped.fetch_add(length - taken);
}

void FinishCapture(Capture* capture, bool released)
{
    if (capture->file == kNoFile) {
        capture->finished.store(true);
        return;
    }
    uint64_t kept = capture->kept.load();
    uint64_t dropped = capture->dropped.load();
    if (dropped > 0) {
        char note[sizeof kOutputCutNote + 48];
        int length = std::snprintf(note, sizeof note, kOutputCutNote, static_cast<unsigned long long>(kept),
                                   static_cast<unsigned long long>(dropped));
        PlatformWriteFile(capture->file, note, static_cast<size_t>(length));
    }
    if (released) {
        PlatformWriteFile(capture->file, kOutputReleasedNote, sizeof kOutputReleasedNote - 1);
    }
    PlatformCloseFile(capture->file);
    capture->file = kNoFile;
    capture->finished.store(true);
}

void TellOutput(Capture* capture, JobOutcome* outcome)
{
    // Read in this order, what the job wrote before it ended is found: in
    // the pipe, in the reader's hands, or kept.
    bool written = !capture->finished.load() && OutputPending(capture);
    written = written || capture->kept.load() > 0 || capture->dropped.load() > 0;
    outcome->output = written && capture->error.load() == 0;
    outcome->outputError = capture->error.load();
    std::snprintf(outcome->outputFile, sizeof outcome->outputFile, "%s", outcome->output ? capture->request.path : "");
}
