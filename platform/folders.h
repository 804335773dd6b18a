// Folders held by handle: the program's own folder, and any other that the
// scheduler keeps its files in. A folder is opened as itself, never through
// a link or a reparse point in its place, and judged by its handle; the
// files in it are opened, made, renamed and removed by their names relative
// to it (files.h), so that a folder renamed away or put in its place after
// the open changes nothing of what the scheduler reads or writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/access.h"

using FolderHandle = intptr_t;
inline constexpr FolderHandle kNoFolder = 0;

// Opens the folder at `path`, with or without its trailing separator.
// kNoFolder when there is none, PlatformLastError saying why, or when
// something else is there in its place: a link, a reparse point or a file,
// which `*found` names.
FolderHandle PlatformOpenFolder(const char* path, NotAFile* found);
void PlatformCloseFolder(FolderHandle folder);

// The folder's path, with its trailing separator: natively as the system
// names the folder opened, elsewhere as it was opened.
const char* PlatformFolderPath(FolderHandle folder);

// Whether both handles are of one folder: device and inode natively, volume
// serial number and file index on Windows.
bool PlatformSameFolder(FolderHandle one, FolderHandle other);

// Whether `path` still names the folder `held`, as itself (not through a
// link in its place), told without opening it where the system allows: a
// false answer says only that PlatformOpenFolder and PlatformSameFolder
// must tell. Natively one look at the name's status; elsewhere always
// false.
bool PlatformFolderStillAt(const char* path, FolderHandle held);

// Who may change the folder, judged as a folder the scheduler writes in (the
// output folder), which the scheduler's own account may change even as a
// service's (access.h): its owner and rights, and natively those of
// every folder above it up to the root (owned by root or the scheduler's
// account and writable by no one else, a sticky folder such as /tmp only
// above a folder of those accounts), on Windows those of its parent that let
// an account delete or rename it. The verdict is kept with the handle and
// given again while nothing judged has changed (natively the status of each
// folder, on Windows each security descriptor's bytes), so that a tick makes
// only local calls.
void PlatformJudgeFolder(FolderHandle folder, TrustVerdict* verdict);

// The length of the folder part of `path`, its last separator included; 0
// for a name without a folder, which lies in the current directory.
size_t PlatformFolderPartLength(const char* path);
