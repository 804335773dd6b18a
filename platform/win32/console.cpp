// Console control events, which the system delivers to the handler on a
// thread of its own for each event, and what the console shows.
#include "platform/win32/internal.h"

static_assert(kConsoleCtrlC == CTRL_C_EVENT && kConsoleCtrlBreak == CTRL_BREAK_EVENT &&
              kConsoleClose == CTRL_CLOSE_EVENT && kConsoleLogoff == CTRL_LOGOFF_EVENT &&
              kConsoleShutdown == CTRL_SHUTDOWN_EVENT);

namespace {

ConsoleCtrlHandlerFunction gConsoleCtrlHandler = nullptr;

BOOL WINAPI CallConsoleCtrlHandler(DWORD eventCode)
{
    return gConsoleCtrlHandler(eventCode) ? TRUE : FALSE;
}

}  // namespace

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    gConsoleCtrlHandler = handler;
    return SetConsoleCtrlHandler(CallConsoleCtrlHandler, TRUE) != FALSE;
}

bool PlatformConsoleShowsHighBytes()
{
    // A file or a pipe receives the bytes as they are; a console shows them
    // in its own code page, which may not be the one the text is in.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        return true;
    }
    return GetConsoleOutputCP() == GetACP();
}
