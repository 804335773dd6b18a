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

    // The path in quotes. (Built by appending: GCC 12 takes "\"" + path for
    // an overlapping copy when cross-compiling, -Wrestrict.)
    static std::string Quoted(const std::string& path)
    {
        std::string quoted = "\"";
        quoted += path;
        quoted += '"';
        return quoted;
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
    std::string missing = Quoted(PathOf("no-such-program")) + " argument";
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
    EXPECT_FALSE(PlatformFindProgram((Quoted(PathOf("no-such-program")) + " argument").c_str()));
    EXPECT_FALSE(PlatformFindProgram("no-such-program-anywhere"));
    EXPECT_FALSE(PlatformFindProgram(""));
}

#ifdef _WIN32
// A program in a directory whose path holds a blank, started by a command
// line that does not quote it.
class ProgramPathTest : public ProcessTest {
protected:
    std::string program_;

    void SetUp() override
    {
        ProcessTest::SetUp();
        std::filesystem::create_directories(PathOf("my dir"));
        program_ = PathOf("my dir\\prog.exe");
        std::string child = Child();
        std::filesystem::copy_file(child.substr(1, child.size() - 2), program_);
    }

    void Plant(const std::string& name)
    {
        std::filesystem::copy_file(program_, PathOf(name));
    }
};

TEST_F(ProgramPathTest, APlantedFileBeforeTheProgramRefusesTheStart)
{
    Plant("my.exe");
    const std::string out = PathOf("out.txt");
    const std::string line = program_ + " " + out + " 0 arg1";
    ProgramCandidates refused;
    EXPECT_EQ(PlatformStartProcess(line.c_str(), &refused), StartResult::Refused);
    ASSERT_EQ(refused.count, 2);
    EXPECT_EQ(std::string(refused.paths[0]), PathOf("my.exe"));
    EXPECT_EQ(std::string(refused.paths[1]), program_);

    // Quoted, the program is the one the line names, planted file or not.
    ASSERT_EQ(Start("\"" + program_ + "\" " + out + " 0 quoted"), StartResult::Started);
    EXPECT_EQ(AwaitFile(out), "quoted\n");
}

TEST_F(ProgramPathTest, TheOneProgramStartsByItsPathAndSeesItselfQuoted)
{
    std::filesystem::create_directories(PathOf("my.exe"));  // a directory is no program
    const std::string out = PathOf("out.txt");
    const std::string line = program_ + " " + out + " 0 --command-line";
    ProgramResolution resolution;
    PlatformResolveProgram(line.c_str(), &resolution);
    ASSERT_EQ(resolution.candidates.count, 1);
    ASSERT_TRUE(resolution.rebuilt);
    EXPECT_EQ(std::string(resolution.applicationName), program_);
    const std::string rebuilt = "\"" + program_ + "\" " + out + " 0 --command-line";
    EXPECT_EQ(std::string(resolution.commandLine), rebuilt);

    // What the child's C runtime is handed: the program quoted, so that its
    // first argument is the first one after the program.
    ASSERT_EQ(Start(line), StartResult::Started);
    EXPECT_EQ(AwaitFile(out), rebuilt + "\n");
}

TEST_F(ProgramPathTest, ALineWhoseFirstWordIsItsOnlyProgramIsStartedAsItIs)
{
    const std::string out = PathOf("out.txt");
    std::string child = Child();
    const std::string line = child.substr(1, child.size() - 2) + " " + out + " 0 --command-line";
    ProgramResolution resolution;
    PlatformResolveProgram(line.c_str(), &resolution);
    EXPECT_EQ(resolution.candidates.count, 1);
    EXPECT_FALSE(resolution.rebuilt);
    ASSERT_EQ(Start(line), StartResult::Started);
    EXPECT_EQ(AwaitFile(out), line + "\n");
}
#endif

}  // namespace
