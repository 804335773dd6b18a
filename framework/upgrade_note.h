// The note of an upgrade, VeskNT.upgrade beside the program: what the service
// was before the newer package stopped it, for the older product's removal
// (which leaves the service registered while the note is fresh), for the end
// of the installation and for the rollback of an upgrade that fails.
#pragma once

#include "framework/service_account.h"
#include "platform/platform.h"
#include "platform/win32/win32_names.h"

struct UpgradeNote {
    bool registered;  // the service was registered for the program
    bool running;     // and ran
    DWORD startType;
    // The older product's removal ran as an uninstall of its own and kept the
    // service for the note: the installer did not say that it was an
    // upgrade, and does not bring the older product back should the upgrade
    // fail (Wine's). Windows says it, and its removal never writes this.
    bool olderRemoved;
    // The account the service ran as; "" in a note of an older version,
    // which did not say.
    char account[kAccountNameSize];
};

// The note's path in `directory` (which ends in its separator); false when it
// does not fit.
bool UpgradeNotePath(const char* directory, char (&path)[kPathSize]);
// The note beside this program; false when the path does not fit.
bool OwnUpgradeNotePath(char (&path)[kPathSize]);

// Writes the note; false, with the system's error, when it cannot.
bool WriteUpgradeNote(const char* path, const UpgradeNote& note);
// Adds to the note that the older product's removal has kept the service.
void NoteOlderRemoved(const char* path);

// The note counts only when it is a regular file with no other name (not a
// folder, a link or a junction), written in the last ten minutes, that only
// the system, the administrators, TrustedInstaller and the running account
// may change, with its folder, in which the service's account may make files
// (it may not change a file it did not make): it is judged by the handle it
// is read from.
// Anything else under its name is ignored, which is said.
enum class NoteReading { None, Taken, Ignored };
NoteReading ReadUpgradeNote(const char* path, UpgradeNote* note);

// Deletes the note, a regular file; anything else under its name is not the
// note's to delete.
void DeleteUpgradeNote(const char* path);
