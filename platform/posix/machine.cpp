// The machine's name. Runs on the scheduler's thread.
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/internal.h"

bool PlatformMachineName(char* buffer, size_t size)
{
    utsname names;
    if (size == 0) {
        return false;
    }
    // Emptied before the lookup, so that a failure below leaves an empty string.
    buffer[0] = '\0';
    // Too long a name is refused, not cut: size 8 takes seven characters.
    if (uname(&names) != 0 || std::strlen(names.nodename) >= size) {
        return false;
    }
    std::snprintf(buffer, size, "%s", names.nodename);
    return buffer[0] != '\0';
}
