// The rights that -install gives the program's folder and the files in it,
// as access lists in SDDL, for the account the service runs as. Whoever may
// change the table, the settings or the fleet table may run anything as that
// account, so only the system and the administrators may; the account may
// read them, make files in the folder, and change or remove the files it
// writes. Portable, so that the lists are one text on every build; the
// Windows side (folder_protection.cpp) sets them, and
// tests/service/folder_rights_test.cpp weighs them case by case.
#pragma once

#include <cstddef>

inline constexpr size_t kRightsTextSize = 512;

// The parts of the folder, each with rights of its own.
enum class FolderPart {
    Folder,         // the program's folder itself, and what new files inherit from it
    Program,        // VeskNT.exe, which its users may run
    Configuration,  // the table, the settings and the fleet table
    Written,        // the log, the renamed logs, the lock, the state and the metrics
    OutputFolder,   // the folder of job output that the settings name in the folder
};

// The access list of `part` for a service that runs as the account of SID
// `account` (its text, "S-1-5-19"), or as LocalSystem where `account` is
// empty. Folder and OutputFolder are protected lists of their own; the others
// come beside what the file inherits from the folder.
void FolderPartRights(FolderPart part, const char* account, char (&sddl)[kRightsTextSize]);
