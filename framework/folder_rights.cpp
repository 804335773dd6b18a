#include "framework/folder_rights.h"

#include <cstdio>

namespace {

// The rights of the lists, as Windows defines them for files: read and
// execute (list and traverse, for a folder); make files and folders in a
// folder; and modify (read, write, execute and delete, without the right to
// change the list or the owner).
constexpr char kReadExecute[] = "0x1200a9";
constexpr char kAddFiles[] = "0x6";
constexpr char kModify[] = "0x1301bf";

}  // namespace

void FolderPartRights(FolderPart part, const char* account, char (&sddl)[kRightsTextSize])
{
    bool own = account[0] != '\0';  // LocalSystem needs no entry beside the system's
    switch (part) {
    case FolderPart::Folder:
        // The system and the administrators may do anything in the folder
        // and all it holds; its users may list it and nothing more. The
        // account reads all the folder holds and makes files and folders in
        // it, but may delete, rename or replace none of the files it did not
        // make. What it makes is its own to change: the creator's entry
        // becomes its entry in each new file.
        if (own) {
            std::snprintf(sddl, sizeof sddl,
                          "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;%s;;;BU)(A;OICI;%s;;;%s)(A;;%s;;;%s)(A;OIIO;%s;;;CO)",
                          kReadExecute, kReadExecute, account, kAddFiles, account, kModify);
        } else {
            std::snprintf(sddl, sizeof sddl, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;%s;;;BU)", kReadExecute);
        }
        break;
    case FolderPart::Program:
        std::snprintf(sddl, sizeof sddl, "D:(A;;%s;;;BU)", kReadExecute);
        break;
    case FolderPart::Configuration:
        // What the folder gives: the account may read them.
        std::snprintf(sddl, sizeof sddl, "D:");
        break;
    case FolderPart::Written:
        // Made before, by the scheduler under another account or by hand.
        if (own) {
            std::snprintf(sddl, sizeof sddl, "D:(A;;%s;;;%s)", kModify, account);
        } else {
            std::snprintf(sddl, sizeof sddl, "D:");
        }
        break;
    case FolderPart::OutputFolder:
        // As the scheduler makes it when it is missing: the system, the
        // administrators and its account.
        if (own) {
            std::snprintf(sddl, sizeof sddl, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%s)", account);
        } else {
            std::snprintf(sddl, sizeof sddl, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
        }
        break;
    }
}
