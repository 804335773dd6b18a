// Starting a process natively, watched or not, through one call: as fast as
// a direct vfork and exec, with the child's state clean: an empty signal
// mask, the default handling of every signal, no descriptor but 0, 1 and 2
// (not even those the scheduler was handed by whoever started it), the
// limit of descriptors the scheduler was started with, the program found on
// PATH, and no shell. Runs on the scheduler's thread; the child borrows its
// memory until it executes its program.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/windows_rules/command_line_split.h"

using namespace posix;

extern char** environ;

namespace {

// The kernel's struct sigaction all zeros, whatever its layout: SIG_DFL, no
// flags, nothing blocked meanwhile. Larger than any layout; the kernel reads
// its own size of it.
constexpr unsigned long kDefaultAction[8] = {};
// The size of the kernel's signal set, 64 signals.
constexpr size_t kKernelSignalSetSize = 8;

// The kernel's record of a directory entry, as getdents64 reads it.
struct KernelDirectoryEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;  // of the whole record, to the next one
    unsigned char type;
    char name[1];  // ended by a null
};

// The child runs on a stack of its own, in the memory of the scheduler,
// until it executes its program: only the scheduler's thread starts
// processes, and it waits meanwhile (CLONE_VFORK).
constexpr size_t kChildStackSize = 64 * 1024;
alignas(16) char gChildStack[kChildStackSize];

struct Child {
    const std::vector<std::string>* programs;  // the files to try, in order
    char* const* words;
    bool ownGroup;
    int output;  // the descriptor for 1 and 2, or -1
    int error;   // written by the child when no program could be executed
};

// The kernel's struct rlimit64, as prlimit64 reads it.
struct KernelLimit {
    uint64_t current;
    uint64_t maximum;
};

// The limit of descriptors the scheduler was started with, which every
// process it starts gets back, and whether it has been raised since.
KernelLimit gStartedWithLimit{};
bool gLimitRaised = false;
uint64_t gDescriptorLimit = 0;  // in force for the scheduler; 0 until the first start

// What follows runs between vfork and exec, so it makes system calls only:
// no allocation, no lock. Left out of AddressSanitizer's instrumentation,
// which would take the borrowed stack for a corrupt one of the scheduler's.

// The signals that are not at their default in the scheduler (see
// ListSignalsToReset); -1 until the first start.
int gSignalsToReset[NSIG];
int gSignalsToResetCount = -1;

// Every signal back to its default: those of the list. Straight to the
// kernel: the C library keeps two real-time signals of its own out of reach.
__attribute__((no_sanitize("address"))) void ResetEverySignal()
{
    for (int i = 0; i < gSignalsToResetCount; ++i) {
        syscall(SYS_rt_sigaction, gSignalsToReset[i], kDefaultAction, nullptr, kKernelSignalSetSize);
    }
}

// Every descriptor from 3 on closed by the exec: the scheduler's own are
// close-on-exec already, but not what it was handed when it started.
__attribute__((no_sanitize("address"))) void CloseDescriptorsOnExec()
{
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    // A kernel without close_range (before 5.9) or its flag (before 5.11):
    // each descriptor that /proc lists, read into a buffer on the stack.
    int directory =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory < 0) {
        return;  // no /proc: nothing to go by
    }
    alignas(KernelDirectoryEntry) char entries[2048];
    for (;;) {
        long length = syscall(SYS_getdents64, directory, entries, sizeof entries);
        if (length <= 0) {
            break;
        }
        for (long at = 0; at < length;) {
            const KernelDirectoryEntry* entry = reinterpret_cast<const KernelDirectoryEntry*>(entries + at);
            int descriptor = 0;
            const char* digit = entry->name;
            for (; *digit >= '0' && *digit <= '9' && descriptor < 1 << 26; ++digit) {
                descriptor = descriptor * 10 + (*digit - '0');
            }
            if (*digit == '\0' && digit != entry->name && descriptor >= 3 && descriptor != directory) {
                syscall(SYS_fcntl, descriptor, F_SETFD, FD_CLOEXEC);
            }
            at += entry->length;
        }
    }
    syscall(SYS_close, directory);
}

__attribute__((no_sanitize("address"))) int RunChild(void* argument)
{
    Child* child = static_cast<Child*>(argument);
    if (child->ownGroup && setpgid(0, 0) != 0) {
        child->error = errno;
        _exit(127);
    }
    if (child->output >= 0 && (dup2(child->output, STDOUT_FILENO) < 0 || dup2(child->output, STDERR_FILENO) < 0)) {
        child->error = errno;
        _exit(127);
    }
    if (gLimitRaised) {
        // Lowering a soft limit is never refused.
        syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &gStartedWithLimit, nullptr);
    }
    ResetEverySignal();
    CloseDescriptorsOnExec();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The search of PATH: a file that may not be executed is passed over for
    // a later one; a file that is no program ends the search (no shell is
    // tried for it).
    int error = ENOENT;
    for (const std::string& program : *child->programs) {
        execve(program.c_str(), child->words, environ);
        if (errno == EACCES) {
            error = EACCES;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            error = errno;
            break;
        }
    }
    child->error = error;
    _exit(127);
}

}  // namespace

namespace posix {

// What is not at its default: what the scheduler was started with ignored
// (an exec keeps what is ignored), what has a handler (the C library's own,
// a sanitizer's), and the five the scheduler itself handles or ignores,
// which may change after the first start.
void ListSignalsToReset()
{
    gSignalsToResetCount = 0;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        // The kernel's struct sigaction begins with the handler; 0 is SIG_DFL.
        unsigned long action[8] = {};
        bool atDefault =
            syscall(SYS_rt_sigaction, signalNumber, nullptr, action, kKernelSignalSetSize) == 0 && action[0] == 0;
        bool ownToChange = signalNumber == SIGCHLD || signalNumber == SIGINT || signalNumber == SIGQUIT ||
                           signalNumber == SIGTERM || signalNumber == SIGPIPE;
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP && (!atDefault || ownToChange)) {
            gSignalsToReset[gSignalsToResetCount++] = signalNumber;
        }
    }
}

uint64_t RaiseDescriptorLimit()
{
    if (gDescriptorLimit != 0) {
        return gDescriptorLimit;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        gDescriptorLimit = UINT64_MAX;  // none known: nothing to keep below
        return gDescriptorLimit;
    }
    gStartedWithLimit = {limit.rlim_cur, limit.rlim_max};
    gDescriptorLimit = limit.rlim_cur;
    // A hard limit of "unlimited" is no number to raise to (the kernel
    // refuses it for descriptors).
    if (limit.rlim_cur < limit.rlim_max && limit.rlim_max != RLIM_INFINITY) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            gDescriptorLimit = limit.rlim_max;
            gLimitRaised = true;
        }
    }
    return gDescriptorLimit;
}

bool StartProcessDirectly(char* const* words, bool ownGroup, int output, pid_t* child)
{
    if (words[0][0] == '\0') {
        errno = ENOENT;
        return false;
    }
    const std::vector<std::string> programs = ProgramPaths(words[0]);
    if (gSignalsToResetCount < 0) {
        ListSignalsToReset();
    }
    RaiseDescriptorLimit();

    // No signal reaches the child's borrowed memory before its handling is
    // back to the defaults.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    Child state{&programs, words, ownGroup, output, 0};
    pid_t started = clone(RunChild, gChildStack + kChildStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &state);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started < 0) {
        return false;
    }
    if (state.error != 0) {
        // It has ended; no one is to wait for what never ran. (A reaper may
        // have been quicker, or the system, where SIGCHLD is ignored.)
        waitpid(started, nullptr, 0);
        errno = state.error;  // why no program could be executed
        return false;
    }
    *child = started;
    return true;
}

bool SplitIntoWords(const char* commandLine, CommandWords* split)
{
    return std::strlen(commandLine) <= kMaxCommandLength &&
           SplitCommandLine(commandLine, split->storage, sizeof split->storage, split->words,
                            static_cast<int>(sizeof split->words / sizeof split->words[0])) > 0;
}

StartResult Spawn(const char* commandLine, bool ownGroup, int output, pid_t* child)
{
    CommandWords split;
    if (!SplitIntoWords(commandLine, &split)) {
        errno = std::strlen(commandLine) > kMaxCommandLength ? E2BIG : ENOENT;  // too long, or no word at all
        return StartResult::Failed;
    }

    return StartProcessDirectly(split.words, ownGroup, output, child) ? StartResult::Started : StartResult::Failed;
}

}  // namespace posix

StartResult PlatformStartProcess(const char* commandLine, Supervision supervision, OutputCapture* request,
                                 ProgramCandidates*, StartedJob* job)
{
    *job = {kNoJob, false, false, 0};
    std::shared_ptr<Capture> capture;
    int childEnd = -1;
    if (supervision != Supervision::Unwatched && request != nullptr) {
        capture = OpenCapture(*request, &childEnd, &job->captureError);
    }
    // The lock is not held while the child is made, which the reaper may
    // reap before it is recorded: what it reaps meanwhile and finds no
    // record of is kept for the record.
    pthread_mutex_lock(&gJobWatch.lock);
    if (supervision != Supervision::Unwatched && !BeginJobWatch()) {
        // Started all the same, unwatched. The capture is let go outside the
        // lock, which is never held before the pipes' own.
        pthread_mutex_unlock(&gJobWatch.lock);
        if (capture) {
            CancelCapture(capture, childEnd);
            capture.reset();
            childEnd = -1;
        }
        supervision = Supervision::Unwatched;
        pthread_mutex_lock(&gJobWatch.lock);
    }
    if (!gJobWatch.begun) {
        // Unwatched processes are never waited for; with SIGCHLD ignored the
        // system reaps them, so no zombies pile up. Each child gets the
        // default back.
        static const bool reaping = signal(SIGCHLD, SIG_IGN) != SIG_ERR;
        (void)reaping;
    }
    gJobWatch.starting = gJobWatch.begun;
    pthread_mutex_unlock(&gJobWatch.lock);
    pid_t child;
    StartResult result = Spawn(commandLine, supervision == Supervision::WatchAndEnd, childEnd, &child);
    int error = errno;  // what the start failed for, past the unlock
    bool wake = false;
    pthread_mutex_lock(&gJobWatch.lock);
    if (result == StartResult::Started) {
        if (supervision != Supervision::Unwatched) {
            wake = WatchJob(child, supervision == Supervision::WatchAndEnd, capture, job);
        }
        if (gJobWatch.begun) {
            ++gJobWatch.children;  // the reaper's to reap
            ++gJobWatch.starts;
            pthread_cond_signal(&gJobWatch.childStarted);
        }
    }
    // Whatever else was reaped meanwhile was no job's.
    gJobWatch.starting = false;
    gJobWatch.reapedEarly.clear();
    pthread_mutex_unlock(&gJobWatch.lock);
    if (wake) {
        PostNotice(gOutcomeDescriptor);
    }
    if (capture) {
        if (result == StartResult::Started) {
            RunCapture(capture, childEnd, job->id, commandLine);
            job->captured = true;
        } else {
            CancelCapture(capture, childEnd);
        }
    }
    errno = error;
    return result;
}
