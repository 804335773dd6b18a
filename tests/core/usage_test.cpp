/*
 * Holds the command line help to its exact bytes, by capturing standard output around the call and
 * comparing the whole text.
 */
#include "framework/usage.h"

#include <gtest/gtest.h>

namespace {

TEST(UsageTest, TheUsageLinesInOneColumn)
{
    ::testing::internal::CaptureStdout();
    PrintUsage();
    // The line ends are mixed: the introduction ends its lines in CR LF, the four parameter lines
    // in LF alone. Their descriptions start after 25 characters.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "VeskNT version 1.02 - a time-based job scheduler for Windows NT\r\n"
              "This is a simple NT service looks-like UNIX vesk.\r\n"
              "You need to copy VeskNT.exe and VeskNT.tab to one directory\r\n"
              "and run: \"VeskNT.exe -install\"\r\n"
              "Enjoy! :)\r\n"
              "Command line parameters: \r\n"
              "VeskNT -install          to install the service\n"
              "VeskNT -remove           to remove the service\n"
              "VeskNT -debug <params>   to run as a console app for debugging\n"
              "VeskNT -check [file]     to check a schedule table\n");
}

}  // namespace
