// The helper programs of the platform tests, built beside the test program,
// and what they share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

// The command line's first word for the helper `name`: its path in quotes.
inline std::string TestProgram(const char* name)
{
    char directory[512];
    EXPECT_TRUE(PlatformProgramDirectory(directory, sizeof directory));
#ifdef _WIN32
    return std::string("\"") + directory + name + ".exe\"";
#else
    return std::string("\"") + directory + name + "\"";
#endif
}
