// Who may change what the scheduler runs: the table, the settings and the
// folder they lie in. Whoever may change them may run anything as the
// scheduler's account, so only the system, the administrators and that
// account itself may (on Windows: SYSTEM, TrustedInstaller, the
// Administrators group and its members, and the account the scheduler runs
// as; elsewhere: root and that account).
#pragma once

#include <cstddef>
#include <cstdint>

enum class Trust {
    Trusted,
    Untrusted,   // `account` may change the file, or its folder
    Unreadable,  // the rights cannot be read: `error` says why
};
struct TrustVerdict {
    Trust trust;
    bool byFolder;       // through the folder's rights (or its owner) rather than the file's own
    char account[256];   // as the system names it, "DOMAIN\name", else its SID or number
    char identity[192];  // the same as a SID or user number, for comparing verdicts
    uint32_t error;
};

// Judges `path`, an existing file, and the folder it lies in: who may write
// it, replace or delete it, change its rights or owner, or own it, and who
// may add, delete or rename files in the folder or own the folder. Links
// natively are refused as they may lead anywhere.
void PlatformJudgeFile(const char* path, TrustVerdict* verdict);
