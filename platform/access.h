// Who may change what the scheduler runs: the table, the settings, the
// folder they lie in and the folders above it. Whoever may change them may
// run anything as the scheduler's account, so only the system, the
// administrators and that account itself may. Verdicts are given on what was
// opened, by its handle (folders.h, files.h), never on a name looked at a
// second time.
//
// The rule, for each kind of file (README, "Who may change what runs"):
// - On Windows SYSTEM, TrustedInstaller, the Administrators group and its
//   members may own and change everything. So may the account the scheduler
//   runs as in the console: its user's, whose table it is.
// - A service under an account other than the system's that is no
//   administrator (a virtual account, LocalService, NetworkService, a managed
//   account: PlatformCountServiceAccount) is the account of every job too,
//   and a job must not say what runs, else one that makes a table, a fleet
//   table or a key file where there is none, before an administrator does,
//   has it run for good. So that account
//   * may read, never own or change, the files that say what runs (the
//     table, the settings, the fleet table, a key or password file:
//     FileUse::Table, FileUse::Settings);
//   * may, in their folder, list and read, make files and folders
//     (FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY: what it makes is its own, and
//     a file of its own that says what runs is refused by the rule above)
//     and nothing more: not delete or rename what the folder holds, not
//     delete the folder, change its rights or own it;
//   * may not delete or rename the folder from its parent;
//   * may change everything it writes: the log, the renamed logs, the lock,
//     the state and metrics files, and the output folder with its files
//     (PlatformJudgeFolder judges a folder of this kind).
// - Natively root and the account the scheduler runs as may own and change
//   everything, that account's own table included: a folder that an account
//   may write is one in which it may rename and remove any file, so no
//   folder could give it the log without the table, and the jobs run as that
//   account anyway.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/programs.h"

// What a name holds in place of the plain file (or the folder) it should be.
enum class NotAFile : uint8_t {
    None,
    Link,          // natively a symbolic link where none may be
    ReparsePoint,  // on Windows a link or a junction
    Folder,
    File,    // a file in place of a folder
    Device,  // a terminal or another device
    Pipe,    // a fifo
    Other,   // a socket or another special file
};

enum class Trust {
    Trusted,
    Untrusted,   // `account` may change what `place` says
    NotAFile,    // `found` is there in place of a plain file (or folder): never opened as one
    Unopened,    // it could not be opened: `error` says why (PlatformErrorMeansMissing: there is none)
    Unreadable,  // it was opened, but its rights could not be read: `error` says why
};
// What the account of an Untrusted verdict may change.
enum class TrustPlace : uint8_t {
    Itself,
    ItsFolder,    // the folder its name lies in
    OtherFolder,  // a folder above that one, or on the way of a link: `where` names it
    Link,         // natively a link on its way (its own name, or one it leads through): `where` names it
};
struct TrustVerdict {
    Trust trust = Trust::Trusted;
    TrustPlace place = TrustPlace::Itself;
    // The account's membership of the Administrators group could not be
    // learned in time, and it counts as not trusted.
    bool unconfirmed = false;
    // The account is the service's own, as which every job runs, and which
    // may not change what runs.
    bool ownAccount = false;
    NotAFile found = NotAFile::None;
    char account[256] = "";   // as the system names it, "DOMAIN\name", else its SID or number
    char identity[192] = "";  // the same as a SID or user number, for comparing verdicts
    char where[kPathSize] = "";
    uint32_t error = 0;
};

// Counts the account of SID `sid` (its text, "S-1-5-80-..."; "" for the
// account this process runs as) as the scheduler's own as a service runs
// it: from then on the rule gives it only what the rule above gives a
// service's account, unless it is SYSTEM, or, for this process's own
// account, its token holds the Administrators group, which may change
// everything in any case. The service calls it before its run, and the
// table check for the service that is registered for this program. False,
// changing nothing, for a text that is no SID. Natively the scheduler's
// account is always the one it runs as, and nothing is counted: false.
bool PlatformCountServiceAccount(const char* sid);

// What the account counted by PlatformCountServiceAccount may do with a file
// the table asks of it, by the file's own access list, weighed for that
// account and the groups every service's account is in (Everyone,
// Authenticated Users, Users, SERVICE, LOCAL, This Organization; SYSTEM also
// the Administrators): read and run the program file at `path`; make files
// in the folder at `path`, or, where it is not there (`*missing`), make it
// in its parent. Unknown when the rights cannot be read (no such file, no
// parent either) or no service's account is counted, which natively it
// never is.
enum class AccountMay : uint8_t { Yes, No, Unknown };
AccountMay PlatformServiceMayRun(const char* path);
AccountMay PlatformServiceMayWriteIn(const char* folder, bool* missing);
