// The ANSI code page's text as UTF-8, through UTF-16 as the system converts
// it. Runs on whichever thread asks.
#include <vector>

#include "platform/win32/internal.h"

size_t PlatformSystemTextToUtf8(const char* text, size_t length, char* utf8)
{
    utf8[0] = '\0';
    if (length == 0) {
        return 0;
    }
    // Every byte of the code page becomes one UTF-16 unit at most (a lead
    // byte and its trail byte make one), and every unit three bytes of
    // UTF-8 at most.
    std::vector<wchar_t> wide(length);
    int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), static_cast<int>(length));
    if (units <= 0) {
        return 0;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8, static_cast<int>(kUtf8PerSystemByte * length),
                                    nullptr, nullptr);
    if (bytes <= 0) {
        bytes = 0;
    }
    utf8[bytes] = '\0';
    return static_cast<size_t>(bytes);
}
