// The files of a folder held by handle (folders.h): the schedule table and
// the settings, read; the activity log, appended to, and its renamed copies;
// the lock; and files the scheduler makes anew. Each is opened by its name
// relative to the folder, and what was opened is judged by its handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/access.h"
#include "platform/folders.h"

// Files. A handle is valid between a successful open and its close, whether
// or not the folder it was opened from is still held.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The longest full path of a file that the system takes by its name, and so
// the longest a name the scheduler makes may reach: on Windows MAX_PATH less
// its NUL (the program does not ask for longer paths), elsewhere the
// program's own limit, kPathSize less its NUL.
size_t PlatformLongestPath();

// What a file of a folder is opened for, and so what it may be.
enum class FileUse {
    // Read while others may read and write it (not delete or rename it).
    // Judged by the access rule with its folder and the folders above, on
    // the handle that is then read, before a byte of it is read. Natively the
    // name may be a link, as configuration management makes them: the link
    // and every link it leads through must then belong to root or the
    // scheduler's account, and what it leads to is judged with the folders
    // above it.
    Table,
    Settings,  // the same, for the settings file
    // Appended to while others may read it; made when it is missing
    // (natively 0640, with the folder's group when root or the scheduler's
    // account owns the folder), and an existing one narrowed to that. Never
    // through a link; natively it must belong to root or the scheduler's
    // account and have no other name.
    Log,
    RotatedLog,  // a renamed log, looked at before it is moved: as the log, and never made
    // Read and written while others may read and write it; made when missing,
    // for the system, the administrators and the scheduler's account alone.
    Lock,
    // Made anew for the system, the administrators and the scheduler's
    // account alone, and written; never a file that is there already.
    NewFile,
    // The same, for others to read too: natively 0640 with the folder's
    // group when root or the scheduler's account owns the folder, as the log
    // is made, so that a reader the administrator trusts (a collector of
    // metrics) may read it; on Windows as NewFile, which LocalSystem reads.
    NewFileForGroup,
    // Read while others may read, write, rename and delete it: a file that
    // the scheduler writes whole and renames over the one before (its
    // state), whose reader must never keep it from being replaced. Never
    // made, never through a link.
    Snapshot,
};

// Opens `name` in `folder` for `use`. The verdict says what was found:
// Trusted, Untrusted or Unreadable with the handle of the plain file opened
// (Untrusted and Unreadable only for the table and the settings, which the
// caller then closes unread, or reads only to show); NotAFile, with nothing
// opened, for a link, a folder, a device or a pipe in its place (a device
// or pipe is never opened); Unopened when it could not be opened or, for
// what is never made, is not there.
FileHandle PlatformOpenInFolder(FolderHandle folder, const char* name, FileUse use, TrustVerdict* verdict);

void PlatformWriteFile(FileHandle file, const char* data, size_t length);
// The size as the system tells it, however large: the caller decides what it reads.
bool PlatformGetFileSize(FileHandle file, uint64_t* size);
// Reads up to `capacity` bytes from the start, all that the file holds up to
// that (as many reads as that takes); `*length` gets the bytes read.
bool PlatformReadFile(FileHandle file, char* buffer, size_t capacity, size_t* length);
// Reads up to `capacity` bytes from byte `offset` on, all that the file
// holds up to that (as many reads as that takes); `*length` gets the bytes
// read, fewer than `capacity` only at the file's end. A handle read so is
// read so only: the position PlatformReadFile would read from is left
// undefined (Windows moves it past the bytes read, POSIX leaves it).
bool PlatformReadFileAt(FileHandle file, uint64_t offset, char* buffer, size_t capacity, size_t* length);
void PlatformCloseFile(FileHandle file);

// Renames `from` to `to` in `folder`, replacing a file there; the file keeps
// its rights. Fails, changing nothing, while another program holds either
// file without sharing its deletion (on Windows; natively a rename is never
// refused so).
bool PlatformRenameInFolder(FolderHandle folder, const char* from, const char* to);
// Removes the name from `folder`; a link goes itself, never what it leads to.
bool PlatformRemoveInFolder(FolderHandle folder, const char* name);
