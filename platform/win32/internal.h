// What the files of the platform on Windows share: the event that the
// outcomes of jobs set for the pause, process creation for every start, the
// watching of the processes started watched, the folders held by handle, the
// judgement of security descriptors read by handle, the lock's identity and
// the events of requests that the pause waits on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_names.h"
#include "platform/windows_rules/account_cache.h"

struct Capture;

namespace win32 {

// jobs.cpp
// Set while a job's outcome waits to be taken; made with the first watched
// start.
extern HANDLE gOutcomeEvent;
// Watches the process just created (suspended when `endable`): in a job
// object of its own when `endable` and one can be had, then resumed; its
// handle waited for on the system's thread pool. Takes both handles of
// `created`. `job` receives its id, or keeps kNoJob when it cannot be
// watched and runs on unwatched.
void WatchProcess(const PROCESS_INFORMATION& created, bool endable, std::shared_ptr<Capture> capture, StartedJob* job);

// output.cpp
// A pipe whose write end (`childEnd`, inheritable) is the job's, for the
// run's file, made at its first byte; null, with the system's code, when
// there is none.
std::shared_ptr<Capture> OpenCapture(const OutputCapture& request, HANDLE* childEnd, uint32_t* error);
// After the start: the parent's write end closed, and the reader begun.
void RunCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd);
// After a start that failed: nothing was written.
void CancelCapture(const std::shared_ptr<Capture>& capture, HANDLE childEnd);
// Whether a file of `owner` in the output folder may be one the scheduler
// made, and so be removed: SYSTEM, the Administrators group (the owner of
// what an administrator's process makes), TrustedInstaller or the account
// this process runs as. No account is looked up.
bool OwnsOutputFiles(PSID owner);

// access.cpp
// The account this process runs as; null when the system cannot say.
PSID RunningAccount();
// An account as the verdicts name it: a user by its kept facts (asked at
// most a second), any other as the system names it; its SID when no name
// can be had.
std::string NameOfAccount(PSID sid);
// A descriptor that lets only the system, the administrators and this
// account open a file made with it; LocalFree it. Null when it cannot be made.
PSECURITY_DESCRIPTOR OwnFileDescriptor();
// The same with the ACE flags `inheritance` ("OICI": for a folder and what is made in it).
PSECURITY_DESCRIPTOR OwnDescriptor(const char* inheritance);
// The verdict on a file of descriptor `file` in a folder of descriptor
// `folder`, whose parent, `parentPath`, has `parent`: who may change the
// file, change what the folder holds (add files or folders, delete or
// rename them) or the folder itself, or delete or rename the folder from
// its parent. The file is one that says what runs, judged by the rule for
// it (platform/access.h): a service's account may only make files and
// folders in its folder. Without `file` the folder is judged itself, as a
// folder the scheduler writes in, which its own account may change; without
// `parent` (a drive's root) the folder alone.
void JudgeDescriptors(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, PSECURITY_DESCRIPTOR parent,
                      const char* parentPath, TrustVerdict* verdict);
// A verdict kept with the bytes of the descriptors it was given on, and the
// identity of what they were read from.
struct KeptVerdict {
    std::string seen;
    TrustVerdict verdict;
    bool made = false;
    bool askedAccounts = false;    // ... it took facts of accounts, which last for their lifetime
    bool unknownAccounts = false;  // ... and some were not known: judged anew until they are
    int64_t at = 0;
};
// The same verdict, given again from `kept` while the descriptors' bytes and
// `identity` are those it was given on and the facts of accounts it took
// are younger than their lifetime: the descriptors are read by handle at
// every tick, a local call, and only a change is judged anew. A verdict
// that met an account whose facts were not known (its lookup failed, or
// still runs) is judged anew at every tick, from the kept facts, so that an
// answer that comes late counts at once.
void JudgeDescriptorsKept(PSECURITY_DESCRIPTOR file, PSECURITY_DESCRIPTOR folder, PSECURITY_DESCRIPTOR parent,
                          const char* parentPath, const std::string& identity, KeptVerdict* kept,
                          TrustVerdict* verdict);
// The rights that `descriptor` gives the service's account counted by
// PlatformCountServiceAccount, weighed as the system weighs an access list:
// each entry (not for children alone) for that account, for a group every
// service's account is in, or for the owner's rights where the account owns
// it, grants what no earlier entry has denied and denies what no earlier
// one has granted; generic rights are mapped as for files; no list at all
// grants everything. Privileges and integrity levels are not weighed: the
// one privilege of a service's account that reaches past a list is the one
// that bypasses the traverse check, so the folders above do not count.
DWORD RightsOfService(PSECURITY_DESCRIPTOR descriptor);
// Whether those rights hold all of `wanted`; Unknown when no account is counted.
AccountMay ServiceMay(PSECURITY_DESCRIPTOR descriptor, DWORD wanted);
// The account this process runs as is the scheduler's own again, with all
// it may, as before any PlatformCountServiceAccount (for the tests).
void ForgetServiceAccount();
// The lookup of accounts the rule asks of (the system's by default), for a
// test to count or hold; and the clock it asks at.
void SetAccountLookup(AccountLookup lookup);
int64_t AccountClock();

// program_directory.cpp
// The volume serial number and file index of the lock file held; false when
// none is held.
bool LockFileIdentity(DWORD* volume, uint64_t* index);

// requests.cpp
// The events that the pause until the minute waits on for requests: the
// listening instance's connection and the reads of the connections whose
// requests are awaited, at most kRequestsAwaited + 1 of them, written to
// `events`; their count.
DWORD RequestEvents(HANDLE* events);

// folders.cpp
// A folder held by handle, opened as itself (never a reparse point in its
// place), with its parent, whose rights let others delete or rename it.
struct Folder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE parent = INVALID_HANDLE_VALUE;  // none for a drive's root
    DWORD volume = 0;
    uint64_t index = 0;
    char path[kPathSize] = "";        // with its trailing separator
    char parentPath[kPathSize] = "";  // as a verdict names it
    KeptVerdict judged;
};
Folder* FolderOf(FolderHandle folder);
// What the handle is in place of a plain file: a device, a pipe, a reparse
// point, a folder; None for a plain file.
NotAFile KindOfHandle(HANDLE handle);
// A descriptor of the owner and the access list read by handle; LocalFree
// it. Null, with the system's code, when it cannot be read.
PSECURITY_DESCRIPTOR ReadDescriptor(HANDLE handle, DWORD* error);
// The volume serial number and file index of an open handle, as text that
// differs when the file does; "" when they cannot be had.
std::string IdentityOf(HANDLE handle);
// The same text of the information already read from a handle.
std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& information);

}  // namespace win32
