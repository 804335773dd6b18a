// Job output in memory: what a job's run says it writes is captured at its
// start, through the same rules as on the real systems, and its file
// closed at the job's end. A folder may be made unusable.
#include <memory>

#include "platform/capture/output_capture.h"
#include "platform/fake/internal.h"

namespace fake {

void SetOutputFolderUsable(const std::string& folder, bool usable)
{
    if (usable) {
        FakeState().unusableFolders.erase(folder);
    } else {
        FakeState().unusableFolders.insert(folder);
    }
}

// The run's output, kept now; the file closes when the job ends.
void CaptureFakeOutput(JobId id, OutputCapture* request, const std::string& output, StartedJob* job)
{
    auto capture = std::make_shared<Capture>();
    capture->request = *request;
    NameCaptureFile(&capture->request);
    CaptureBytes(capture.get(), output.data(), output.size());
    job->captured = true;
    FakeState().captures[id] = capture;
}

void FinishFakeOutput(JobId id, JobOutcome* outcome)
{
    State& state = FakeState();
    auto capture = state.captures.find(id);
    if (capture == state.captures.end()) {
        return;
    }
    FinishCapture(capture->second.get());
    TellOutput(capture->second.get(), outcome);
    state.captures.erase(capture);
}

}  // namespace fake

using namespace fake;

bool PlatformIsFullPath(const char* path)
{
    return path[0] == '/' || (path[0] != '\0' && path[1] == ':' && path[2] == '\\');
}

bool PlatformPrepareOutputFolder(const char* folder)
{
    State& state = FakeState();
    if (state.unusableFolders.count(folder) != 0) {
        state.lastError = kFakeErrorDenied;
        return false;
    }
    return true;
}

FileHandle CreateOutputFile(const char* path)
{
    State& state = FakeState();
    std::string name = path;
    size_t end = name.find_last_of("\\/");
    if (end != std::string::npos && state.unusableFolders.count(name.substr(0, end)) != 0) {
        state.lastError = kFakeErrorDenied;
        return kNoFile;
    }
    auto file = state.files.find(path);
    if (file != state.files.end() && file->second.exists) {
        state.lastError = kFakeErrorExists;
        return kNoFile;
    }
    state.files[path].exists = true;
    return Open(path);
}

bool RemoveOutputFile(const char* path)
{
    return FakeState().files.erase(path) > 0;
}

void ListOutputFolder(const char* folder, void (*found)(const char* name))
{
    std::string prefix = folder;
    for (const auto& [path, file] : FakeState().files) {
        if (file.exists && path.size() > prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_of("\\/", prefix.size() + 1) == std::string::npos) {
            found(path.c_str() + prefix.size() + 1);
        }
    }
}

bool OutputPending(Capture*)
{
    return false;  // what a run writes is kept at its start
}

void ClosePipe(intptr_t) {}
