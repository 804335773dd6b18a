#include "scheduler/program_files.h"

#include <string>

#include "scheduler_fixture.h"

namespace {

TEST(ProgramFilesTest, TheThreeFilesLieInTheProgramDirectory)
{
    fake::SetProgramDirectory("C:\\Tools\\");
    ProgramFiles files;
    EXPECT_TRUE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.table, "C:\\Tools\\VeskNT.tab");
    EXPECT_STREQ(files.settings, "C:\\Tools\\VeskNT.ini");
    EXPECT_STREQ(files.log, "C:\\Tools\\VeskNT.log");
}

TEST(ProgramFilesTest, PathsThatCannotBeHadWholeAreNeverUsed)
{
    // 501 + 10 characters fit the buffer with its NUL; one more does not.
    std::string directory = "C:\\" + std::string(497, 'd') + "\\";
    ASSERT_EQ(directory.size(), 501u);
    fake::SetProgramDirectory(directory.c_str());
    ProgramFiles files;
    EXPECT_TRUE(ResolveProgramFiles(&files));
    EXPECT_EQ(std::string(files.log), directory + "VeskNT.log");

    directory = "C:\\" + std::string(498, 'd') + "\\";
    fake::SetProgramDirectory(directory.c_str());
    EXPECT_FALSE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.table, "");
    EXPECT_STREQ(files.settings, "");
    EXPECT_STREQ(files.log, "");

    fake::SetProgramDirectory("");  // the program's path cannot be had
    EXPECT_FALSE(ResolveProgramFiles(&files));
    EXPECT_STREQ(files.log, "");
}

}  // namespace
