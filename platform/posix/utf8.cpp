// Text here is UTF-8 already. Runs on whichever thread asks.
#include <cstring>

#include "platform/posix/internal.h"

size_t PlatformSystemTextToUtf8(const char* text, size_t length, char* utf8)
{
    std::memcpy(utf8, text, length);
    utf8[length] = '\0';
    return length;
}
