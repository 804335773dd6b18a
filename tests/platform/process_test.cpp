#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

class ProcessTest : public ScratchDirectoryTest {
protected:
    // The test child, built beside this test program.
    static std::string Child()
    {
        char directory[512];
        EXPECT_TRUE(PlatformProgramDirectory(directory, sizeof directory));
#ifdef _WIN32
        return std::string("\"") + directory + "test_child.exe\"";
#else
        return std::string("\"") + directory + "test_child\"";
#endif
    }

    static StartResult Start(const std::string& line)
    {
        ProgramCandidates refused;
        return PlatformStartProcess(line.c_str(), &refused);
    }

    // The child's output once it has written it; "" after ten seconds without.
    static std::string AwaitFile(const std::string& path)
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadFile(path);
    }
};

TEST_F(ProcessTest, AStartedProcessGetsItsArgumentsByTheWindowsRules)
{
    const std::string out = PathOf("arguments.txt");
    std::string line = Child() + " \"" + out + "\" 0 a \"b c\" d\\\"e \"f\\\\\" g\\h";
    ASSERT_EQ(Start(line), StartResult::Started);
    EXPECT_EQ(AwaitFile(out), "a\nb c\nd\"e\nf\\\ng\\h\n");
}

TEST_F(ProcessTest, TheStartIsNotWaitedFor)
{
    const std::string out = PathOf("late.txt");
    std::string line = Child() + " \"" + out + "\" 3000 done";
    ASSERT_EQ(Start(line), StartResult::Started);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(AwaitFile(out), "done\n");
}

TEST_F(ProcessTest, ACommandThatNamesNoProgramCannotStart)
{
    std::string missing = "\"" + PathOf("no-such-program") + "\" argument";
    EXPECT_EQ(Start(missing), StartResult::Failed);
    EXPECT_EQ(Start(""), StartResult::Failed);
    EXPECT_EQ(Start(std::string(600, 'x')), StartResult::Failed);
}

TEST_F(ProcessTest, TheProgramSearchFindsWhatCanStart)
{
    EXPECT_TRUE(PlatformFindProgram((Child() + " argument").c_str()));
#ifdef _WIN32
    EXPECT_TRUE(PlatformFindProgram("cmd /c exit"));  // on the search path, without its extension
#else
    EXPECT_TRUE(PlatformFindProgram("sh -c exit"));
#endif
    EXPECT_FALSE(PlatformFindProgram(("\"" + PathOf("no-such-program") + "\" argument").c_str()));
    EXPECT_FALSE(PlatformFindProgram("no-such-program-anywhere"));
    EXPECT_FALSE(PlatformFindProgram(""));
}

}  // namespace
