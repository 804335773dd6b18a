// Console control events, and what the console shows.
#pragma once

#include <cstdint>

// The console control events, with the numbers Windows gives them.
enum ConsoleEvent : uint32_t {
    kConsoleCtrlC = 0,
    kConsoleCtrlBreak = 1,
    kConsoleClose = 2,
    kConsoleLogoff = 5,
    kConsoleShutdown = 6,
};

// Console control events (Ctrl+C, Ctrl+Break) delivered to `handler`: on
// Windows on a thread of its own; natively in the pause, on the scheduler's
// thread, so the handler must never wait for the run. The handler returns
// true when it has handled the event; otherwise the platform's default
// handling ends the process. Console output
// that cannot be written (a closed pipe) is lost and changes nothing else.
using ConsoleCtrlHandlerFunction = bool (*)(uint32_t eventCode);
bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler);

// Whether the console shows the bytes above 0x7F as the text they stand for
// (true when the output is no console). Only the table checker asks.
bool PlatformConsoleShowsHighBytes();
