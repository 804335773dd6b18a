// Watched jobs on the real system: outcomes handed over as the processes
// end, and whole trees ended at their time limits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scratch_directory.h"
#include "test_programs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#include <fstream>
#endif

namespace {

class JobTest : public ScratchDirectoryTest {
protected:
    std::vector<unsigned long> leftRunning_;

    void TearDown() override
    {
        for (unsigned long id : leftRunning_) {
            EndProcess(id);
        }
        ScratchDirectoryTest::TearDown();
    }

    static std::string JobChild() { return TestProgram("job_child"); }

    static StartedJob Start(const std::string& arguments, Supervision supervision = Supervision::Watch)
    {
        ProgramCandidates refused;
        StartedJob job{kNoJob, false, false, 0};
        std::string line = JobChild() + " " + arguments;
        EXPECT_EQ(PlatformStartProcess(line.c_str(), supervision, nullptr, &refused, &job), StartResult::Started)
            << line;
        EXPECT_NE(job.id, kNoJob);
        return job;
    }

    // The next outcome, waited for in the pause as the scheduler waits; false
    // after 30 seconds without one. `pauses` counts the pauses it took.
    static bool AwaitOutcome(JobOutcome* outcome, int* pauses = nullptr)
    {
        int64_t deadline = PlatformElapsedMilliseconds() + 30000;
        for (int count = 0; PlatformElapsedMilliseconds() < deadline; ++count) {
            if (PlatformTakeJobOutcome(outcome)) {
                if (pauses != nullptr) {
                    *pauses = count;
                }
                return true;
            }
            PlatformPause(60000);
        }
        return false;
    }

    // The process id a job child wrote to `path`; 0 after ten seconds without.
    unsigned long AwaitProcessId(const std::string& path)
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        unsigned long id = std::strtoul(ReadFile(path).c_str(), nullptr, 10);
        if (id != 0) {
            leftRunning_.push_back(id);
        }
        return id;
    }

    static bool Runs(unsigned long id)
    {
#ifdef _WIN32
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (process == nullptr) {
            return false;
        }
        bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
        return runs;
#else
        // A zombie has ended, waiting only to be reaped by its parent.
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        return static_cast<bool>(stat >> pid >> name >> state) && state != "Z";
#endif
    }

    // Whether `id` ends within ten seconds.
    static bool Ends(unsigned long id)
    {
        for (int i = 0; i < 500 && Runs(id); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return !Runs(id);
    }

    static void EndProcess(unsigned long id)
    {
#ifdef _WIN32
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
        if (process != nullptr) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
#else
        kill(static_cast<pid_t>(id), SIGKILL);
#endif
    }
};

TEST_F(JobTest, AnEndWakesThePauseWithItsExitCodeAndRunTime)
{
    StartedJob job = Start("exit 3 300");
    JobOutcome outcome{};
    int pauses = -1;
    ASSERT_TRUE(AwaitOutcome(&outcome, &pauses));
    EXPECT_EQ(outcome.id, job.id);
    EXPECT_FALSE(outcome.signaled);
    EXPECT_EQ(outcome.code, 3u);
    EXPECT_GE(outcome.milliseconds, 250);
    EXPECT_LT(outcome.milliseconds, 30000);
    EXPECT_EQ(pauses, 1);                            // one pause of a minute, ended by the end
    EXPECT_FALSE(PlatformTakeJobOutcome(&outcome));  // one outcome to a job
}

TEST_F(JobTest, ACrashIsItsSystemsOwnOutcome)
{
    StartedJob job = Start("crash");
    JobOutcome outcome{};
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.id, job.id);
#ifdef _WIN32
    EXPECT_FALSE(outcome.signaled);
    EXPECT_EQ(outcome.code, 0xC0000005u);  // an access violation
#else
    EXPECT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.code, static_cast<uint32_t>(SIGSEGV));
    EXPECT_STREQ(outcome.signalName, "SIGSEGV");
#endif
}

// More than one wait of the system can wait for at once (64 on Windows).
TEST_F(JobTest, ManyJobsAtOnceEachGiveOneOutcome)
{
    constexpr int kJobs = 100;
    std::vector<JobId> started;
    for (int n = 0; n < kJobs; ++n) {
        started.push_back(Start("exit " + std::to_string(n) + " 1500").id);
    }
    std::vector<JobId> ended;
    JobOutcome outcome{};
    while (ended.size() < started.size() && AwaitOutcome(&outcome)) {
        ended.push_back(outcome.id);
        EXPECT_EQ(outcome.code,
                  static_cast<uint32_t>(std::find(started.begin(), started.end(), outcome.id) - started.begin()));
    }
    std::sort(ended.begin(), ended.end());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(ended, started);
}

// Jobs that end as soon as they have started, back to back: the reaper
// reaps some while later ones start and some perhaps before their start is
// recorded; each still gives its own outcome, once, with its own code.
TEST_F(JobTest, JobsThatEndAsTheyStartEachGiveOneOutcomeWithItsCode)
{
    constexpr int kJobs = 300;
    std::vector<JobId> started;
    for (int n = 0; n < kJobs; ++n) {
        started.push_back(Start("exit " + std::to_string(n % 250) + " 0").id);
    }
    std::vector<JobId> ended;
    JobOutcome outcome{};
    while (ended.size() < started.size() && AwaitOutcome(&outcome)) {
        ended.push_back(outcome.id);
        auto at = std::find(started.begin(), started.end(), outcome.id);
        ASSERT_NE(at, started.end());
        EXPECT_EQ(outcome.code, static_cast<uint32_t>((at - started.begin()) % 250));
        EXPECT_FALSE(outcome.signaled);
    }
    std::sort(ended.begin(), ended.end());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(ended, started);
    EXPECT_FALSE(PlatformTakeJobOutcome(&outcome));  // none twice
}

TEST_F(JobTest, AnEndedJobTakesWhatItStartedWithIt)
{
    const std::string pids = PathOf("tree");
    StartedJob job = Start("tree \"" + pids + "\"", Supervision::WatchAndEnd);
    EXPECT_TRUE(job.endable);
    unsigned long child = AwaitProcessId(pids);
    unsigned long grandchild = AwaitProcessId(pids + ".grandchild");
    ASSERT_NE(child, 0u);
    ASSERT_NE(grandchild, 0u);
    ASSERT_TRUE(Runs(child) && Runs(grandchild));

    PlatformEndJob(job.id, false);
    JobOutcome outcome{};
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.id, job.id);
#ifdef _WIN32
    EXPECT_FALSE(outcome.signaled);
    EXPECT_EQ(outcome.code, kJobEndedExitCode);
#else
    EXPECT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.code, static_cast<uint32_t>(SIGTERM));
    EXPECT_STREQ(outcome.signalName, "SIGTERM");
#endif
    EXPECT_TRUE(Ends(grandchild));
}

#ifndef _WIN32
TEST_F(JobTest, WhatTakesNoNoticeOfTheGentleEndIsEndedByForce)
{
    const std::string pid = PathOf("stubborn");
    StartedJob job = Start("stubborn \"" + pid + "\"", Supervision::WatchAndEnd);
    unsigned long child = AwaitProcessId(pid);
    ASSERT_NE(child, 0u);
    PlatformEndJob(job.id, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Runs(child));
    PlatformEndJob(job.id, true);
    JobOutcome outcome{};
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.code, static_cast<uint32_t>(SIGKILL));
    EXPECT_STREQ(outcome.signalName, "SIGKILL");
}

// Once the job's outcome is taken, its leader is reaped and its process
// group no longer the job's: what it left there is not ended with it.
TEST_F(JobTest, AJobThatHasEndedIsNotEndedAgainNorWhatItLeftRunning)
{
    const std::string pid = PathOf("left");
    StartedJob job = Start("leave \"" + pid + "\"", Supervision::WatchAndEnd);
    ASSERT_TRUE(job.endable);
    JobOutcome outcome{};
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.id, job.id);
    EXPECT_FALSE(outcome.signaled);
    EXPECT_EQ(outcome.code, 0u);
    unsigned long left = AwaitProcessId(pid);
    ASSERT_NE(left, 0u);
    ASSERT_EQ(getpgid(static_cast<pid_t>(left)), static_cast<pid_t>(job.id & 0xFFFFFFFFu));  // of the job's group

    PlatformEndJob(job.id, false);
    PlatformEndJob(job.id, true);
    // An end that reached it above has it dying already, and this signal,
    // which would leave a mark, is dropped.
    kill(static_cast<pid_t>(left), SIGUSR1);
    ASSERT_TRUE(Ends(left));
    EXPECT_TRUE(std::filesystem::exists(pid + ".usr1"));
}
#endif

TEST_F(JobTest, AForgottenJobRunsOnAndGivesNoOutcome)
{
    const std::string pid = PathOf("hang");
    Start("hang \"" + pid + "\"", Supervision::WatchAndEnd);
    unsigned long child = AwaitProcessId(pid);
    ASSERT_NE(child, 0u);
    PlatformForgetJobs();
    EndProcess(child);
    ASSERT_TRUE(Ends(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    JobOutcome outcome{};
    EXPECT_FALSE(PlatformTakeJobOutcome(&outcome));

    // Watching goes on for the jobs started afterwards.
    StartedJob next = Start("exit 0 0");
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.id, next.id);
}

TEST_F(JobTest, ACapturedJobWritesToThePipeAloneAndInheritsNothingElse)
{
    // A handle that the child would inherit if more than its own two were passed on.
#ifdef _WIN32
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE stray = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
    std::string shown = std::to_string(reinterpret_cast<uintptr_t>(stray));
    const std::string expected = "stray: not inherited\ninput: none\n";
#else
    int stray = dup(STDERR_FILENO);  // without close-on-exec
    std::string shown = std::to_string(stray);
    const std::string expected = "stray: not inherited\n";
#endif
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(directory_.string().c_str(), &verdict));
    OutputCapture capture{};
    std::snprintf(capture.path, sizeof capture.path, "%s", PathOf("20261223-1805-line1.txt").c_str());
    capture.maxBytes = 1 << 20;
    capture.keep = 10;
    ProgramCandidates refused;
    StartedJob job{};
    std::string line = JobChild() + " inherit " + shown;
    ASSERT_EQ(PlatformStartProcess(line.c_str(), Supervision::Watch, &capture, &refused, &job), StartResult::Started);
    EXPECT_TRUE(job.captured);
    JobOutcome outcome{};
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_TRUE(outcome.output);
    std::string text;
    for (int i = 0; i < 250 && text != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = ReadFile(capture.path);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    }
    EXPECT_EQ(text, expected);
#ifdef _WIN32
    CloseHandle(stray);
#else
    close(stray);
#endif
}

}  // namespace
