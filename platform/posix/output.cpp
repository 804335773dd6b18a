// Job output natively: a pipe per captured job, its write end the child's
// descriptors 1 and 2, its read end read on a thread of its own per job
// (the capture's reader, detached, which ends at the pipe's end).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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

// Small: the reader holds one buffer and calls little.
constexpr size_t kReaderStackSize = 64 * 1024;

void* ReadOutput(void* argument)
{
    std::shared_ptr<Capture>* held = static_cast<std::shared_ptr<Capture>*>(argument);
    Capture* capture = held->get();
    char buffer[4096];
    for (;;) {
        ssize_t got = read(static_cast<int>(capture->pipe), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        capture->busy.store(true);
        CaptureBytes(capture, buffer, static_cast<size_t>(got));
        capture->busy.store(false);
    }
    FinishCapture(capture);
    delete held;
    return nullptr;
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

uint32_t PipeBytesWaiting(intptr_t pipe)
{
    int waiting = 0;
    if (pipe < 0 || ioctl(static_cast<int>(pipe), FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<uint32_t>(waiting);
}

void ClosePipe(intptr_t pipe)
{
    close(static_cast<int>(pipe));
}

void PauseMilliseconds(uint32_t milliseconds)
{
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

namespace posix {

std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, int* childEnd, uint32_t* error)
{
    *childEnd = -1;
    auto capture = std::make_shared<Capture>();
    capture->request = request;
    int ends[2];
    if (!MakeCaptureFile(capture.get(), error)) {
        return nullptr;
    }
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = static_cast<uint32_t>(errno);
        FinishCapture(capture.get());  // removes the empty file
        return nullptr;
    }
    capture->pipe = ends[0];
    *childEnd = ends[1];
    return capture;
}

void RunCapture(const std::shared_ptr<Capture>& capture, int childEnd)
{
    close(childEnd);  // the pipe ends when the job and what it started have closed theirs
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kReaderStackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The reader takes no signal: each is for the thread that waits for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    auto* held = new std::shared_ptr<Capture>(capture);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ReadOutput, held) != 0) {
        delete held;
        // Nothing reads it: the job's writes fail at once rather than block.
        // (The job has just been started; no other thread knows the pipe yet.)
        close(static_cast<int>(capture->pipe));
        capture->pipe = -1;
        FinishCapture(capture.get());
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
}

void CancelCapture(const std::shared_ptr<Capture>& capture, int childEnd)
{
    close(childEnd);
    FinishCapture(capture.get());
}

}  // namespace posix
