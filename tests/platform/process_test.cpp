#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#ifdef _WIN32
#include "platform/win32/win32_names.h"
#endif
#include "scratch_directory.h"
#include "test_programs.h"

namespace {

class ProcessTest : public ScratchDirectoryTest {
protected:
    // The test child, built beside this test program.
    static std::string Child() { return TestProgram("test_child"); }

    // The path in quotes. (Built by appending: GCC 12 takes "\"" + path for
    // an overlapping copy when cross-compiling, -Wrestrict.)
    static std::string Quoted(const std::string& path)
    {
        std::string quoted = "\"";
        quoted += path;
        quoted += '"';
        return quoted;
    }

    static ProgramResolution Resolve(const std::string& line)
    {
        ProgramResolution resolution;
        PlatformResolveProgram(line.c_str(), &resolution);
        return resolution;
    }

    static bool Found(const std::string& line)
    {
        ProgramResolution resolution = Resolve(line);
        return resolution.candidates.count == 1 && resolution.problem == ProgramProblem::None;
    }

    static StartResult Start(const std::string& line)
    {
        ProgramCandidates refused;
        StartedJob job;
        return PlatformStartProcess(line.c_str(), Supervision::Unwatched, nullptr, &refused, &job);
    }

    // The child's output once it has written it; "" after ten seconds without.
    // Read until it holds something: under a loaded Wine the renamed file was
    // once seen before it could be read.
    static std::string AwaitFile(const std::string& path)
    {
        std::string content;
        for (int i = 0; i < 500 && content.empty(); ++i) {
            if (std::filesystem::exists(path)) {
                content = ReadFile(path);
            }
            if (content.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return content;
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
    EXPECT_TRUE(Found(Child() + " argument"));
#ifdef _WIN32
    EXPECT_TRUE(Found("cmd /c exit"));  // on the search path, without its extension
#else
    EXPECT_TRUE(Found("sh -c exit"));
#endif
    EXPECT_FALSE(Found(Quoted(PathOf("no-such-program")) + " argument"));
    EXPECT_FALSE(Found("no-such-program-anywhere"));
    EXPECT_FALSE(Found(""));
}

#ifndef _WIN32
// What a native start cannot start: a file that may not be executed (passed
// over on PATH for one that may), and a script without #!.
TEST_F(ProcessTest, FilesFoundThatCannotStartSayWhy)
{
    std::filesystem::create_directories(PathOf("first"));
    std::filesystem::create_directories(PathOf("second"));
    auto make = [this](const std::string& name, const std::string& content, std::filesystem::perms perms) {
        WriteFile(PathOf(name), content);
        std::filesystem::permissions(PathOf(name), perms);
    };
    const auto executable = std::filesystem::perms::owner_all;
    const auto readable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    make("first/tool", "#!/bin/sh\n", readable);
    make("second/tool", "#!/bin/sh\n", executable);
    make("first/plain", "echo without an interpreter\n", executable);
    make("first/locked", "#!/bin/sh\n", readable);
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", (PathOf("first") + ":" + PathOf("second")).c_str(), 1);

    ProgramResolution tool = Resolve("tool a");
    ProgramResolution plain = Resolve("plain a");
    ProgramResolution locked = Resolve("locked a");
    setenv("PATH", saved.c_str(), 1);

    EXPECT_EQ(tool.problem, ProgramProblem::None);
    ASSERT_EQ(tool.candidates.count, 1);
    EXPECT_EQ(std::string(tool.candidates.paths[0]), PathOf("second") + "/tool");
    EXPECT_EQ(plain.problem, ProgramProblem::ScriptWithoutInterpreter);
    EXPECT_EQ(std::string(plain.problemPath), PathOf("first") + "/plain");
    EXPECT_EQ(plain.candidates.count, 0);
    EXPECT_EQ(locked.problem, ProgramProblem::NoExecutePermission);
    EXPECT_EQ(std::string(locked.problemPath), PathOf("first") + "/locked");
    EXPECT_EQ(Start(PathOf("first") + "/plain"), StartResult::Failed);  // as the check says
}
#endif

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

    void Plant(const std::string& name) { std::filesystem::copy_file(program_, PathOf(name)); }
};

TEST_F(ProgramPathTest, APlantedFileBeforeTheProgramRefusesTheStart)
{
    Plant("my.exe");
    const std::string out = PathOf("out.txt");
    const std::string line = program_ + " " + out + " 0 arg1";
    ProgramCandidates refused;
    StartedJob job;
    EXPECT_EQ(PlatformStartProcess(line.c_str(), Supervision::Unwatched, nullptr, &refused, &job),
              StartResult::Refused);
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

namespace {

// Why a start failed, as the system says it: its code read directly after the
// start, and the text the log shows for it.
TEST_F(ProcessTest, AStartThatFailsLeavesTheSystemsReason)
{
    struct Case {
        const char* name;
        std::string line;
        uint32_t code;
    };
    WriteFile(PathOf("not-a-program.exe"), "no program at all\n");
#ifdef _WIN32
    const Case cases[] = {
        {"no such program", Quoted(PathOf("missing.exe")) + " a", ERROR_FILE_NOT_FOUND},
        {"a file that is no program", Quoted(PathOf("not-a-program.exe")), ERROR_BAD_EXE_FORMAT},
        {"a line too long to start", std::string(600, 'x'), ERROR_FILENAME_EXCED_RANGE},
    };
#else
    std::filesystem::permissions(PathOf("not-a-program.exe"), std::filesystem::perms::owner_all);
    WriteFile(PathOf("locked"), "#!/bin/sh\n");
    const Case cases[] = {
        {"no such program", PathOf("missing") + " a", ENOENT},
        {"a file that may not be executed", PathOf("locked"), EACCES},
        {"a file that is no program", PathOf("not-a-program.exe"), ENOEXEC},
        {"a line too long to start", std::string(600, 'x'), E2BIG},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCandidates refused{};
        StartedJob job;
        ASSERT_EQ(PlatformStartProcess(c.line.c_str(), Supervision::Unwatched, nullptr, &refused, &job),
                  StartResult::Failed);
        uint32_t code = PlatformLastError();
        EXPECT_EQ(code, c.code);
        char text[256];
        PlatformDescribeError(code, text, sizeof text);
        EXPECT_GT(std::string(text).size(), 8u) << text;  // a text of the system's, beside the code
    }
}

}  // namespace
