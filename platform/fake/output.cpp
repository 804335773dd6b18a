// Job output in memory: what a job's run says it writes is captured at its
// start, through the same rules as on the real systems, and its file
// closed at the job's end. A folder may be made unusable, or given no more
// room than a full disk has.
#include <cstring>
#include <memory>

#include "platform/capture/output_capture.h"
#include "platform/fake/internal.h"

namespace fake {

// The folder is matched as exact text, so it is named without a trailing separator: FolderOfPath
// cuts that off before CreateOutputFile looks the folder up here.
void SetOutputFolderUsable(const std::string& folder, bool usable)
{
    if (usable) {
        FakeState().unusableFolders.erase(folder);
    } else {
        FakeState().unusableFolders.insert(folder);
    }
}

// A negative count lifts the limit, and zero makes the folder full at once. The room is a balance
// that WriteOutputFile draws down; removing a file gives nothing back.
void SetOutputFolderRoom(const std::string& folder, int64_t bytes)
{
    if (bytes < 0) {
        FakeState().folderRoom.erase(folder);
    } else {
        FakeState().folderRoom[folder] = bytes;
    }
}

void SetLongestPath(size_t length)
{
    FakeState().longestPath = length;
}

// The run's output, kept now; the file closes when the job ends.
void CaptureFakeOutput(JobId id, OutputCapture* request, const std::string& output, StartedJob* job)
{
    auto capture = std::make_shared<Capture>();
    capture->request = *request;
    // A job whose output gets no file still runs. Only captureError tells of it, and as no capture
    // is stored under its id, FinishFakeOutput later leaves the outcome as it was.
    if (!NameCaptureFile(capture.get())) {
        job->captureError = kFakeErrorMissing;
        return;
    }
    CaptureBytes(capture.get(), output.data(), output.size());
    RemoveOldOutputFiles();
    job->captured = true;
    // The entry keeps the capture alive past this call, until FinishFakeOutput or
    // PlatformForgetJobs drops it.
    FakeState().captures[id] = capture;
}

void FinishFakeOutput(JobId id, JobOutcome* outcome)
{
    State& state = FakeState();
    auto capture = state.captures.find(id);
    if (capture == state.captures.end()) {
        return;
    }
    // The entry goes last, since both calls work on the capture it holds.
    FinishCapture(capture->second.get());
    TellOutput(capture->second.get(), outcome);
    state.captures.erase(capture);
}

}  // namespace fake

using namespace fake;

bool PlatformIsFullPath(const char* path)
{
    // The order of the tests keeps the reads inside the string: path[1] is read only after a first
    // character, path[2] only after a colon. "C:\logs" and "/logs" pass, "C:logs" and "logs" do
    // not.
    return path[0] == '/' || (path[0] != '\0' && path[1] == ':' && path[2] == '\\');
}

namespace {

// The folder of `path` without its separator, as the tests name it.
std::string FolderOfPath(const std::string& path)
{
    // "C:\logs\a.txt" gives "C:\logs". A name without a separator gives an empty string, and so
    // does a file right under "/".
    size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? std::string() : path.substr(0, end);
}

// Verdict and lastError get the same error. Without a `found` the folder counts as unopened; with
// one, as something else standing in its place.
bool Refuse(TrustVerdict* verdict, uint32_t error, NotAFile found = NotAFile::None)
{
    verdict->trust = found != NotAFile::None ? Trust::NotAFile : Trust::Unopened;
    verdict->found = found;
    verdict->error = error;
    FakeState().lastError = error;
    return false;
}

}  // namespace

FolderHandle PlatformOpenOwnFolder(const char* folder, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    State& state = FakeState();
    if (state.unusableFolders.count(folder) != 0) {
        Refuse(verdict, kFakeErrorDenied);
        return kNoFolder;
    }
    auto there = state.files.find(folder);
    if (there != state.files.end() && there->second.exists) {
        NotAFile found = there->second.notAFile;
        // An entry in `files` under the folder's own name blocks it. A plain file has
        // NotAFile::None there, which Refuse would take for "unopened", so it is passed on as
        // NotAFile::File.
        Refuse(verdict, kFakeErrorDenied, found == NotAFile::None ? NotAFile::File : found);
        return kNoFolder;
    }
    NotAFile found = NotAFile::None;
    FolderHandle opened = PlatformOpenFolder(folder, &found);
    PlatformJudgeFolder(opened, verdict);
    if (verdict->trust != Trust::Trusted) {
        // The caller gets only kNoFolder from here, so the handle has to be closed now or nobody
        // could close it.
        PlatformCloseFolder(opened);
        return kNoFolder;
    }
    return opened;
}

bool PlatformPrepareOutputFolder(const char* folder, TrustVerdict* verdict)
{
    FolderHandle opened = PlatformOpenOwnFolder(folder, verdict);
    if (opened == kNoFolder) {
        return false;
    }
    intptr_t held = HeldOutputFolder();
    // If the same folder is held already, the held handle stays and the new one is surplus.
    // Otherwise the new handle goes to HoldOutputFolder and is not closed here.
    if (held != 0 && PlatformSameFolder(held, opened)) {
        PlatformCloseFolder(opened);
    } else {
        HoldOutputFolder(opened, folder);
    }
    return true;
}

FileHandle CreateOutputFile(intptr_t folder, const char* name, uint32_t* error, bool* taken)
{
    State& state = FakeState();
    const std::string path = PathIn(FolderOf(folder), name);
    *taken = false;
    if (state.unusableFolders.count(FolderOfPath(path)) != 0) {
        *error = kFakeErrorDenied;
        return kNoFile;
    }
    auto file = state.files.find(path);
    // Only a name in use sets `taken`, so the caller can tell it from a folder that refuses every
    // name. An entry that no longer exists leaves its name free.
    if (file != state.files.end() && file->second.exists) {
        *error = kFakeErrorExists;
        *taken = true;
        return kNoFile;
    }
    Make(path).written = WallClock();
    return Open(path.c_str());
}

uint32_t WriteOutputFile(FileHandle handle, const char* data, size_t length, size_t* written)
{
    State& state = FakeState();
    *written = 0;
    auto open = state.openFiles.find(handle);
    if (open == state.openFiles.end()) {
        return kFakeErrorInvalidHandle;
    }
    auto room = state.folderRoom.find(FolderOfPath(open->second));
    size_t fits = length;
    if (room != state.folderRoom.end()) {
        // With room for 10 bytes, a write of 25 stores 10, leaves room 0 and returns the disk-full
        // error with `written` at 10. The room never falls below zero, as negative values are not
        // stored and `fits` is at most the room, so the cast to size_t holds.
        fits = room->second < static_cast<int64_t>(length) ? static_cast<size_t>(room->second) : length;
        room->second -= static_cast<int64_t>(fits);
    }
    File& file = state.files[open->second];
    file.content.append(data, fits);
    file.written = WallClock();
    *written = fits;
    return fits < length ? kFakeErrorDiskFull : 0;
}

bool RemoveOutputFile(intptr_t folder, const char* name)
{
    State& state = FakeState();
    auto file = state.files.find(PathIn(FolderOf(folder), name));
    if (file == state.files.end() || !file->second.exists || file->second.notAFile != NotAFile::None) {
        return false;
    }
    state.files.erase(file);
    return true;
}

void ListOutputFolder(intptr_t folder, void (*found)(const char* name, int64_t written, void* context), void* context)
{
    // Only files directly in the folder are listed: the path must begin with this prefix, go on
    // after it and have no further separator. With the prefix "C:\logs\", "C:\logs\a.txt" is
    // reported as "a.txt" and "C:\logs\old\b.txt" is passed over.
    const std::string prefix = PathIn(FolderOf(folder), "");
    for (const auto& [path, file] : FakeState().files) {
        if (file.exists && file.notAFile == NotAFile::None && path.size() > prefix.size() &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_of("\\/", prefix.size()) == std::string::npos) {
            // The name points into the key of the map being walked, so `found` must not remove
            // that file during the call; it has to copy the name and remove files after the
            // listing.
            found(path.c_str() + prefix.size(), file.written, context);
        }
    }
}

void CloseOutputFolder(intptr_t folder)
{
    PlatformCloseFolder(folder);
}

bool OutputPending(Capture*)
{
    return false;  // what a run writes is kept at its start
}

void ClosePipe(intptr_t) {}
