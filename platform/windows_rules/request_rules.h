// Who may ask the scheduler on Windows, and what a command believes is the
// scheduler, from the facts the system gives of a pipe's client token and of
// the process that serves a pipe; and the pipe's name. Portable, so that the
// rules run as tables on every build: under Wine every process runs as one
// administrator, and no other verdict can be seen for real.
#pragma once

#include <cstddef>
#include <cstdint>

// The token of a pipe's client, as ImpersonateNamedPipeClient gives it.
struct CallerToken {
    bool read;               // a token could be had (an anonymous client gives none)
    bool network;            // it holds NETWORK (S-1-5-2): the caller is on another machine
    bool system;             // its user is LocalSystem (S-1-5-18)
    bool administrators;     // the Administrators group (S-1-5-32-544) is enabled in it: an elevated token
    bool schedulersAccount;  // its user is the account the scheduler runs as
};
// The system, an elevated administrator or the scheduler's own account, on
// this machine. A token of an administrator that is not elevated holds the
// Administrators group for denial only, which does not count.
bool PipeCallerMayAsk(const CallerToken& token);

// The process that serves a pipe, as GetNamedPipeServerProcessId and that
// process's program file and token give it.
struct PipeServer {
    bool found;            // the system named the process and its program file
    bool inProgramFolder;  // that file lies in the command's program folder (compared by the folder's identity)
    bool programName;      // ... named VeskNT.exe, or as the command's own program file is
    bool tokenRead;        // its token could be read; what follows comes from it
    bool system;           // it runs as LocalSystem
    bool administrators;   // its Administrators group is enabled
    bool callersAccount;   // it runs as the command's own account
    bool theService;       // the service controller runs it as the service VeskNT
};
// The scheduler of the command's folder: its program, run by the system, an
// elevated administrator, the command's own account, or as the service (in
// whatever account the service is registered, such as NT SERVICE\VeskNT).
// Anything else that serves the pipe (made first by another account) is
// refused, and nothing is sent to it.
bool PipeServerIsScheduler(const PipeServer& server);

// The pipe of the program folder whose lock file has this volume serial
// number and file index: "\\.\pipe\VeskNT-0123abcd-00000000000004d2".
// False when it does not fit in `size`.
bool MakeRequestPipeName(uint32_t volume, uint64_t index, char* name, size_t size);
