// The system's code of a failed platform call, and what it means.
#pragma once

#include <cstddef>
#include <cstdint>

// The code of the last platform call that failed on this thread; read it
// directly after the call, before any other can change it.
uint32_t PlatformLastError();

// Whether `code` says that the file or a directory of its path is not there.
bool PlatformErrorMeansMissing(uint32_t code);
// Whether `code` says that another process holds the file and shares it with none.
bool PlatformErrorMeansHeld(uint32_t code);
// Whether `code` says that this account may not open or make the file.
bool PlatformErrorMeansDenied(uint32_t code);
// Whether `code` says that a link, a folder or anything but a plain file is
// in the file's place (as a refused open of a folder's file gives it).
bool PlatformErrorMeansNotAFile(uint32_t code);

// The system's text for `code` and the code, as "Access is denied. (0x5)"
// on Windows and "Permission denied (errno 13)" elsewhere, cut to `size`.
void PlatformDescribeError(uint32_t code, char* text, size_t size);
