// The machine's name. Runs on the scheduler's thread.
#include <cstring>

#include "platform/win32/internal.h"

bool PlatformMachineName(char* buffer, size_t size)
{
    if (size == 0) {
        return false;
    }
    buffer[0] = '\0';
    DWORD length = static_cast<DWORD>(size);
    if (!GetComputerNameExA(ComputerNamePhysicalDnsHostname, buffer, &length)) {
        buffer[0] = '\0';
        return false;
    }
    return buffer[0] != '\0';
}
