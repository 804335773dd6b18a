// The program's folder, held by handle for the whole run, and the files of
// a path opened by name relative to the folder they lie in: the held one
// when the path lies in it, else a folder of their own opened for the call.
// A folder renamed away after its open, or another put in its place, then
// changes nothing of what is read or written until the folder is followed.
#pragma once

#include "platform/platform.h"

// Holds the folder at `path` (with its trailing separator) for the run;
// false, PlatformLastError saying why, when it cannot be opened as a folder.
bool HoldProgramFolder(const char* path);
void ReleaseProgramFolder();

// At each tick, before the scan: the folder opened by its path anew. A
// folder put in its place (a deploy's `mv new current`) is held from then
// on, in place of the one held before, which the log says; its files are
// judged anew as they are opened. Where nothing can be opened by the path
// (the folder removed), the held one stays.
void FollowProgramFolder();

// The folder held, or kNoFolder when none is.
FolderHandle ProgramFolder();

// The file at `path`, opened for `use` by its name in its folder.
FileHandle OpenFileOfPath(const char* path, FileUse use, TrustVerdict* verdict);
// Renames the file at `from` to `to`, which lies in the same folder.
bool RenameFileOfPath(const char* from, const char* to);
bool RemoveFileOfPath(const char* path);
