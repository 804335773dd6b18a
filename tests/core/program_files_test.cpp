/*
 * Checks that the paths of the table, settings, log and lock are the program directory with a
 * fixed name added, and that they are given all together or, when one does not fit or the
 * directory is unknown, not at all.
 */
#include "scheduler/program_files.h"

#include <string>

#include "scheduler_fixture.h"

namespace {

TEST(ProgramFilesTest, TheFilesLieInTheProgramDirectory)
{
    fake::SetProgramDirectory("C:\\Tools\\");
    ProgramFiles files;
    EXPECT_TRUE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.directory, "C:\\Tools\\");
    EXPECT_STREQ(files.table, "C:\\Tools\\VeskNT.tab");
    EXPECT_STREQ(files.settings, "C:\\Tools\\VeskNT.ini");
    EXPECT_STREQ(files.log, "C:\\Tools\\VeskNT.log");
    EXPECT_STREQ(files.lock, "C:\\Tools\\VeskNT.lock");
}

TEST(ProgramFilesTest, PathsThatCannotBeHadWholeAreNeverUsed)
{
    // 500 + 11 characters (the lock's name is the longest) fit the buffer
    // with its NUL; one more does not.
    std::string directory = "C:\\" + std::string(496, 'd') + "\\";
    ASSERT_EQ(directory.size(), 500u);
    fake::SetProgramDirectory(directory.c_str());
    ProgramFiles files;
    EXPECT_TRUE(ResolveProgramFiles(&files));
    EXPECT_EQ(std::string(files.log), directory + "VeskNT.log");
    EXPECT_EQ(std::string(files.lock), directory + "VeskNT.lock");

    directory = "C:\\" + std::string(497, 'd') + "\\";
    fake::SetProgramDirectory(directory.c_str());
    // `files` still holds the paths of the call before, so the empty strings show that a failing
    // call clears them, even the table's, which would fit with its 501 + 10 characters.
    EXPECT_FALSE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.directory, "");
    EXPECT_STREQ(files.table, "");
    EXPECT_STREQ(files.settings, "");
    EXPECT_STREQ(files.log, "");
    EXPECT_STREQ(files.lock, "");

    fake::SetProgramDirectory("");  // the program's path cannot be had
    EXPECT_FALSE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.log, "");
}

}  // namespace
