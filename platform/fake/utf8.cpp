// The fake's text is UTF-8, as on Linux; the conversion of Windows is its
// own backend's, tested under Wine.
#include <cstring>

#include "platform/fake/internal.h"

size_t PlatformSystemTextToUtf8(const char* text, size_t length, char* utf8)
{
    std::memcpy(utf8, text, length);
    utf8[length] = '\0';
    return length;
}
