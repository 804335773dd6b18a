// Who may change what the scheduler runs: the table, the settings, the
// folder they lie in and the folders above it. Whoever may change them may
// run anything as the scheduler's account, so only the system, the
// administrators and that account itself may (on Windows: SYSTEM,
// TrustedInstaller, the Administrators group and its members, and the
// account the scheduler runs as; elsewhere: root and that account).
// Verdicts are given on what was opened, by its handle (folders.h, files.h),
// never on a name looked at a second time.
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
    NotAFile found = NotAFile::None;
    char account[256] = "";   // as the system names it, "DOMAIN\name", else its SID or number
    char identity[192] = "";  // the same as a SID or user number, for comparing verdicts
    char where[kPathSize] = "";
    uint32_t error = 0;
};
