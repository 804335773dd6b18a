// The codes of GetLastError and the system's texts for them.
#include <cstdio>
#include <cstring>

#include "platform/win32/internal.h"

// Hands out the calling thread's last error code, sorts codes into the few causes that callers
// tell apart, and puts a code into words; the code has to be read before another system call
// replaces it.
uint32_t PlatformLastError()
{
    return GetLastError();
}

bool PlatformErrorMeansMissing(uint32_t code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool PlatformErrorMeansHeld(uint32_t code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool PlatformErrorMeansDenied(uint32_t code)
{
    return code == ERROR_ACCESS_DENIED;
}

bool PlatformErrorMeansNotAFile(uint32_t code)
{
    return code == ERROR_CANT_ACCESS_FILE || code == ERROR_DIRECTORY;
}

void PlatformDescribeError(uint32_t code, char* text, size_t size)
{
    char message[256] = "";
    // Without arguments to fill them, inserts such as %1 must stay as they are.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                                  sizeof message, nullptr);
    // The system's texts end in a line break, which would split the caller's line.
    while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' || message[length - 1] == ' ')) {
        message[--length] = '\0';
    }
    // Both formats take the same arguments, as an empty message prints nothing: 5 gives "Access is
    // denied. (0x5)" on an English system, a code without a text just "error 0x" and its digits.
    std::snprintf(text, size, length > 0 ? "%s (0x%lx)" : "%serror 0x%lx", message, static_cast<unsigned long>(code));
}
