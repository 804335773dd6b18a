// Debug mode: the scheduler run in the console, stopped by Ctrl+C or Ctrl+Break.
#pragma once

#include <cstdint>

// Returns the exit status: 0 after a stop, 1 when the run could not begin.
int RunDebugMode();

// Ctrl+C and Ctrl+Break stop the scheduler; every other event is left to the
// system's default handling.
bool ConsoleCtrlHandler(uint32_t eventCode);
