/*
 * Drives whole runs of the scheduler on a fake clock and fake files, and judges them by what they
 * leave: log lines, launches and their times, ends asked of jobs, events and output files. A test
 * says how its jobs behave, gives the settings and the table, schedules a stop, lets the run go up
 * to it and then compares. The fake's state and the run's state are shared by the steps of a test,
 * so a test with several runs resets both before laying out the next one's jobs and files. Hooks
 * set for a moment of the fake clock change the fake or read the log while a run is under way. One
 * test makes no run and checks how the [Jobs] section is read.
 */
#include "scheduler/job_supervision.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/debug_mode.h"
#include "scheduler/job_settings.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler_fixture.h"

namespace {

// Both helpers are static and keep nothing in the fixture: what they set lives in the fake.
// JobsRun() has to come before RunUntil(), since RunUntil() makes the whole run and returns after
// the stop.
class JobSupervisionTest : public WholeRunTest {
protected:
    // A run from 10:05:30 with `settings` and `table`, stopped at `stop`.
    static void RunUntil(const std::string& settings, const std::string& table, const char* stop)
    {
        fake::SetFile(kSettings, settings);
        fake::SetFile(kTable, table);
        // The stop is scheduled before Run() is entered, as nothing after that call could ask for
        // it any more: the checks of a test start once the run is over.
        fake::AtLocal(stop, RequestStop);
        Run();
    }

    // Jobs that end by themselves after `runs` ms with `exitCode`, by name.
    static void JobsRun(std::vector<std::pair<std::string, fake::JobRun>> runs)
    {
        // The list is captured by value because the fake calls this during the run, when the
        // parameter of JobsRun() is long gone. A name has to equal the whole command, so "long"
        // says nothing of "long x".
        fake::SetJobRun([runs](const std::string& command) {
            for (const auto& [name, run] : runs) {
                if (name == command) {
                    return run;
                }
            }
            // A command that is not listed gets the default run, which does not end by itself but
            // ends at once when asked to: "other" below is still running at its stop, and "long"
            // in the events test ends at its limit after exactly 60.000 s.
            return fake::JobRun{};
        });
    }
};

// The jobs are watched for their ends, which the entries' states keep, and
// the log shows nothing of them: no end line, not even of a job that fails.
TEST_F(JobSupervisionTest, WithoutJobSettingsJobsAreWatchedForTheirEndsAloneAndTheLogIsAsEver)
{
    // Three ways to the same defaults: no section at all, the defaults written out, and values
    // that are not taken ("yes", -5), which leave the key as if it were absent.
    for (const char* settings :
         {"[Startup]\nRun0=boot\n", "[Startup]\nRun0=boot\n[Jobs]\nLogEnd=0\nOverlap=run\nTimeoutMinutes=0\n",
          "[Startup]\nRun0=boot\n[Jobs]\nLogEnd=yes\nTimeoutMinutes=-5\nRetries=3\n"}) {
        SCOPED_TRACE(settings);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        // Each job fails, with exit code 1 after 10 ms, so a run that logged failures in spite of
        // the defaults would show here.
        fake::SetJobRun([](const std::string&) { return fake::JobRun{10, 1, 0}; });
        RunUntil(settings, "* * * * job\n", "2026-12-22 10:07:30");
        for (const fake::Launch& launch : fake::Launches()) {
            EXPECT_TRUE(launch.watched) << launch.command;
            // A group of its own comes with a time limit, and there is none in these settings.
            EXPECT_FALSE(launch.ownGroup) << launch.command;
        }
        EXPECT_EQ(fake::WatchedJobCount(), 0);  // every one has ended
        // The whole log is compared, so this also holds that the stop has no line counting the
        // running jobs: with the defaults that line is left out, while the tests with job settings
        // below expect it.
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                        "22.12.2026 10:05:30 Try to run task \"boot\" - success.",
                                                        "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                                                        "22.12.2026 10:07:00 Try to run task \"job\" - success.",
                                                        "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
    }
}

// Holds the order of the lines as well as their text: an end never comes between a launch and its
// report, and ends of jobs started together come in the order in which they end, not in that of
// the table.
TEST_F(JobSupervisionTest, EachEndIsLoggedWithItsCodeAndRunTimeAfterTheLaunchReportItFollows)
{
    // The startup job ends while the next one is being started: its line
    // waits for the launch report to be whole.
    fake::SetLaunchDuration(40);
    // The codes of "crash.exe" and "high.exe" lie on both sides of 0xC0000000. 0xBFFFFFFF, the
    // last one below it, is written as 3221225471 alone, while 0xC0000005 gets its hexadecimal
    // form as well. The 61250 ms of "report.exe" carry its end into the next minute, to 10:07:01,
    // and are still written as seconds, 61.250.
    JobsRun({{"boot", {25, 0}},
             {"report.exe", {61250, 3}},
             {"crash.exe", {1500, 0xC0000005u}},
             {"high.exe", {2000, 0xBFFFFFFFu}}});
    // "other" is not among the runs given above, so it does not end by itself and is the one task
    // counted at the stop.
    RunUntil("[Startup]\nRun0=boot\nRun1=other\n[Jobs]\nLogEnd=1\n",
             "6 * * * report.exe\n6 * * * crash.exe\n6 * * * high.exe\n", "2026-12-22 10:07:10");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:05:30 Try to run task \"boot\" - success.",
                              "22.12.2026 10:05:30 Task \"boot\" ended with exit code 0 after 0.025 s.",
                              "22.12.2026 10:05:30 Try to run task \"other\" - success.",
                              "22.12.2026 10:06:00 Try to run task \"report.exe\" - success.",
                              "22.12.2026 10:06:00 Try to run task \"crash.exe\" - success.",
                              "22.12.2026 10:06:00 Try to run task \"high.exe\" - success.",
                              "22.12.2026 10:06:01 Task \"crash.exe\" ended with exit code 3221225477 "
                              "(0xC0000005) after 1.500 s.",
                              "22.12.2026 10:06:02 Task \"high.exe\" ended with exit code 3221225471 after 2.000 s.",
                              "22.12.2026 10:07:01 Task \"report.exe\" ended with exit code 3 after 61.250 s.",
                              "22.12.2026 10:07:10 1 tasks still running.",
                              "22.12.2026 10:07:10 Vesk service has beeing stopped."}));
    for (const fake::Launch& launch : fake::Launches()) {
        EXPECT_TRUE(launch.watched) << launch.command;
        EXPECT_FALSE(launch.ownGroup) << launch.command;  // no time limit, no group of its own
    }
}

// The log is read in the middle of the run, one millisecond after the job's end. Looking at it
// after the stop would not tell an end logged at once from one logged some seconds later.
TEST_F(JobSupervisionTest, AnEndIsLoggedAtOnceNotAtTheNextPoll)
{
    // The odd run time keeps the end off a full second, so that a check made once a second could
    // not meet it by chance.
    JobsRun({{"job", {12345, 0}}});
    std::string logSoonAfter;
    // 10:06:00 plus 12.345 s, and one millisecond.
    fake::At(30000 + 12345 + 1, [&logSoonAfter] { logSoonAfter = Log(); });
    // The hook above counts its milliseconds from the start of the run at 10:05:30, so its first
    // 30000 reach 10:06:00, when this line of the table is due.
    RunUntil("[Jobs]\nLogEnd=1\n", "6 * * * job\n", "2026-12-22 10:06:30");
    EXPECT_NE(logSoonAfter.find("Task \"job\" ended with exit code 0 after 12.345 s."), std::string::npos)
        << logSoonAfter;
}

// An overlap is judged by the command line, not by the line of the table or by the program it
// starts with.
TEST_F(JobSupervisionTest, WithOverlapsSkippedAJobStillRunningIsNotStartedAgain)
{
    // Its run of 150 s spans two boundaries; a job of another command line
    // is no overlap.
    JobsRun({{"long", {150000, 0}}, {"long x", {150000, 0}}});
    // "long" runs from 10:06:00 to 10:08:30, so it is skipped at 10:07 and 10:08 and started again
    // at 10:09. "Skip" is written with a capital here, and the key takes it all the same.
    RunUntil("[Jobs]\nOverlap=Skip\n", "* * * * long\n7 * * * \"long x\"\n", "2026-12-22 10:09:30");
    EXPECT_EQ(LaunchTimes(),
              (std::vector<std::string>{"long@10:06:00.000", "long x@10:07:00.000", "long@10:09:00.000"}));
    // Each start left out has a line of its own that gives the time of the launch still running,
    // and it is written without LogEnd. Two tasks are counted at the stop: the "long" of 10:09,
    // and "long x", whose 150 s from 10:07:00 are up at that very moment and which still counts as
    // running.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                        "22.12.2026 10:06:00 Try to run task \"long\" - success.",
                                        "22.12.2026 10:07:00 Task \"long\" not started: still running since 22.12.2026 "
                                        "10:06:00.",
                                        "22.12.2026 10:07:00 Try to run task \"long x\" - success.",
                                        "22.12.2026 10:08:00 Task \"long\" not started: still running since 22.12.2026 "
                                        "10:06:00.",
                                        "22.12.2026 10:09:00 Try to run task \"long\" - success.",
                                        "22.12.2026 10:09:30 2 tasks still running.",
                                        "22.12.2026 10:09:30 Vesk service has beeing stopped."}));
}

// With overlaps skipped, a job that reaches its time limit within the minute
// its line is due again is ended first, and the new one starts in that
// minute, once the old one has ended; one whose limit lies beyond the minute
// is an overlap as ever.
TEST_F(JobSupervisionTest, AJobAtItsTimeLimitInTheMinuteItIsDueAgainIsEndedBeforeTheNewStart)
{
    // `run` gives in turn the time after which the job ends by itself (-1 for not at all), its
    // exit code, and how long it takes to end once asked gently (-1 for not at all). `launches`
    // holds the times at which starts are expected, to the millisecond.
    struct Case {
        const char* settings;
        fake::JobRun run;
        std::vector<std::string> launches;
    };
    // In the first case the delays add up. The job of 10:06:00.000 is asked to end at 10:07:00.000
    // and is gone at 10:07:00.300, when the next one starts; that one's own limit comes at
    // 10:08:00.300 and its end at 10:08:00.600. In the second case each round takes 65 s instead,
    // a minute and the five seconds before the forced end. Without a time limit, as in the last
    // case, there is no end to wait for, and the first launch stays the only one.
    const Case cases[] = {
        // Ends 300 ms after its gentle end, at its limit of a minute.
        {"[Jobs]\nOverlap=skip\nTimeoutMinutes=1\n",
         {-1, 0, 300},
         {"hang@10:06:00.000", "hang@10:07:00.300", "hang@10:08:00.600"}},
        // Outlives its gentle end: ended by force five seconds later.
        {"[Jobs]\nOverlap=skip\nTimeoutMinutes=1\n",
         {-1, 0, -1},
         {"hang@10:06:00.000", "hang@10:07:05.000", "hang@10:08:10.000"}},
        // Its limit comes at 10:08:00, after the minute of 10:07: skipped then.
        {"[Jobs]\nOverlap=skip\nTimeoutMinutes=2\n", {-1, 0, 300}, {"hang@10:06:00.000", "hang@10:08:00.300"}},
        {"[Jobs]\nOverlap=skip\n", {-1, 0, 300}, {"hang@10:06:00.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        fake::Reset("2026-12-22 10:05:30");
        // The run's own state is reset along with the fake, or the jobs and the log of one case
        // would reach into the next.
        ResetRunState();
        JobsRun({{"hang", c.run}});
        RunUntil(c.settings, "* * * * hang\n", "2026-12-22 10:08:30");
        EXPECT_EQ(LaunchTimes(), c.launches);
    }
    // The minute ends before the job it waits for: that start is not made,
    // as any overlap; the next minute's start waits again.
    fake::Reset("2026-12-22 10:05:56");
    ResetRunState();
    JobsRun({{"hang", {-1, 0, -1}}});
    // The startup job has its limit at 10:06:56, within the minute of 10:06, so the start due then
    // waits. But the job outlives its gentle end until 10:07:01, and at 10:07:00 the waiting start
    // is given up with the usual line. The start due at 10:07 then waits in its turn and is made
    // one second later, at 10:07:01.000.
    RunUntil("[Startup]\nRun0=hang\n[Jobs]\nOverlap=skip\nTimeoutMinutes=1\n", "* * * * hang\n", "2026-12-22 10:07:30");
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"hang@10:05:56.000", "hang@10:07:01.000"}));
    EXPECT_NE(Log().find("22.12.2026 10:07:00 Task \"hang\" not started: still running since 22.12.2026 10:05:56."),
              std::string::npos)
        << Log();
    // The log: the end at the limit, then the start in its place.
    fake::Reset("2026-12-22 10:05:30");
    ResetRunState();
    JobsRun({{"hang", {-1, 0, 300}}});
    RunUntil("[Jobs]\nOverlap=skip\nTimeoutMinutes=1\nLogEnd=1\n", "* * * * hang\n", "2026-12-22 10:07:30");
    // The log's times are in whole seconds, so the limit, the end 300 ms later and the new start
    // all read 10:07:00. Their order in the log and the 60.300 s of the run show that the new
    // start came after the end.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:06:00 Try to run task \"hang\" - success.",
                              "22.12.2026 10:07:00 Task \"hang\" ran for 1 min and is being ended.",
                              "22.12.2026 10:07:00 Task \"hang\" was ended by signal 15 (SIGTERM) after 60.300 s.",
                              "22.12.2026 10:07:00 Try to run task \"hang\" - success.",
                              "22.12.2026 10:07:30 1 tasks still running.",
                              "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
}

// Overlap is not set here, and its default is to start the job again. With runs of 150 s the job
// of 10:06 is still there at 10:07 and at 10:08, and three launches are made by 10:08:10.
TEST_F(JobSupervisionTest, WithOverlapsRunAJobStillRunningIsStartedAgain)
{
    JobsRun({{"long", {150000, 0}}});
    RunUntil("[Jobs]\nLogEnd=1\n", "* * * * long\n", "2026-12-22 10:08:10");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"long", "long", "long"}));
}

// The run stays one second below the limit. The second one starts at 10:07:00, the moment the
// first one's limit would have come, and must not be ended in its place.
TEST_F(JobSupervisionTest, AJobThatEndsWithinItsLimitIsLeftAloneAndNeedsNoLine)
{
    JobsRun({{"quick", {59000, 0}}});
    RunUntil("[Jobs]\nTimeoutMinutes=1\n", "6 * * * quick\n7 * * * quick\n", "2026-12-22 10:08:30");
    EXPECT_TRUE(fake::JobEnds().empty());
    // The search is for "Task" with a capital T, which the launch reports ("Try to run task ...")
    // do not have. What it would find is a line about the limit or the end, and without LogEnd
    // there is none for a job that ended by itself.
    EXPECT_EQ(Log().find("Task \"quick\""), std::string::npos);
    // The stop writes its count even when it is zero, as soon as a job setting is in force.
    EXPECT_NE(Log().find("0 tasks still running."), std::string::npos);
}

// Holds that the limit is counted from the launch itself, not from the minute or the second it
// falls in. LogEnd is not set: the end of a job that was ended at its limit is logged regardless.
TEST_F(JobSupervisionTest, AJobAtItsTimeLimitIsEndedToTheMillisecondAndItsEndIsLogged)
{
    // Starts the run a quarter of a second past a full second. Two minutes after a launch at
    // 10:05:30.250 is 10:07:30.250, so a limit rounded to seconds would be seen in the time of the
    // end.
    fake::Reset("2026-12-22 10:05:30.250");
    JobsRun({{"hang", {-1, 0, 300}}});
    RunUntil("[Startup]\nRun0=hang\n[Jobs]\nTimeoutMinutes=2\n", "", "2026-12-22 10:08:00");
    // An ASSERT, as the next check takes the first launch by its index. The same goes for the job
    // ends below.
    ASSERT_EQ(fake::Launches().size(), 1u);
    // A job with a time limit is started in a group of its own, which is what lets it be ended
    // later; see the test in which no group can be had.
    EXPECT_TRUE(fake::Launches()[0].ownGroup);
    ASSERT_EQ(fake::JobEnds().size(), 1u);
    EXPECT_EQ(fake::JobEnds()[0].localTime, "10:07:30.250");
    EXPECT_FALSE(fake::JobEnds()[0].force);
    // 120.300 s is the limit of two minutes and the 300 ms the job takes to go: the run time is
    // that of the job, not of the limit.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:05:30 Try to run task \"hang\" - success.",
                              "22.12.2026 10:07:30 Task \"hang\" ran for 2 min and is being ended.",
                              "22.12.2026 10:07:30 Task \"hang\" was ended by signal 15 (SIGTERM) after 120.300 s.",
                              "22.12.2026 10:08:00 0 tasks still running.",
                              "22.12.2026 10:08:00 Vesk service has beeing stopped."}));
}

// The gentle end is asked at 60 s and the forced one at 65 s. One line announces the limit and one
// gives the end; the forced end is seen in the signal the second line names, not in a line of its
// own.
TEST_F(JobSupervisionTest, AJobThatOutlivesItsGentleEndIsEndedByForceFiveSecondsLater)
{
    JobsRun({{"stubborn", {-1, 0, -1}}});
    RunUntil("[Jobs]\nTimeoutMinutes=1\nLogEnd=1\n", "6 * * * stubborn\n", "2026-12-22 10:07:30");
    ASSERT_EQ(fake::JobEnds().size(), 2u);
    EXPECT_EQ(fake::JobEnds()[0].localTime, "10:07:00.000");
    EXPECT_FALSE(fake::JobEnds()[0].force);
    EXPECT_EQ(fake::JobEnds()[1].localTime, "10:07:05.000");
    EXPECT_TRUE(fake::JobEnds()[1].force);
    // The service's start and the launch report come before these two lines, hence 2 and 3. at()
    // throws where the log is shorter, so the test fails instead of reading past the end.
    EXPECT_EQ(LogLines().at(2), "22.12.2026 10:07:00 Task \"stubborn\" ran for 1 min and is being ended.");
    EXPECT_EQ(LogLines().at(3),
              "22.12.2026 10:07:05 Task \"stubborn\" was ended by signal 9 (SIGKILL) after 65.000 s.");
}

TEST_F(JobSupervisionTest, AJobThatEndsAfterItsGentleEndIsNotEndedByForce)
{
    // "slow" ends 2 s after its gentle end, before its forced end was due;
    // "stubborn", at its limit beside it, still gets its own.
    JobsRun({{"slow", {-1, 0, 2000}}, {"stubborn", {-1, 0, -1}}});
    // Both jobs reach their limit at 10:07:00. "slow" is gone at 10:07:02, and what was planned
    // for it at 10:07:05 has to go with it, without taking away the forced end of "stubborn" that
    // is due at the same moment.
    RunUntil("[Jobs]\nTimeoutMinutes=1\nLogEnd=1\n", "6 * * * slow\n6 * * * stubborn\n", "2026-12-22 10:07:30");
    // What is compared of a job end: which job, how it was asked to end, and when.
    struct End {
        std::string command;
        bool force;
        std::string localTime;
    };
    const std::vector<End> expected = {
        {"slow", false, "10:07:00.000"}, {"stubborn", false, "10:07:00.000"}, {"stubborn", true, "10:07:05.000"}};
    // Stops the test when the number differs, since the loop takes both lists by the same index.
    ASSERT_EQ(fake::JobEnds().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fake::JobEnds()[i].command, expected[i].command);
        EXPECT_EQ(fake::JobEnds()[i].force, expected[i].force);
        EXPECT_EQ(fake::JobEnds()[i].localTime, expected[i].localTime);
    }
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:06:00 Try to run task \"slow\" - success.",
                              "22.12.2026 10:06:00 Try to run task \"stubborn\" - success.",
                              "22.12.2026 10:07:00 Task \"slow\" ran for 1 min and is being ended.",
                              "22.12.2026 10:07:00 Task \"stubborn\" ran for 1 min and is being ended.",
                              "22.12.2026 10:07:02 Task \"slow\" was ended by signal 15 (SIGTERM) after 62.000 s.",
                              "22.12.2026 10:07:05 Task \"stubborn\" was ended by signal 9 (SIGKILL) after 65.000 s.",
                              "22.12.2026 10:07:30 0 tasks still running.",
                              "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
}

// The job is started in any case; what is lost is the limit. It could be ended through its group
// alone, so without one it is left to run, and the log says so once, at the launch.
TEST_F(JobSupervisionTest, AJobThatCannotHaveAGroupOfItsOwnIsSaidToRunWithoutItsLimitAndIsNeverEnded)
{
    fake::SetJobGroupsAvailable(false);
    // "hang" does not end by itself. The run goes on for two minutes past the limit that would
    // have come at 10:07:00, long enough for both the gentle and the forced end to show if they
    // were asked.
    RunUntil("[Jobs]\nTimeoutMinutes=1\n", "6 * * * hang\n", "2026-12-22 10:09:00");
    EXPECT_TRUE(fake::JobEnds().empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:06:00 Try to run task \"hang\" - success.",
                              "22.12.2026 10:06:00 Task \"hang\" runs without its time limit: it could not be "
                              "given a group of processes of its own.",
                              "22.12.2026 10:09:00 1 tasks still running.",
                              "22.12.2026 10:09:00 Vesk service has beeing stopped."}));
}

// The limit of an hour is far from being reached in these 30 s, so an end asked of "a" or "b"
// could come from the stop alone.
TEST_F(JobSupervisionTest, AtTheStopRunningJobsAreCountedAndLeftRunning)
{
    JobsRun({{"a", {-1, 0}}, {"b", {-1, 0}}, {"c", {5000, 0}}});
    RunUntil("[Startup]\nRun0=a\nRun1=b\nRun2=c\n[Jobs]\nLogEnd=1\nTimeoutMinutes=60\n", "", "2026-12-22 10:06:00");
    EXPECT_TRUE(fake::JobEnds().empty());
    EXPECT_EQ(fake::WatchedJobCount(), 0);  // forgotten, not ended
    std::vector<std::string> lines = LogLines();
    // Has to hold before the lines are taken from the back: with fewer than three, the unsigned
    // subtraction would wrap round to a huge index.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "22.12.2026 10:05:35 Task \"c\" ended with exit code 0 after 5.000 s.");
    EXPECT_EQ(lines[lines.size() - 2], "22.12.2026 10:06:00 2 tasks still running.");
    EXPECT_EQ(lines[lines.size() - 1], "22.12.2026 10:06:00 Vesk service has beeing stopped.");
}

// A start that fails must leave no running job behind. If it did, Overlap=skip would leave out the
// attempt of 10:07 and the stop would count a task.
TEST_F(JobSupervisionTest, AFailedStartIsNoJob)
{
    fake::SetLaunchResult([](const std::string& command) { return command != "missing"; });
    RunUntil("[Jobs]\nOverlap=skip\nLogEnd=1\n", "* * * * missing\n", "2026-12-22 10:07:30");
    // The fake records an attempt whether it succeeds or not, so the two names here are the
    // attempts of 10:06 and 10:07.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"missing", "missing"}));
    EXPECT_NE(Log().find("0 tasks still running."), std::string::npos);
}

// `section` is the text below the [Jobs] heading, and `expected` what is read from it. An empty {}
// stands for the defaults, which is also what a value that is not taken leaves.
struct SettingCase {
    std::string section;
    JobSettings expected;
};

// A value out of range is refused as a whole, not brought to the nearest one allowed: 10080 is
// taken, while 10081 leaves no time limit at all. Signs, fractions and text after the number are
// refused in the same way, but leading zeros are not: "007" is 7.
TEST(JobSettingsTest, OnlyValuesAKeyTakesAreTakenInAnyLetterCase)
{
    const std::vector<SettingCase> cases = {
        {"", {}},
        {"LogEnd=1\nOverlap=skip\nTimeoutMinutes=10080\n", {true, true, 10080}},
        {"logend = 1\nOVERLAP=SKIP\ntimeoutminutes=007\n", {true, true, 7}},
        {"LogEnd=0\nOverlap=run\nTimeoutMinutes=0\n", {}},
        {"LogEnd=yes\nOverlap=never\nTimeoutMinutes=10081\n", {}},
        {"LogEnd=11\nTimeoutMinutes=-1\n", {}},
        {"TimeoutMinutes=1.5\n", {}},
        {"TimeoutMinutes=15 min\n", {}},
        {"TimeoutMinutes=99999999999999999999\n", {}},
        // Cut short by the value buffer, it would read as a time limit of 5.
        {"TimeoutMinutes=" + std::string(70, '0') + "5\n", {}},
        {"TimeoutMinutes=\"30\"\n", {false, false, 30}},  // the profile reader's quotes
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.section);
        JobSettings read = ReadSettingsText("[Jobs]\n" + c.section, ReadJobSettings);
        // The fields are compared one by one, so that a failure names the setting that was read
        // wrongly. Another setting does not come under this test until it has a line here.
        EXPECT_EQ(read.logEnd, c.expected.logEnd);
        EXPECT_EQ(read.skipOverlap, c.expected.skipOverlap);
        EXPECT_EQ(read.timeoutMinutes, c.expected.timeoutMinutes);
    }
}

}  // namespace

namespace {

// The events the host was handed, as "identifier: string | string ...".
std::vector<std::string> gEvents;
// Turns an event into one line of text that a test can compare as a whole. The strings are copied
// into it, so nothing of the event is needed after the call returns. The lines gather in gEvents,
// in the order of the events.
void RecordEvent(const HostEvent& event)
{
    std::string line = std::to_string(event.id) + ":";
    for (int i = 0; i < event.count; ++i) {
        // The separator is written before each string, even an empty one. An event whose last
        // string is empty therefore ends in " | ", as those of the failed jobs below do.
        line += std::string(i == 0 ? " " : " | ") + event.strings[i];
    }
    gEvents.push_back(line);
}

// Identifier 100 goes with a start that failed, 101 with a job that ended with a code other than
// zero, and 102 with one ended at its time limit. "good" ends with 0 and leaves no event.
TEST_F(JobSupervisionTest, WithEventsOnEachStartThatFailsAndEachJobThatFailsIsAWarningAndOneThatSucceedsIsNone)
{
    gEvents.clear();
    SetHostReport(RecordEvent);
    JobsRun({{"good", {500, 0, 0}}, {"bad", {500, 3, 0}}, {"crash", {800, 0xC0000005u, 0}}, {"long", {}}});
    fake::SetLaunchResult([](const std::string& command) { return command != "missing"; });
    RunUntil("[Startup]\nRun0=missing\n[Jobs]\nEvents=1\nTimeoutMinutes=1\n",
             "6 * * * good\n6 * * * bad\n6 * * * crash\n6 * * * long\n", "2026-12-22 10:07:30");
    // The last string of a job's failure is where its output is: nowhere here.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"100: missing | not there (2)", "101: bad | exit code 3 | 0.500 | ",
                                                 "101: crash | exit code 3221225477 (0xC0000005) | 0.800 | ",
                                                 "102: long | 1 | signal 15 (SIGTERM) | 60.000 | "}));
    // The log is as without events: the end lines of LogEnd=0 are those of the time limit.
    EXPECT_EQ(LogLines().at(2), "22.12.2026 10:05:30 Task \"missing\" could not be started: not there (2)");
    // The eleven are the service's start, the report and the reason of "missing", the four
    // launches, the limit and the end of "long", the count and the stop. An end line for "bad" or
    // "crash" would make it more.
    EXPECT_EQ(LogLines().size(), 11u);

    // The list is a global of these tests which fake::Reset() knows nothing of, so it is emptied
    // by hand before the run that must add nothing to it.
    gEvents.clear();
    fake::Reset("2026-12-22 10:05:30");
    ResetRunState();
    RunUntil("[Jobs]\nEvents=0\nLogEnd=1\n", "6 * * * bad\n", "2026-12-22 10:06:30");
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(JobSupervisionTest, InTheConsoleTheEventsGoToTheSystemLogWhereThereIsOne)
{
    JobsRun({{"bad", {500, 3, 0}}});
    // The files and the stop are set by hand here, because RunUntil() would enter through Run()
    // and this test is about RunDebugMode().
    fake::SetFile(kSettings, "[Jobs]\nEvents=1\n");
    fake::SetFile(kTable, "6 * * * bad\n");
    fake::AtLocal("2026-12-22 10:06:30", RequestStop);
    ::testing::internal::CaptureStdout();
    // What the console run prints is caught and dropped, to keep it out of the test's own output.
    RunDebugMode();
    ::testing::internal::GetCapturedStdout();
    // The system log gets the same failure as a whole sentence, where a host gets it as an
    // identifier and strings.
    EXPECT_EQ(fake::SystemLog(),
              (std::vector<std::string>{"warning: Task \"bad\" failed: it ended with exit code 3 after 0.500 s."}));
}

}  // namespace

namespace {

class JobOutputTest : public JobSupervisionTest {};

// The first run is about what goes into a file and how it is named, the second about names already
// taken and files to be removed.
TEST_F(JobOutputTest, EachRunThatWritesKeepsAFileOfItsOwnWithinItsLimitsAndTheEndLineNamesIt)
{
    // "talk" writes 10 bytes, "long" 3000 (cut at 2 KB), "quiet" nothing;
    // a table line is named by its number as the check counts it, a CR LF
    // one line end.
    JobsRun({{"talk", {100, 0, 0, "out\r\nerr\r\n"}},
             {"long", {100, 1, 0, std::string(3000, 'x')}},
             {"quiet", {100, 0, 0, ""}}});
    RunUntil("[Startup]\nRun4=talk\n[Jobs]\nLogEnd=1\nOutput=Output\nOutputMaxKB=2\nOutputKeep=3\n",
             "# table\r\n* * * * quiet\r\n* * * * long\r\n", "2026-12-22 10:06:30");
    // "Output=Output" is a relative path and ends up below C:\\Vesk; the second run gives the same
    // folder as a full path with a backslash at its end.
    const std::string folder = "C:\\Vesk\\Output\\";
    EXPECT_EQ(fake::FileContent(folder + "20261222-1005-Run4.txt"), "out\r\nerr\r\n");
    // 2 KB are 2048 bytes, so 3000 - 2048 = 952 are dropped. The note is added after the limit was
    // reached and does not count towards it, so the file ends up somewhat longer than 2048 bytes.
    EXPECT_EQ(fake::FileContent(folder + "20261222-1006-line3.txt"),
              std::string(2048, 'x') + "\r\n[VeskNT: output cut at 2048 bytes; 952 more bytes were dropped]\r\n");
    // No output, no file: an empty one would take a place among those kept. The end line of
    // "quiet", checked below, accordingly names none.
    EXPECT_FALSE(fake::FileExists(folder + "20261222-1006-line2.txt"));
    std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "22.12.2026 10:05:30 Task \"talk\" ended with exit code 0 after 0.100 s; its output is in "
                        "\"C:\\Vesk\\Output\\20261222-1005-Run4.txt\"."),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "22.12.2026 10:06:00 Task \"quiet\" ended with exit code 0 after 0.100 s."),
              lines.end());

    // A second run in the same minute gets a name of its own; the oldest
    // file goes once there are more than three.
    fake::Reset("2026-12-22 10:05:30");
    ResetRunState();
    JobsRun({{"talk", {100, 0, 0, "again"}}});
    fake::SetFile(folder + "20261222-1004-line1.txt", "older");
    fake::SetFile(folder + "20261222-1005-Run4.txt", "earlier run");
    fake::SetFile(folder + "notes.txt", "the administrator's");
    // Two new files join two that are named as the scheduler's, which makes four with three to be
    // kept: the one of 10:04 goes. "notes.txt" is neither counted nor removed.
    RunUntil("[Startup]\nRun4=talk\nRun5=talk\n[Jobs]\nOutput=C:\\Vesk\\Output\\\nOutputKeep=3\n", "",
             "2026-12-22 10:05:40");
    EXPECT_FALSE(fake::FileExists(folder + "20261222-1004-line1.txt"));
    // The earlier file of the same minute and key is left as it was; the new run goes to a copy
    // numbered 2. "Run5" is a name of its own, so it needs no number.
    EXPECT_EQ(fake::FileContent(folder + "20261222-1005-Run4.txt"), "earlier run");
    EXPECT_EQ(fake::FileContent(folder + "20261222-1005-Run4-2.txt"), "again");
    EXPECT_EQ(fake::FileContent(folder + "20261222-1005-Run5.txt"), "again");
    EXPECT_EQ(fake::FileContent(folder + "notes.txt"), "the administrator's");
}

TEST_F(JobOutputTest, OnlyFilesNamedAsTheSchedulerNamesThemAreRemovedAsTheOldest)
{
    // Each of these sorts before the run's own file and looks like one of
    // the scheduler's at a glance: none of them is, and all of them stay.
    const std::string folder = "C:\\Vesk\\Output\\";
    // Each differs from a real name in one point: no line or Run number, something after ".txt", a
    // month 13, a leading zero, a copy number of five digits, capitals in "line", a 30th of
    // February, capitals in ".txt". A looser reading of names would remove some of them.
    const std::vector<std::string> others = {
        "20261222-1000-notes.txt",  "20261222-1000-line1.txt.bak",   "20261322-1000-line1.txt",
        "20261222-1000-line01.txt", "20261222-1000-line1-10000.txt", "20261222-1000-LINE1.txt",
        "20260230-1000-line1.txt",  "20261222-1000-Run3.TXT",
    };
    for (const std::string& name : others) {
        fake::SetFile(folder + name, "the administrator's");
    }
    fake::SetFile(folder + "20261222-1001-line1.txt", "older");
    fake::SetFile(folder + "20261222-1002-Run3-2.txt", "older");
    JobsRun({{"talk", {100, 0, 0, "new"}}});
    // With one file to keep, the two that do bear the scheduler's names must go, the one with a
    // copy number included, and the run's own file stays.
    RunUntil("[Startup]\nRun0=talk\n[Jobs]\nOutput=Output\nOutputKeep=1\n", "", "2026-12-22 10:05:40");
    EXPECT_EQ(fake::FileContent(folder + "20261222-1005-Run0.txt"), "new");
    EXPECT_FALSE(fake::FileExists(folder + "20261222-1001-line1.txt"));
    EXPECT_FALSE(fake::FileExists(folder + "20261222-1002-Run3-2.txt"));
    for (const std::string& name : others) {
        EXPECT_EQ(fake::FileContent(folder + name), "the administrator's") << name;
    }
}

// The refusal is said at the first start that meets it and not again at the second. The folder is
// tried again later, and once it works the output is kept from then on, without a line to say so.
TEST_F(JobOutputTest, AFolderThatCannotBeUsedIsOneLineAndTheJobsStartWithoutIt)
{
    fake::SetOutputFolderUsable("C:\\Vesk\\Output", false);
    JobsRun({{"talk", {100, 0, 0, "out"}}});
    // Makes the folder usable between the two minutes, after the startup jobs have run without it
    // and before the start of 10:07.
    fake::AtLocal("2026-12-22 10:06:30", [] { fake::SetOutputFolderUsable("C:\\Vesk\\Output", true); });
    RunUntil("[Startup]\nRun0=talk\nRun1=talk\n[Jobs]\nOutput=Output\n", "7 * * * talk\n", "2026-12-22 10:07:30");
    EXPECT_EQ(
        LogLines(),
        (std::vector<std::string>{
            "22.12.2026 10:05:30 Vesk service has being started.",
            "22.12.2026 10:05:30 Try to run task \"talk\" - success.",
            "22.12.2026 10:05:30 Job output cannot be kept in \"C:\\Vesk\\Output\": access denied (5); jobs start "
            "without it until it can.",
            "22.12.2026 10:05:30 Try to run task \"talk\" - success.",
            "22.12.2026 10:07:00 Try to run task \"talk\" - success.", "22.12.2026 10:07:30 0 tasks still running.",
            "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
    EXPECT_EQ(fake::FileContent("C:\\Vesk\\Output\\20261222-1007-line1.txt"), "out");
    EXPECT_FALSE(fake::FileExists("C:\\Vesk\\Output\\20261222-1005-Run0.txt"));
}

// The metrics' folder is made and judged as the output folder is, in a
// folder of its own: each run's output stays in the output folder, beside
// which the metrics are written minute after minute.
TEST_F(JobOutputTest, OutputAndMetricsInFoldersOfTheirOwnKeepEachTheirFiles)
{
    // The same output from each run, so a file is told by its name and folder alone.
    JobsRun({{"talk", {100, 0, 0, "out"}}});
    RunUntil("[Startup]\nRun0=talk\n[Jobs]\nOutput=Output\nMetrics=Metrics\n", "* * * * talk\n", "2026-12-22 10:07:30");
    EXPECT_TRUE(fake::FileExists("C:\\Vesk\\Metrics\\VeskNT.prom"));
    for (const char* name : {"20261222-1005-Run0.txt", "20261222-1006-line1.txt", "20261222-1007-line1.txt"}) {
        EXPECT_EQ(fake::FileContent(std::string("C:\\Vesk\\Output\\") + name), "out") << name;
        // The other half of the check: a run's output must not turn up beside the metrics either.
        EXPECT_FALSE(fake::FileExists(std::string("C:\\Vesk\\Metrics\\") + name)) << name;
    }
}

}  // namespace

namespace {

// Adds the one folder these tests use. Both members are static because lambdas without captures
// use them, and such a lambda has no object to call a member on.
class JobOutputFolderTest : public JobSupervisionTest {
protected:
    // Without a backslash at its end: InFolder() adds one between folder and name, and the tests
    // that need the folder with it add it themselves.
    static constexpr char kFolder[] = "C:\\Vesk\\Output";
    static std::string InFolder(const std::string& name) { return std::string(kFolder) + "\\" + name; }
};

// By name "line1000" and "line101" sort before "line91": the files kept
// are those of the last hundred starts, whatever their names sort as.
TEST_F(JobOutputFolderTest, ABurstKeepsTheFilesOfItsLastStarts)
{
    std::string table;
    for (int line = 1; line <= 1000; ++line) {
        // The command is the same on all lines. The files differ in the line number of their
        // names, and with Overlap left at its default the running ones do not keep the others from
        // starting.
        table += "* * * * talk\n";
    }
    JobsRun({{"talk", {100, 0, 0, "out"}}});
    fake::SetFile(InFolder("20261222-1004-line5.txt"), "of an earlier run");
    RunUntil("[Jobs]\nOutput=Output\nOutputKeep=100\n", table, "2026-12-22 10:06:30");
    for (int line = 1; line <= 1000; ++line) {
        EXPECT_EQ(fake::FileExists(InFolder("20261222-1006-line" + std::to_string(line) + ".txt")), line > 900) << line;
    }
    // The file found at the start counts as older than the thousand of this run and goes before
    // them.
    EXPECT_FALSE(fake::FileExists(InFolder("20261222-1004-line5.txt")));
}

// The files the folder holds at the start go by the minute of their names,
// then by when they were last written (a run before a restart in the same
// minute), then by name; all before the run's own of the same minute.
TEST_F(JobOutputFolderTest, FilesFoundGoByTheirMinuteThenByTheirLastWriteAndBeforeTheRunsOwn)
{
    struct Case {
        uint32_t keep;
        std::vector<std::string> kept;
    };
    // In the order in which they are to go: line7 for its earlier minute, though it is not the
    // first written; then line2 before line1, as it was written first, though its name sorts
    // after; last the file of the run itself. Each case below takes one more from the front.
    const std::vector<std::string> all = {"20261222-1003-line7.txt", "20261222-1005-line2.txt",
                                          "20261222-1005-line1.txt", "20261222-1005-Run0.txt"};
    const std::vector<Case> cases = {
        {4, all},
        {3, {all[1], all[2], all[3]}},
        {2, {all[2], all[3]}},
        {1, {all[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        fake::Reset("2026-12-22 10:05:20");
        ResetRunState();
        // Written in this order, a second apart.
        for (const char* found : {"20261222-1005-line2.txt", "20261222-1003-line7.txt", "20261222-1005-line1.txt"}) {
            fake::SetFile(InFolder(found), "found");
            fake::Pass(1000);
        }
        // Three files a second apart and these seven seconds make ten, so the run starts at
        // 10:05:30, in the minute that three of the four names bear.
        fake::Pass(7000);
        JobsRun({{"talk", {100, 0, 0, "new"}}});
        RunUntil("[Startup]\nRun0=talk\n[Jobs]\nOutput=Output\nOutputKeep=" + std::to_string(c.keep) + "\n", "",
                 "2026-12-22 10:05:40");
        for (const std::string& name : all) {
            bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
            EXPECT_EQ(fake::FileExists(InFolder(name)), kept) << name;
        }
    }
}

// The next free number is looked for; nothing that already has the name is written over, whether
// it is a file or something else.
TEST_F(JobOutputFolderTest, ARunWhoseNameIsTakenGetsTheNextFreeCopy)
{
    // `layout` puts into the folder what the run is to find there, and `made` is the name its file
    // should then get.
    struct Case {
        const char* name;
        std::function<void()> layout;
        std::string made;
    };
    // Captured by copy in the layouts below, which are stored in the list and called later from
    // the loop.
    auto files = [](std::vector<std::string> names) {
        for (const std::string& name : names) {
            fake::SetFile(InFolder(name), "earlier");
        }
    };
    // The case of the link has to stay last: the check after the loop looks at what the last run
    // left. In the second case, Run0 and its copies 2 to 9 are taken, so the number goes to two
    // digits, 10.
    const std::vector<Case> cases = {
        {"a restart in the same minute", [files] { files({"20261222-1005-Run0.txt"}); }, "20261222-1005-Run0-2.txt"},
        {"the first nine copies there",
         [files] {
             files({"20261222-1005-Run0.txt"});
             for (int copy = 2; copy <= 9; ++copy) {
                 files({"20261222-1005-Run0-" + std::to_string(copy) + ".txt"});
             }
         },
         "20261222-1005-Run0-10.txt"},
        {"a link by its name, never one of its files",
         [] { fake::SetNotAFile(InFolder("20261222-1005-Run0.txt"), NotAFile::ReparsePoint); },
         "20261222-1005-Run0-2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        // Comes after the reset, so that what it lays out is there for this case's run.
        c.layout();
        JobsRun({{"talk", {100, 0, 0, "new"}}});
        // OutputKeep=1 makes the earlier files due for removal in this same run. The new file gets
        // a copy number all the same, so its name is chosen while they still count as taken.
        RunUntil("[Startup]\nRun0=talk\n[Jobs]\nLogEnd=1\nOutput=Output\nOutputKeep=1\n", "", "2026-12-22 10:05:40");
        EXPECT_EQ(fake::FileContent(InFolder(c.made)), "new");
        std::vector<std::string> lines = LogLines();
        EXPECT_NE(
            std::find(lines.begin(), lines.end(),
                      "22.12.2026 10:05:30 Task \"talk\" ended with exit code 0 after 0.100 s; its output is in \"" +
                          InFolder(c.made) + "\"."),
            lines.end());
    }
    // What is no file of the scheduler's is never counted nor removed.
    EXPECT_TRUE(fake::FileExists(InFolder("20261222-1005-Run0.txt")));
}

TEST_F(JobOutputFolderTest, AWriteThatFailsIsNotedAtTheFilesEndWhereItCanAndSaidOnceUntilAWriteSucceeds)
{
    // Four bytes of room: "long" keeps "0123" and its end comes after the
    // room is freed; "talk", which ends before, keeps nothing, not even the
    // note. Its failure is no news. Once a write has succeeded (10:06), the
    // next failure (10:07) is.
    fake::SetOutputFolderRoom(kFolder, 4);
    // "long" writes ten bytes into a room of four: "0123" is kept and 6 are dropped. It ends at
    // 10:05:31, after the room was freed at 10:05:30.500, so its note can be written. "talk" ends
    // at 10:05:30.100, when there is still no room for one.
    JobsRun({{"long", {1000, 0, 0, "0123456789"}}, {"talk", {100, 0, 0, "0123456789"}}});
    fake::AtLocal("2026-12-22 10:05:30.500", [] { fake::SetOutputFolderRoom(kFolder, -1); });
    // From here on nothing can be written again. The run of 10:06 has written its ten bytes by
    // then, which is what makes the failure of 10:07 worth a new line.
    fake::AtLocal("2026-12-22 10:06:30", [] { fake::SetOutputFolderRoom(kFolder, 0); });
    RunUntil("[Startup]\nRun0=long\nRun1=talk\n[Jobs]\nOutput=Output\n", "6-7 10 * * talk\n", "2026-12-22 10:07:30");
    EXPECT_EQ(fake::FileContent(InFolder("20261222-1005-Run0.txt")),
              "0123\r\n[VeskNT: output cut at 4 bytes, as no more could be written to this file; 6 more bytes were "
              "dropped]\r\n");
    EXPECT_EQ(fake::FileContent(InFolder("20261222-1005-Run1.txt")), "");
    EXPECT_EQ(fake::FileContent(InFolder("20261222-1006-line1.txt")), "0123456789");
    EXPECT_EQ(fake::FileContent(InFolder("20261222-1007-line1.txt")), "");
    const std::string failed = "; the rest of that run's output is dropped, and the file's end says how much where "
                               "it can. This is said again only after a write has succeeded.";
    // Two lines tell of failures though three runs had one: that of "talk" at 10:05:30 follows
    // another failure with no successful write between them. The log's line names the file
    // concerned and comes at the write, before the next launch is reported.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                        "22.12.2026 10:05:30 Try to run task \"long\" - success.",
                                        "22.12.2026 10:05:30 Job output could not be written to \"" +
                                            InFolder("20261222-1005-Run0.txt") + "\": disk full (112)" + failed,
                                        "22.12.2026 10:05:30 Try to run task \"talk\" - success.",
                                        "22.12.2026 10:06:00 Try to run task \"talk\" - success.",
                                        "22.12.2026 10:07:00 Try to run task \"talk\" - success.",
                                        "22.12.2026 10:07:00 Job output could not be written to \"" +
                                            InFolder("20261222-1007-line1.txt") + "\": disk full (112)" + failed,
                                        "22.12.2026 10:07:30 0 tasks still running.",
                                        "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
}

// The longest name is "99991231-2359-line4294967295-9999.txt", 37
// characters; the fake takes paths of 259, as Windows does.
TEST_F(JobOutputFolderTest, AFolderWhosePathLeavesNoRoomForTheLongestNameIsRefusedOnceAtTheStart)
{
    // One path that just fits and one that is a character too long.
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        // 8 is the length of "C:\\Vesk\\", and 39 that of a backslash and the 38 characters of the
        // name quoted in the refusal. With `extra` 0 the folder has 220 characters, and 220 + 39 =
        // 259 is still taken; with 1 it comes to 260 and is refused.
        const std::string folder = "C:\\Vesk\\" + std::string(259 - 39 - 8 + extra, 'o');
        JobsRun({{"talk", {100, 0, 0, "out"}}});
        RunUntil("[Startup]\nRun0=talk\nRun1=talk\n[Jobs]\nOutput=" + folder + "\n", "* * * * talk\n",
                 "2026-12-22 10:06:30");
        std::vector<std::string> lines = LogLines();
        const std::string refusal = "22.12.2026 10:05:30 Job output cannot be kept in \"" + folder +
                                    "\": its path leaves no room for the names of its files, as with "
                                    "\"99991231-2359-fleet4294967295-9999.txt\" a path would pass the 259 characters "
                                    "the system takes; jobs start without it.";
        // The text ends in "jobs start without it", with no "until it can" as for the other
        // refusals: a path does not get shorter during the run, so the line is there once and does
        // not come back at 10:06.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), extra);
        // The service's start, three launches, the count and the stop make six; the refusal, where
        // there is one, is the seventh.
        EXPECT_EQ(lines.size(), 6u + extra) << Log();
        EXPECT_EQ(fake::FileContent(folder + "\\20261222-1005-Run1.txt"), extra == 0 ? "out" : "");
        EXPECT_EQ(fake::FileExists(folder + "\\20261222-1006-line1.txt"), extra == 0);
        // The three jobs are started in both cases; a folder that is refused costs their output,
        // not their start.
        EXPECT_EQ(fake::Launches().size(), 3u);
    }
}

// Whatever the reason, the run looks the same: the reason is said once, after the first launch
// report, both jobs start, and neither leaves a file.
TEST_F(JobOutputFolderTest, AFolderRefusedIsOneLineWithWhyAndNoFileIsMade)
{
    struct Case {
        const char* name;
        std::function<void()> layout;
        std::string reason;
    };
    // The end that the two reasons about another account share.
    const std::string rule = ", where only the system, the administrators and the scheduler's own account may";
    const std::vector<Case> cases = {
        {"another account may change it",
         [] { fake::SetUntrustedFolder(std::string(kFolder) + "\\", "CORP\\mallory"); },
         "CORP\\mallory may change it" + rule},
        {"another account may change a folder above it",
         [] { fake::SetUntrustedFolder(std::string(kFolder) + "\\", "CORP\\mallory", "C:\\Vesk"); },
         "CORP\\mallory may change the folder \"C:\\Vesk\"" + rule},
        {"a junction in its place", [] { fake::SetNotAFile(kFolder, NotAFile::ReparsePoint); },
         "it is a reparse point (a link or a junction), not a folder"},
        {"a file in its place", [] { fake::SetFile(kFolder, "a file"); }, "it is a file, not a folder"},
        {"it cannot be made", [] { fake::SetOutputFolderUsable(kFolder, false); }, "access denied (5)"},
    };
    // The first two cases differ in where the account may change something. A folder further up
    // counts as much as the output folder itself, and the line then names that folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        c.layout();
        JobsRun({{"talk", {100, 0, 0, "out"}}});
        RunUntil("[Startup]\nRun0=talk\nRun1=talk\n[Jobs]\nOutput=Output\n", "", "2026-12-22 10:05:40");
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                            "22.12.2026 10:05:30 Try to run task \"talk\" - success.",
                                            "22.12.2026 10:05:30 Job output cannot be kept in \"C:\\Vesk\\Output\": " +
                                                c.reason + "; jobs start without it until it can.",
                                            "22.12.2026 10:05:30 Try to run task \"talk\" - success.",
                                            "22.12.2026 10:05:40 0 tasks still running.",
                                            "22.12.2026 10:05:40 Vesk service has beeing stopped."}));
        // The second job is checked too: the refusal said at the first start holds for it, though
        // no line repeats it.
        EXPECT_FALSE(fake::FileExists(InFolder("20261222-1005-Run0.txt")));
        EXPECT_FALSE(fake::FileExists(InFolder("20261222-1005-Run1.txt")));
    }
}

// Judged again at the first start of each minute: a folder that another
// account may change from 10:06:30 on keeps nothing of the 10:07 start, and
// keeps the 10:08 one once it is protected again.
TEST_F(JobOutputFolderTest, TheFolderIsJudgedAgainEachMinute)
{
    JobsRun({{"talk", {100, 0, 0, "out"}}});
    fake::AtLocal("2026-12-22 10:06:30",
                  [] { fake::SetUntrustedFolder(std::string(kFolder) + "\\", "CORP\\mallory"); });
    // An empty account name takes the mark off the folder again, in time for the start of 10:08.
    fake::AtLocal("2026-12-22 10:07:30", [] { fake::SetUntrustedFolder(std::string(kFolder) + "\\", ""); });
    RunUntil("[Jobs]\nOutput=Output\n", "* * * * talk\n", "2026-12-22 10:08:30");
    EXPECT_TRUE(fake::FileExists(InFolder("20261222-1006-line1.txt")));
    EXPECT_FALSE(fake::FileExists(InFolder("20261222-1007-line1.txt")));
    EXPECT_TRUE(fake::FileExists(InFolder("20261222-1008-line1.txt")));
    std::vector<std::string> lines = LogLines();
    // Counted over the whole log: one refusal at 10:07. The starts of 10:06 and 10:08 find the
    // folder in order and add none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "22.12.2026 10:07:00 Job output cannot be kept in \"C:\\Vesk\\Output\": CORP\\mallory may "
                         "change it, where only the system, the administrators and the scheduler's own account may; "
                         "jobs start without it until it can."),
              1);
}

}  // namespace
