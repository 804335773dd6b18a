#include "scheduler/program_files.h"

#include <string>

#include "scheduler_fixture.h"

namespace {

TEST(ProgramFilesTest, ANameBecomesItsPathInTheProgramDirectory)
{
    fake::SetProgramDirectory("C:\\Tools\\");
    char name[kPathSize] = "VeskNT.tab";
    EXPECT_TRUE(ResolveProgramFile(name));
    EXPECT_STREQ(name, "C:\\Tools\\VeskNT.tab");
}

TEST(ProgramFilesTest, APathThatCannotBeHadWholeIsNeverUsed)
{
    // 501 + 10 characters fit the buffer with its NUL; one more does not.
    std::string directory = "C:\\" + std::string(497, 'd') + "\\";
    ASSERT_EQ(directory.size(), 501u);
    fake::SetProgramDirectory(directory.c_str());
    char fits[kPathSize] = "VeskNT.tab";
    EXPECT_TRUE(ResolveProgramFile(fits));
    EXPECT_EQ(std::string(fits), directory + "VeskNT.tab");

    directory.insert(3, "d");
    fake::SetProgramDirectory(directory.c_str());
    char tooLong[kPathSize] = "VeskNT.tab";
    EXPECT_FALSE(ResolveProgramFile(tooLong));
    EXPECT_STREQ(tooLong, "");

    fake::SetProgramDirectory("");  // the program's path cannot be had
    char unknown[kPathSize] = "VeskNT.log";
    EXPECT_FALSE(ResolveProgramFile(unknown));
    EXPECT_STREQ(unknown, "");
}

}  // namespace
