// The console handler the program adds, for a test to call, and what the console shows.
#include "platform/fake/internal.h"

namespace fake {

void SetConsoleShowsHighBytes(bool shows)
{
    FakeState().consoleShowsHighBytes = shows;
}
ConsoleCtrlHandlerFunction ConsoleHandler()
{
    return FakeState().consoleHandler;
}

}  // namespace fake

using namespace fake;

bool PlatformConsoleShowsHighBytes()
{
    return FakeState().consoleShowsHighBytes;
}

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    FakeState().consoleHandler = handler;
    return true;
}
