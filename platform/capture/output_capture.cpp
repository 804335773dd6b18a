#include "platform/capture/output_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// How long an outcome waits for the reader to make the file of bytes it has
// seen: the reader needs no more than a file's creation for it.
constexpr int kMadeWaitMs = 1000;

// The folder the starts use now, and the number of the last start; both
// the scheduler's thread's alone.
std::shared_ptr<OutputFolder> gHeld;
uint64_t gStarts = 0;

// The folders with files to remove, for the readers.
std::mutex gPendingLock;
std::vector<std::shared_ptr<OutputFolder>> gPending;

// A failed write not yet told, and whether one has failed since a write last
// succeeded (then the next failure is no news).
std::mutex gFailureLock;
std::atomic<bool> gWriteFailing{false};
bool gFailureWaiting = false;
OutputWriteFailure gFailure{};

uint64_t MinuteOf(const OutputFileName& name)
{
    return (((static_cast<uint64_t>(name.year) * 100 + name.month) * 100 + name.day) * 100 + name.hour) * 100 +
           name.minute;
}

// A file of the folder as it was read: one of the scheduler's, by its name.
void AddFound(const char* name, int64_t written, void* context)
{
    OutputFolder* folder = static_cast<OutputFolder*>(context);
    OutputFileName parsed;
    if (ParseOutputFileName(name, &parsed)) {
        folder->kept.insert({MinuteOf(parsed), false, written, name});
        folder->keptNames.insert(name);
    }
}

// Whether a run may take `name`: no file of the folder has it and no start
// of the minute was given it. Called with the folder's lock held.
bool NameTaken(const OutputFolder& folder, const std::string& name)
{
    return folder.named.count(name) != 0 || folder.keptNames.count(name) != 0;
}

// The path of a name in the capture's folder.
void SetCapturePath(Capture* capture, const char* name)
{
    const OutputFolder& folder = *capture->folder;
    std::snprintf(capture->request.path, sizeof capture->request.path, "%s%c%s", folder.path.c_str(), folder.separator,
                  name);
}

// The name part of the capture's path.
const char* NameOfCapture(const Capture* capture)
{
    return capture->request.path + capture->folder->path.size() + 1;
}

// Makes the run's file under the name chosen at its start or, where
// something is there by that name meanwhile (a file left there, a link),
// under the next copy that is free; the path says which.
void MakeCaptureFile(Capture* capture)
{
    OutputFolder& folder = *capture->folder;
    std::unique_lock<std::mutex> held(folder.lock);
    std::string chosen = NameOfCapture(capture);
    OutputFileName name;
    bool parsed = ParseOutputFileName(chosen.c_str(), &name);
    for (;;) {
        held.unlock();
        uint32_t error = 0;
        bool taken = false;
        FileHandle file = CreateOutputFile(folder.handle, chosen.c_str(), &error, &taken);
        held.lock();
        if (file != kNoFile) {
            capture->file = file;
            SetCapturePath(capture, chosen.c_str());
            return;
        }
        // Past the last copy, the code of the last name taken says why.
        char next[64] = "";
        bool free = false;
        while (parsed && taken && !free && ++name.copy <= kOutputLastCopy) {
            free = MakeOutputFileName(name, next, sizeof next) && !NameTaken(folder, next);
        }
        if (!free) {
            capture->error.store(error != 0 ? error : 1);
            return;
        }
        folder.named.insert(next);
        chosen = next;
    }
}

// The file with output in its folder, and its removals due past `keep`.
void KeepFile(Capture* capture)
{
    OutputFolder& folder = *capture->folder;
    bool pending = false;
    {
        std::lock_guard<std::mutex> held(folder.lock);
        OutputFileName name;
        const char* made = NameOfCapture(capture);
        if (!ParseOutputFileName(made, &name)) {
            return;
        }
        folder.kept.insert({MinuteOf(name), true, static_cast<int64_t>(capture->start), made});
        folder.keptNames.insert(made);
        folder.keep = capture->request.keep;
        pending = folder.kept.size() > folder.keep;
    }
    if (pending) {
        std::lock_guard<std::mutex> held(gPendingLock);
        if (std::find(gPending.begin(), gPending.end(), capture->folder) == gPending.end()) {
            gPending.push_back(capture->folder);
        }
    }
}

// A write that failed is told once, until one succeeds again.
void NoteWrite(const Capture* capture, uint32_t error)
{
    if ((error != 0) == gWriteFailing.load()) {
        return;  // no news: the lock is taken only when the answer changes
    }
    std::lock_guard<std::mutex> held(gFailureLock);
    gWriteFailing.store(error != 0);
    if (error == 0) {
        return;
    }
    gFailureWaiting = true;
    std::snprintf(gFailure.file, sizeof gFailure.file, "%s", capture->request.path);
    gFailure.error = error;
}

}  // namespace

bool KeptFile::operator<(const KeptFile& other) const
{
    return std::tie(minute, ofThisRun, stamp, name) < std::tie(other.minute, other.ofThisRun, other.stamp, other.name);
}

OutputFolder::~OutputFolder()
{
    CloseOutputFolder(handle);
}

void HoldOutputFolder(intptr_t handle, const char* path)
{
    auto folder = std::make_shared<OutputFolder>();
    folder->handle = handle;
    folder->path = path;
    const char* separator = std::strchr(path, '\\');
    folder->separator = separator != nullptr ? '\\' : '/';
    ListOutputFolder(handle, AddFound, folder.get());
    gHeld = std::move(folder);
}

intptr_t HeldOutputFolder()
{
    return gHeld ? gHeld->handle : 0;
}

bool RemovalsPending()
{
    std::lock_guard<std::mutex> held(gPendingLock);
    return !gPending.empty();
}

void RemoveOldOutputFiles(size_t most)
{
    while (most > 0) {
        std::shared_ptr<OutputFolder> folder;
        {
            std::lock_guard<std::mutex> held(gPendingLock);
            if (gPending.empty()) {
                return;
            }
            folder = gPending.back();
        }
        // The oldest past the number kept leave the record at once; the
        // files go outside the lock, so that no start or reader waits for
        // the removals.
        std::vector<std::string> oldest;
        bool more = false;
        {
            std::lock_guard<std::mutex> held(folder->lock);
            while (folder->kept.size() > folder->keep && oldest.size() < most) {
                oldest.push_back(folder->kept.begin()->name);
                folder->keptNames.erase(folder->kept.begin()->name);
                folder->kept.erase(folder->kept.begin());
            }
            more = folder->kept.size() > folder->keep;
        }
        if (!more) {
            std::lock_guard<std::mutex> held(gPendingLock);
            std::erase(gPending, folder);
        }
        for (const std::string& name : oldest) {
            RemoveOutputFile(folder->handle, name.c_str());
        }
        most -= oldest.size();
    }
}

void ForgetOutputFolders()
{
    gHeld.reset();
    gStarts = 0;
    {
        std::lock_guard<std::mutex> held(gPendingLock);
        gPending.clear();
    }
    std::lock_guard<std::mutex> held(gFailureLock);
    gWriteFailing.store(false);
    gFailureWaiting = false;
}

bool PlatformTakeOutputWriteFailure(OutputWriteFailure* failure)
{
    std::lock_guard<std::mutex> held(gFailureLock);
    if (!gFailureWaiting) {
        return false;
    }
    gFailureWaiting = false;
    *failure = gFailure;
    return true;
}

Capture::~Capture()
{
    if (pipe != -1) {
        ClosePipe(pipe);
    }
}

bool NameCaptureFile(Capture* capture)
{
    capture->start = ++gStarts;
    const char* path = capture->request.path;
    if (!gHeld || std::strncmp(path, gHeld->path.c_str(), gHeld->path.size()) != 0 ||
        path[gHeld->path.size()] != gHeld->separator || std::strpbrk(path + gHeld->path.size() + 1, "\\/") != nullptr) {
        return false;  // not a file of the folder held
    }
    capture->folder = gHeld;
    OutputFolder& folder = *capture->folder;
    std::lock_guard<std::mutex> held(folder.lock);
    OutputFileName name;
    if (!ParseOutputFileName(NameOfCapture(capture), &name)) {
        return true;  // a name that is none of the scheduler's has no copies to take
    }
    if (MinuteOf(name) != folder.namedMinute) {
        folder.named.clear();
        folder.namedMinute = MinuteOf(name);
    }
    // Its own name, or the next copy's when the same entry runs more than
    // once in one minute or a file of the folder has that name already.
    // What else took the name since the folder was read (a link, a folder,
    // another program's file) is met when the file is made, which then
    // takes the next copy: no look at the folder here, where it would wait
    // for the reader's creations and removals in it.
    char chosen[64];
    std::snprintf(chosen, sizeof chosen, "%s", NameOfCapture(capture));
    while (NameTaken(folder, chosen) && name.copy < kOutputLastCopy) {
        ++name.copy;
        if (!MakeOutputFileName(name, chosen, sizeof chosen)) {
            break;
        }
    }
    folder.named.insert(chosen);
    SetCapturePath(capture, chosen);
    return true;
}

void CaptureBytes(Capture* capture, const char* data, size_t length)
{
    if (length == 0) {
        return;
    }
    if (!capture->tried) {
        capture->tried = true;
        MakeCaptureFile(capture);
        capture->made.store(true);
        if (capture->file == kNoFile) {
            return;
        }
        KeepFile(capture);
    }
    if (capture->file == kNoFile) {
        return;  // what it writes goes nowhere
    }
    uint64_t kept = capture->kept.load();
    uint64_t room = capture->request.maxBytes > kept ? capture->request.maxBytes - kept : 0;
    size_t taken = capture->writeFailed ? 0 : length < room ? length : static_cast<size_t>(room);
    size_t written = 0;
    if (taken > 0) {
        uint32_t error = WriteOutputFile(capture->file, data, taken, &written);
        if (error != 0) {
            capture->writeFailed = true;  // no gap in the middle: what follows is dropped too
        }
        NoteWrite(capture, error);
    }
    capture->kept.store(kept + written);
    capture->dropped.fetch_add(length - written);
}

void FinishCapture(Capture* capture, bool released)
{
    if (capture->file == kNoFile) {
        capture->finished.store(true);
        return;
    }
    uint64_t kept = capture->kept.load();
    uint64_t dropped = capture->dropped.load();
    size_t written = 0;
    if (dropped > 0) {
        char note[sizeof kOutputWriteFailedNote + 48];
        int length = std::snprintf(note, sizeof note, capture->writeFailed ? kOutputWriteFailedNote : kOutputCutNote,
                                   static_cast<unsigned long long>(kept), static_cast<unsigned long long>(dropped));
        WriteOutputFile(capture->file, note, static_cast<size_t>(length), &written);
    }
    if (released) {
        WriteOutputFile(capture->file, kOutputReleasedNote, sizeof kOutputReleasedNote - 1, &written);
    }
    PlatformCloseFile(capture->file);
    capture->file = kNoFile;
    capture->finished.store(true);
}

namespace {

// Read in this order, what the job wrote before it ended is found: in the
// pipe, in the reader's hands, or kept.
bool Written(Capture* capture)
{
    bool written = !capture->finished.load() && OutputPending(capture);
    return written || capture->kept.load() > 0 || capture->dropped.load() > 0;
}

}  // namespace

bool OutputKnown(Capture* capture)
{
    return capture->made.load() || capture->finished.load() || !Written(capture);
}

void TellOutput(Capture* capture, JobOutcome* outcome)
{
    bool written = Written(capture);
    // Its first bytes make the file: what the outcome says of it waits for
    // that, as something put by its name since the start takes it the next.
    for (int waited = 0; written && !capture->made.load() && !capture->finished.load() && waited < kMadeWaitMs;
         ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    outcome->output = written && capture->error.load() == 0;
    outcome->outputError = capture->error.load();
    outcome->outputFile[0] = '\0';
    if (outcome->output && capture->folder) {
        std::lock_guard<std::mutex> held(capture->folder->lock);
        std::snprintf(outcome->outputFile, sizeof outcome->outputFile, "%s", capture->request.path);
    }
}
