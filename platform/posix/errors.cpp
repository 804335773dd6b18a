// The codes of errno and the C library's texts for them.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/internal.h"

uint32_t PlatformLastError()
{
    return static_cast<uint32_t>(errno);
}

bool PlatformErrorMeansMissing(uint32_t code)
{
    return code == ENOENT || code == ENOTDIR;
}

bool PlatformErrorMeansHeld(uint32_t)
{
    return false;  // no process can keep another from opening a file here
}

bool PlatformErrorMeansDenied(uint32_t code)
{
    return code == EACCES || code == EPERM;
}

bool PlatformErrorMeansNotAFile(uint32_t code)
{
    return code == ELOOP || code == EISDIR || code == EINVAL;
}

void PlatformDescribeError(uint32_t code, char* text, size_t size)
{
    std::snprintf(text, size, "%s (errno %u)", std::strerror(static_cast<int>(code)), code);
}
