// Text in UTF-8, which the native build takes for the system's code page
// whatever the locale: the locale of a service is seldom the one its files
// were written in, and the settings file's Unicode is read as UTF-8 too.
// Runs on the thread that asks.
#include <cstdint>

#include "platform/platform.h"

size_t PlatformWriteInCodePage(const char16_t* units, size_t count, char* out, bool* exact)
{
    char* end = out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = units[i];
        // The caller pairs every surrogate; the pair is one character.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        if (code < 0x80) {
            *end++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *end++ = static_cast<char>(0xC0 | (code >> 6));
            *end++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *end++ = static_cast<char>(0xE0 | (code >> 12));
            *end++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *end++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *end++ = static_cast<char>(0xF0 | (code >> 18));
            *end++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *end++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *end++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    *exact = true;  // UTF-8 holds every character
    return static_cast<size_t>(end - out);
}

const char* PlatformCodePageName()
{
    return "UTF-8";
}
