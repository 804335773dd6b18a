// Text in the fake's code page, ISO 8859-1: the first 256 characters, each
// one byte, as a single-byte ANSI code page holds some characters and lacks
// others. Runs on the test's thread.
#include "platform/fake/internal.h"

size_t PlatformWriteInCodePage(const char16_t* units, size_t count, char* out, bool* exact)
{
    *exact = true;
    char* end = out;
    for (size_t i = 0; i < count; ++i) {
        char16_t unit = units[i];
        if (unit < 0x100) {
            *end++ = static_cast<char>(unit);
            continue;
        }
        // The code page's default character, once for a pair of surrogates.
        *end++ = '?';
        *exact = false;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            ++i;
        }
    }
    return static_cast<size_t>(end - out);
}

const char* PlatformCodePageName()
{
    return "the code page ISO 8859-1";
}
