// A job for the platform tests of watched jobs:
//   job_child exit CODE DELAY_MS   ends with CODE after DELAY_MS
//   job_child crash                ends by an access violation (a segfault)
//   job_child print OUT ERR COUNT  writes the line OUT to its output, the line ERR to its
//                                  error stream, then COUNT bytes "x" to its output
//   job_child tick COUNT MS        writes the line "tick N" to its output COUNT times, MS
//                                  milliseconds apart
//   job_child flood COUNT FILE     writes COUNT bytes "x" to its output, then waits until FILE
//                                  is there (ten minutes at most)
//   job_child inherit HANDLE       says whether HANDLE (a descriptor elsewhere than on
//                                  Windows) is open in it and, on Windows, what its input holds
//   job_child hang PIDFILE         writes its process id to PIDFILE, then waits long,
//                                  counting in PIDFILE.beat every 100 ms that it still runs
//   job_child stubborn PIDFILE     the same, taking no notice of SIGTERM (not on Windows)
//   job_child tree PIDFILE         starts "job_child hang PIDFILE.grandchild", then hangs itself
//   job_child witness PIDFILE      as hang, but a SIGUSR1 makes PIDFILE.usr1 and ends it: a
//                                  signal that ends it first leaves no mark (not on Windows)
//   job_child leave PIDFILE        starts "job_child witness PIDFILE" in its own process
//                                  group and exits with 0 at once (not on Windows)
// A process id file appears whole, written under another name and renamed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_wait.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
extern char** environ;
#endif

namespace {

constexpr int kHangMilliseconds = 10 * 60 * 1000;
constexpr int kBeatMilliseconds = 100;

unsigned long OwnId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

bool WriteId(const std::string& path)
{
    std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "%lu\n", OwnId());
    std::fclose(out);
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

bool StartGrandchild(const char* self, const char* mode, const std::string& pidFile)
{
#ifdef _WIN32
    std::string line = std::string("\"") + self + "\" " + mode + " \"" + pidFile + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created)) {
        return false;
    }
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return true;
#else
    std::string file = pidFile;
    char* arguments[] = {const_cast<char*>(self), const_cast<char*>(mode), file.data(), nullptr};
    pid_t child;
    return posix_spawn(&child, self, nullptr, nullptr, arguments, environ) == 0;
#endif
}

#ifndef _WIN32
// Where a SIGUSR1 leaves its mark, filled in before the handler is set.
char gMark[4096];

void MarkAndEnd(int)
{
    int mark = open(gMark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mark >= 0) {
        close(mark);
    }
    _exit(0);
}
#endif

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "exit" && argc == 4) {
        Wait(std::atoi(argv[3]));
        return static_cast<int>(std::strtoul(argv[2], nullptr, 10));
    }
    if (mode == "print" && argc == 5) {
        std::printf("%s\n", argv[2]);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", argv[3]);
        std::fflush(stderr);
        for (long count = std::atol(argv[4]); count > 0; --count) {
            std::fputc('x', stdout);
        }
        return 0;
    }
    if (mode == "tick" && argc == 4) {
        for (long tick = 1; tick <= std::atol(argv[2]); ++tick) {
            std::printf("tick %ld\n", tick);
            std::fflush(stdout);
            Wait(std::atoi(argv[3]));
        }
        return 0;
    }
    if (mode == "flood" && argc == 4) {
        std::string bytes(static_cast<size_t>(std::atol(argv[2])), 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        for (int waited = 0; waited < kHangMilliseconds; waited += kBeatMilliseconds) {
            if (std::FILE* there = std::fopen(argv[3], "rb")) {
                std::fclose(there);
                return 0;
            }
            Wait(kBeatMilliseconds);
        }
        return 1;
    }
    if (mode == "inherit" && argc == 3) {
#ifdef _WIN32
        DWORD flags = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
        std::printf("stray: %s\n", GetHandleInformation(handle, &flags) ? "inherited" : "not inherited");
        char byte = 0;
        DWORD got = 0;
        BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
        std::printf("input: %s\n", read && got == 0 ? "none" : "some");
#else
        std::printf("stray: %s\n", fcntl(std::atoi(argv[2]), F_GETFD) != -1 ? "inherited" : "not inherited");
#endif
        return 0;
    }
    if (mode == "crash") {
#ifdef _WIN32
        SetErrorMode(SEM_NOGPFAULTERRORBOX);  // no debugger called in, the crash as it is
        volatile int* nowhere = nullptr;
        *nowhere = 1;
#else
        // The signal itself: a sanitizer's own handler would turn a stray
        // store into a report and an exit status.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
#endif
        return 0;
    }
    if (argc != 3) {
        return 2;
    }
    std::string pidFile = argv[2];
    if (mode == "tree" && !StartGrandchild(argv[0], "hang", pidFile + ".grandchild")) {
        return 3;
    }
#ifndef _WIN32
    if (mode == "leave") {
        return StartGrandchild(argv[0], "witness", pidFile) ? 0 : 3;
    }
    if (mode == "stubborn") {
        std::signal(SIGTERM, SIG_IGN);
    }
    if (mode == "witness") {
        std::snprintf(gMark, sizeof gMark, "%s.usr1", pidFile.c_str());
        std::signal(SIGUSR1, MarkAndEnd);
    }
#endif
    if (!WriteId(pidFile)) {
        return 4;
    }
    std::string beat = pidFile + ".beat";
    for (int waited = 0; waited < kHangMilliseconds; waited += kBeatMilliseconds) {
        Wait(kBeatMilliseconds);
        if (std::FILE* out = std::fopen(beat.c_str(), "wb")) {
            std::fprintf(out, "%d\n", waited);
            std::fclose(out);
        }
    }
    return 0;
}
