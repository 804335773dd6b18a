// What the fuzz targets share: a clean fake platform for each input, and a
// check that stops the run with a message when something that must always
// hold does not.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fake/fake.h"
#include "scheduler/activity_log.h"

inline constexpr char kFuzzTable[] = "C:\\Vesk\\VeskNT.tab";
inline constexpr char kFuzzLog[] = "C:\\Vesk\\VeskNT.log";

inline void StartCleanInput()
{
    fake::Reset("2026-12-22 10:05:30");
    SetActivityLog(kFuzzLog);
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: must hold: %s\n", __FILE__, __LINE__, #condition);                            \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
