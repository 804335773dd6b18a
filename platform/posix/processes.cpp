// Starting a process natively as fast as a direct vfork and exec, with the
// child's state clean: an empty signal mask, the default handling of every
// signal the scheduler handles or ignores, nothing of the scheduler's
// descriptors (they are all close-on-exec), the program found on PATH, and
// no shell. Runs on the scheduler's thread; the child borrows its memory
// until it executes its program.
#include <sched.h>
#include <signal.h>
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

// The signals the scheduler handles or ignores, each back to its default.
constexpr int kSignalsToReset[] = {SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// The child runs on a stack of its own, in the memory of the scheduler,
// until it executes its program: only the scheduler's thread starts
// processes, and it waits meanwhile (CLONE_VFORK).
constexpr size_t kChildStackSize = 64 * 1024;
alignas(16) char gChildStack[kChildStackSize];

struct Child {
    const std::vector<std::string>* programs;  // the files to try, in order
    char* const* words;
    bool ownGroup;
    int error;  // written by the child when no program could be executed
};

// Only calls that are safe between vfork and exec: no allocation, no lock.
// Left out of AddressSanitizer's instrumentation, which would take the
// borrowed stack for a corrupt one of the scheduler's.
__attribute__((no_sanitize("address"))) int RunChild(void* argument)
{
    Child* child = static_cast<Child*>(argument);
    if (child->ownGroup && setpgid(0, 0) != 0) {
        child->error = errno;
        _exit(127);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber : kSignalsToReset) {
        sigaction(signalNumber, &byDefault, nullptr);
    }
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

bool StartProcessDirectly(char* const* words, bool ownGroup, pid_t* child)
{
    if (words[0][0] == '\0') {
        return false;
    }
    const std::vector<std::string> programs = ProgramPaths(words[0]);

    // No signal reaches the child's borrowed memory before its handling is
    // back to the defaults.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    Child state{&programs, words, ownGroup, 0};
    pid_t started = clone(RunChild, gChildStack + kChildStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &state);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started < 0) {
        return false;
    }
    if (state.error != 0) {
        // It has ended; no one is to wait for what never ran. (A reaper may
        // have been quicker, or the system, where SIGCHLD is ignored.)
        waitpid(started, nullptr, 0);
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

StartResult Spawn(const char* commandLine, bool ownGroup, pid_t* child)
{
    CommandWords split;
    if (!SplitIntoWords(commandLine, &split)) {
        return StartResult::Failed;
    }

    return StartProcessDirectly(split.words, ownGroup, child) ? StartResult::Started : StartResult::Failed;
}

}  // namespace posix

StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates*)
{
    pthread_mutex_lock(&gJobWatch.lock);
    if (!gJobWatch.begun) {
        // Started processes are never waited for; with SIGCHLD ignored the
        // system reaps them, so no zombies pile up. Each child gets the
        // default back.
        static const bool reaping = signal(SIGCHLD, SIG_IGN) != SIG_ERR;
        (void)reaping;
    }
    pid_t child;
    StartResult result = Spawn(commandLine, false, &child);
    if (result == StartResult::Started && gJobWatch.begun) {
        ++gJobWatch.children;  // the reaper's to reap
        pthread_cond_signal(&gJobWatch.childStarted);
    }
    pthread_mutex_unlock(&gJobWatch.lock);
    return result;
}
