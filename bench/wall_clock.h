// The wall-clock time in nanoseconds since 1970, as precisely as the system
// gives it, for the programs that record moments.
#pragma once

#ifdef _WIN32
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetSystemTimePreciseAsFileTime
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdint>

inline int64_t NowNanoseconds()
{
#ifdef _WIN32
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>(ticks.QuadPart - 116444736000000000ULL) * 100;
#else
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}
