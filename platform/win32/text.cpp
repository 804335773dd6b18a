// Text in the ANSI code page, which the scheduler reads its table in and
// hands every command line to the system in (the "A" calls). Runs on the
// thread that asks.
#include <cstdio>

#include "platform/win32/internal.h"

size_t PlatformWriteInCodePage(const char16_t* units, size_t count, char* out, bool* exact)
{
    *exact = false;
    if (count == 0) {
        *exact = true;
        return 0;  // WideCharToMultiByte takes no empty text
    }
    WCHAR wide[kCodePagePieceUnits];
    for (size_t i = 0; i < count; ++i) {
        wide[i] = static_cast<WCHAR>(units[i]);
    }
    const int room = static_cast<int>(count * kMaxCodePageBytesPerUnit);
    // Where the ANSI code page is UTF-8 (a choice of Windows 10 and later),
    // the call takes neither the flag against best fits nor the default
    // character's flag; it then refuses what UTF-8 cannot hold, and holds
    // every well-formed text.
    if (GetACP() == CP_UTF8) {
        int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(count), out, room,
                                          nullptr, nullptr);
        *exact = written > 0;
        return written > 0 ? static_cast<size_t>(written) : 0;
    }
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(count), out, room, nullptr,
                                      &usedDefault);
    *exact = written > 0 && !usedDefault;
    return written > 0 ? static_cast<size_t>(written) : 0;
}

const char* PlatformCodePageName()
{
    static const char* const name = [] {
        static char text[32];
        std::snprintf(text, sizeof text, "the ANSI code page %u", GetACP());
        return text;
    }();
    return name;
}
