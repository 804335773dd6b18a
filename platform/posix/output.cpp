// Job output natively: a pipe per captured job, its write end the child's
// descriptors 1 and 2, its read end read by one reader thread for all jobs,
// begun with the first capture, which waits on an epoll set of the pipes.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/capture/output_capture.h"
#include "platform/posix/internal.h"

using namespace posix;

namespace {

// One reader for every captured job: the pipes' read ends in an epoll set,
// read as they become readable; begun with the first capture.
int gReaderSet = -1;

// Reads what a pipe has; at its end, the capture is finished and let go.
// Reads what a pipe has; at its end, the capture is finished and let go.
// The busy mark spans the read and what is kept of it, so that a job's end
// never finds its bytes in neither place.
void ReadSome(std::shared_ptr<Capture>* held, char* buffer, size_t size)
{
    Capture* capture = held->get();
    capture->busy.store(true);
    ssize_t got = read(static_cast<int>(capture->pipe), buffer, size);
    if (got > 0) {
        CaptureBytes(capture, buffer, static_cast<size_t>(got));
    }
    capture->busy.store(false);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) {
        return;
    }
    epoll_ctl(gReaderSet, EPOLL_CTL_DEL, static_cast<int>(capture->pipe), nullptr);
    FinishCapture(capture);
    delete held;
}

void* ReadOutputs(void*)
{
    static char buffer[64 * 1024];
    epoll_event ready[64];
    for (;;) {
        // Old files go after 100 ms without output to read.
        int count = epoll_wait(gReaderSet, ready, 64, RemovalsPending() ? 100 : -1);
        if (count == 0) {
            RemoveOldOutputFiles();
        }
        for (int i = 0; i < count; ++i) {
            ReadSome(static_cast<std::shared_ptr<Capture>*>(ready[i].data.ptr), buffer, sizeof buffer);
        }
    }
    return nullptr;
}

bool BeginReader()
{
    if (gReaderSet >= 0) {
        return true;
    }
    int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        return false;
    }
    gReaderSet = set;
    if (!StartThreadWithoutSignals(ReadOutputs)) {
        close(set);
        gReaderSet = -1;
        return false;
    }
    DeferRemovals();
    return true;
}

}  // namespace

bool PlatformIsFullPath(const char* path)
{
    return path[0] == '/';
}

bool PlatformPrepareOutputFolder(const char* folder)
{
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status;
    if (stat(folder, &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

FileHandle CreateOutputFile(const char* path)
{
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    return descriptor < 0 ? kNoFile : descriptor;
}

bool RemoveOutputFile(const char* path)
{
    return unlink(path) == 0;
}

void ListOutputFolder(const char* folder, void (*found)(const char* name))
{
    DIR* directory = opendir(folder);
    if (directory == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        found(entry->d_name);
    }
    closedir(directory);
}

bool OutputPending(Capture* capture)
{
    int waiting = 0;
    bool inPipe = ioctl(static_cast<int>(capture->pipe), FIONREAD, &waiting) == 0 && waiting > 0;
    return inPipe || capture->busy.load();
}

void ClosePipe(intptr_t pipe)
{
    close(static_cast<int>(pipe));
}

namespace posix {

std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, int* childEnd, uint32_t* error)
{
    *childEnd = -1;
    auto capture = std::make_shared<Capture>();
    capture->request = request;
    NameCaptureFile(&capture->request);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = static_cast<uint32_t>(errno);
        return nullptr;
    }
    capture->pipe = ends[0];
    *childEnd = ends[1];
    return capture;
}

void RunCapture(const std::shared_ptr<Capture>& capture, int childEnd)
{
    close(childEnd);  // the pipe ends when the job and what it started have closed theirs
    auto* held = new std::shared_ptr<Capture>(capture);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.ptr = held;
    if (!BeginReader() || epoll_ctl(gReaderSet, EPOLL_CTL_ADD, static_cast<int>(capture->pipe), &watch) != 0) {
        delete held;
        // Nothing reads it: the job's writes fail at once rather than block.
        // (The job has just been started; no other thread knows the pipe yet.)
        close(static_cast<int>(capture->pipe));
        capture->pipe = -1;
        FinishCapture(capture.get());
    }
}

void CancelCapture(const std::shared_ptr<Capture>& capture, int childEnd)
{
    close(childEnd);
    FinishCapture(capture.get());
}

}  // namespace posix
