#include "scheduler/scheduler_run.h"

#include <map>
#include <string>
#include <vector>

#include "scheduler_fixture.h"

namespace {

// Both C runtimes know this zone's rules: daylight saving from the second
// Sunday of March to the first Sunday of November, changing at 02:00.
constexpr char kUsEastern[] = "EST5EDT";

class SchedulerRunTest : public WholeRunTest {
protected:
    static void StopAt(const char* localTime) { fake::AtLocal(localTime, RequestStop); }
};

TEST_F(SchedulerRunTest, TheMinuteOfTheStartIsNeverProcessedAndEachTickComesAtTheMinuteBoundary)
{
    fake::Reset("2026-12-22 10:05:30.250");
    fake::SetFile(kTable, "* * * * job\n");
    StopAt("2026-12-22 10:08:30");
    Run();
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"job@10:06:00.000", "job@10:07:00.000", "job@10:08:00.000"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                    "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:07:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:08:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:08:30 Vesk service has beeing stopped."}));
}

TEST_F(SchedulerRunTest, TheProgramFilesAreThoseOfTheProgramDirectory)
{
    fake::SetProgramDirectory("D:\\Tools\\Vesk\\");
    fake::SetFile("D:\\Tools\\Vesk\\VeskNT.tab", "* * * * job\n");
    fake::SetFile("D:\\Tools\\Vesk\\VeskNT.ini", "[Startup]\nRun0=boot\n");
    StopAt("2026-12-22 10:06:30");
    Run();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"boot", "job"}));
    EXPECT_NE(fake::FileContent("D:\\Tools\\Vesk\\VeskNT.log").find("has beeing stopped"), std::string::npos);
}

TEST_F(SchedulerRunTest, AStartupListThatRunsIntoTheNextMinuteIsFollowedByAScanAtOnce)
{
    fake::Reset("2026-12-22 10:05:59");
    fake::SetLaunchDuration(2000);
    fake::SetFile(kSettings, "[Startup]\nRun0=slow-start\n");
    fake::SetFile(kTable, "* * * * job\n");
    StopAt("2026-12-22 10:06:30");
    Run();
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"slow-start@10:05:59.000", "job@10:06:01.000"}));
}

// Runs in which the clock does what clocks do: each starts at `start` in
// `zone` with `table`, lets a jump of the clock happen, stops after `stopAfter`
// ms of real time, and starts exactly what `launches` says, when it says.
struct ClockCase {
    const char* name;
    const char* zone;
    const char* start;
    const char* table;
    int64_t launchDuration;
    const char* jumpAt;  // nullptr: no jump
    const char* jumpTo;
    int64_t stopAfter;
    std::vector<std::string> launches;
};

// clang-format off
const std::vector<ClockCase> kClockCases = {
    {"minutes that no poll sees are not caught up (suspended 10:05:40 to 10:09:10)", "GMT0",
     "2026-12-22 10:05:30", "* * * * job\n", 0, "2026-12-22 10:05:40", "2026-12-22 10:09:10", 90 * 1000,
     {"job@10:09:10.000", "job@10:10:00.000"}},
    // Up to five minutes back, no tick comes until the clock passes the last
    // minute processed: 10:14 and 10:15 run once, and 10:16 comes as ever.
    {"a clock set back by 40 s to another minute runs no minute twice", "GMT0", "2026-12-22 10:14:10",
     "14 * * * m14\n15 * * * m15\n16 * * * m16\n", 0, "2026-12-22 10:15:30", "2026-12-22 10:14:50", 3 * 60 * 1000,
     {"m15@10:15:00.000", "m16@10:16:00.000"}},
    // As a time service does just after a minute.
    {"a clock set back by less than a second across a minute runs no minute twice", "GMT0",
     "2026-12-22 10:14:10", "14 * * * m14\n15 * * * m15\n", 0, "2026-12-22 10:15:00.100",
     "2026-12-22 10:14:59.900", 140 * 1000, {"m15@10:15:00.000"}},
    {"a clock set back by 1.5 s at 10:15:00.3 runs neither 10:14 nor 10:15 again", "GMT0", "2026-12-22 10:14:10",
     "14 * * * m14\n15 * * * m15\n16 * * * m16\n", 0, "2026-12-22 10:15:00.300", "2026-12-22 10:14:58.800",
     3 * 60 * 1000, {"m15@10:15:00.000", "m16@10:16:00.000"}},
    {"a clock set back by five minutes runs no minute twice", "GMT0", "2026-12-22 10:14:10",
     "10-15 * * * \"m-to-15\"\n16 * * * m16\n", 0, "2026-12-22 10:15:30", "2026-12-22 10:10:40",
     7 * 60 * 1000, {"m-to-15@10:15:00.000", "m16@10:16:00.000"}},
    // More than five minutes back, a tick comes as ever when the minute
    // number differs: the minutes between run again.
    {"a clock set back by six minutes runs those minutes again", "GMT0", "2026-12-22 10:14:10",
     "9-15 * * * \"m-to-15\"\n", 0, "2026-12-22 10:15:30", "2026-12-22 10:09:20", 3 * 60 * 1000 + 30 * 1000,
     {"m-to-15@10:15:00.000", "m-to-15@10:09:20.000", "m-to-15@10:10:00.000", "m-to-15@10:11:00.000"}},
    {"a jump to the same minute number is no tick", "GMT0", "2026-12-22 10:15:10",
     "15 9 * * at-0915\n16 9 * * at-0916\n", 0, "2026-12-22 10:15:30", "2026-12-22 09:15:40", 90 * 1000,
     {"at-0916@09:16:00.000"}},
    // A line of fixed hours due in the skipped hour runs once at the jump, in
    // table order; one of any hour does not catch up.
    {"the skipped hour of the start of daylight saving runs its lines of fixed hours once at the jump", kUsEastern,
     "2026-03-08 01:58:30",  // at 02:00 EST the clocks go forward to 03:00 EDT
     "59 1 * * before\n* 2 * * skipped\n30 * * * every-hour\n0 3 * * after\n", 0, nullptr, nullptr, 3 * 60 * 1000,
     {"before@01:59:00.000", "skipped@03:00:00.000", "after@03:00:00.000"}},
    {"a scan lasting past the next minute skips it", "GMT0", "2026-12-22 10:14:30",
     "15 * * * a\n15 * * * b\n15 * * * c\n16 * * * m16\n17 * * * m17\n", 50 * 1000, nullptr, nullptr,
     210 * 1000, {"a@10:15:00.000", "b@10:15:50.000", "c@10:16:40.000", "m17@10:17:30.000"}},
#ifndef _WIN32  // the C runtime on Windows knows no other rules than the US ones
    {"a change of daylight saving by half an hour skips half an hour", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
     "2026-10-04 01:58:30",  // at 02:00 the clocks go forward to 02:30
     "59 1 * * before\n0-29 2 * * skipped\n30 2 * * after\n", 0, nullptr, nullptr, 3 * 60 * 1000,
     {"before@01:59:00.000", "skipped@02:30:00.000", "after@02:30:00.000"}},
#endif
};
// clang-format on

// With notices of settings of the clock, and with polls a second apart
// where the platform gives none: the same ticks.
TEST_F(SchedulerRunTest, TicksComeAsTheClockMovesAndTheDaylightSavingRuleSays)
{
    for (bool notices : {true, false}) {
        for (const ClockCase& c : kClockCases) {
            SCOPED_TRACE(std::string(c.name) + (notices ? "" : ", without notices"));
            fake::SetTimeZone(c.zone);
            fake::Reset(c.start);
            fake::SetClockNoticesAvailable(notices);
            ResetRunState();
            fake::SetLaunchDuration(c.launchDuration);
            fake::SetFile(kTable, c.table);
            if (c.jumpAt != nullptr) {
                const char* to = c.jumpTo;
                fake::AtLocal(c.jumpAt, [to] { fake::SetLocalTime(to); });
            }
            fake::At(c.stopAfter, RequestStop);
            EXPECT_EQ(Run(), RunEnd::Stopped);
            EXPECT_EQ(LaunchTimes(), c.launches);
        }
    }
}

TEST_F(SchedulerRunTest, TheRepeatedHourRunsALineOfFixedHoursOnceAndAnyOtherInBothPasses)
{
    fake::SetTimeZone(kUsEastern);
    fake::Reset("2026-11-01 00:58:30");  // EDT; at 02:00 EDT the clocks go back to 01:00 EST
    fake::SetFile(kTable, "* 1 * * hour-one\n30 1 * * half-past-one\n30 * * * every-half-past\n");
    StopAt("2026-11-01 02:00:30");
    Run();
    std::map<std::string, std::vector<std::string>> times;
    for (const fake::Launch& launch : fake::Launches()) {
        times[launch.command].push_back(launch.localTime);
    }
    EXPECT_EQ(times["hour-one"].size(), 60u);
    EXPECT_EQ(times["half-past-one"], (std::vector<std::string>{"01:30:00.000"}));
    EXPECT_EQ(times["every-half-past"], (std::vector<std::string>{"01:30:00.000", "01:30:00.000"}));
    // Each pass over in the second pass says why.
    const std::string passedOver =
        "not started: its hours are fixed, and 01:30 came once already, before the clocks went back.";
    EXPECT_NE(Log().find("Task \"half-past-one\" " + passedOver), std::string::npos);
    EXPECT_NE(Log().find("Task \"hour-one\" not started: its hours are fixed, and 01:59 came once already"),
              std::string::npos);
}

TEST_F(SchedulerRunTest, ASettingsFileOverTheLimitIsLoggedAfterTheStartAndTheRunGoesOnWithTheDefaults)
{
    fake::SetFile(kSettings, "[Startup]\nRun0=boot\n[Jobs]\nLogEnd=1\nOverlap=skip\n");
    fake::SetApparentSize(kSettings, 1ull << 30);
    fake::SetJobRun([](const std::string&) { return fake::JobRun{-1, 0}; });
    fake::SetFile(kTable, "* * * * job\n");
    StopAt("2026-12-22 10:07:30");
    Run();
    EXPECT_TRUE(fake::ProfileKeysRead().empty());
    // Its section Jobs does not count: no overlap is skipped, and the jobs
    // are watched for their ends alone, which the log does not show.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job", "job"}));
    for (const fake::Launch& launch : fake::Launches()) {
        EXPECT_TRUE(launch.watched);
        EXPECT_FALSE(launch.ownGroup);
    }
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                    "22.12.2026 10:05:30 Settings file not read: its size of "
                                                    "1073741824 bytes is over the limit of 1048576 bytes.",
                                                    "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:07:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
}

TEST_F(SchedulerRunTest, AStopDuringThePauseTakesEffectAtOnce)
{
    fake::At(15300, RequestStop);
    Run();
    EXPECT_EQ(fake::Elapsed(), 15300);
    EXPECT_EQ(LogLines().at(1), "22.12.2026 10:05:45 Vesk service has beeing stopped.");
}

TEST_F(SchedulerRunTest, AStopDuringAScanTakesEffectWhenTheScanIsDone)
{
    fake::Reset("2026-12-22 10:05:59");
    fake::SetLaunchDuration(400);
    fake::SetFile(kTable, "* * * * a\n* * * * b\n* * * * c\n");
    fake::AtLocal("2026-12-22 10:06:00.500", RequestStop);
    Run();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fake::Elapsed(), 1000 + 3 * 400);
    EXPECT_EQ(LogLines().at(4), "22.12.2026 10:06:01 Vesk service has beeing stopped.");
}

TEST_F(SchedulerRunTest, AStopDuringTheStartupListWaitsForTheListAndNoPollFollows)
{
    fake::Reset("2026-12-22 10:05:59.500");
    fake::SetLaunchDuration(1000);
    fake::SetFile(kSettings, "[Startup]\nRun0=first\nRun1=second\n");
    fake::SetFile(kTable, "* * * * job\n");
    fake::At(500, RequestStop);
    Run();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(fake::PauseCount(), 0);
    EXPECT_EQ(LogLines().at(3), "22.12.2026 10:06:01 Vesk service has beeing stopped.");
}

TEST_F(SchedulerRunTest, AnIdleRunPollsOnceAMinuteAtTheMinute)
{
    fake::Reset("2026-12-22 10:05:30.250");
    fake::SetFile(kTable, "* * * * job\n");
    fake::At(60 * 60 * 1000, RequestStop);
    Run();
    EXPECT_EQ(fake::PauseCount(), 61);  // to 10:06, then one to each minute
    ASSERT_EQ(fake::Launches().size(), 60u);
    EXPECT_EQ(fake::Launches().back().localTime, "11:05:00.000");
    ClockNotices notices;
    ASSERT_TRUE(fake::ClockWatched(&notices));
    EXPECT_EQ(notices, ClockNotices::FromTheSystem);
}

TEST_F(SchedulerRunTest, WithoutNoticesOfTheClockPollsComeAtMostASecondApart)
{
    fake::Reset("2026-12-22 10:05:30.250");
    fake::SetClockNoticesAvailable(false);
    fake::At(60 * 60 * 1000, RequestStop);
    Run();
    // One poll a second; after the first minute boundary they fall on whole
    // seconds, so the boundaries need no polls of their own.
    EXPECT_GE(fake::PauseCount(), 3600);
    EXPECT_LE(fake::PauseCount(), 3602);
}

// With notices as without them: at the next of the polls a second apart,
// which began at the start, 10:15:10.000.
TEST_F(SchedulerRunTest, ASettingOfTheClockIsSeenAtTheNextSecondOfThePolls)
{
    for (bool notices : {true, false}) {
        SCOPED_TRACE(notices ? "with notices" : "without notices");
        fake::Reset("2026-12-22 10:15:10");
        fake::SetClockNoticesAvailable(notices);
        ResetRunState();
        fake::SetFile(kTable, "8 * * * m8\n17 * * * m17\n");
        fake::AtLocal("2026-12-22 10:15:30.400", [] { fake::SetLocalTime("2026-12-22 10:17:50"); });
        fake::At(20400 + 5000, [] { fake::SetLocalTime("2026-12-22 10:08:40"); });  // at 10:17:55
        fake::At(60 * 1000, RequestStop);
        Run();
        // Forward, and more than five minutes back: each minute it lands in runs.
        EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"m17@10:17:50.600", "m8@10:08:40.600"}));
    }
}

// Only the tick waits for the next second of the polls after a setting of
// the clock: here from 10:15:00.100 (set back to 10:14:59.900) to
// 10:15:00.800.
TEST_F(SchedulerRunTest, WhileTheTickWaitsForItsSecondAJobsEndAndAStopAreSeenAtOnce)
{
    fake::Reset("2026-12-22 10:14:58");
    fake::SetFile(kSettings, "[Jobs]\nLogEnd=1\n");
    fake::SetFile(kTable, "15 * * * job\n");
    fake::SetJobRun([](const std::string&) { return fake::JobRun{300, 0}; });
    fake::AtLocal("2026-12-22 10:15:00.100", [] { fake::SetLocalTime("2026-12-22 10:14:59.900"); });
    std::string logAfterTheEnd;
    fake::At(2000 + 400, [&logAfterTheEnd] { logAfterTheEnd = Log(); });  // 100 ms after the job's end
    fake::At(2000 + 500, RequestStop);
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_EQ(fake::Elapsed(), 2000 + 500);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"job@10:15:00.000"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:14:58 Vesk service has being started.",
                              "22.12.2026 10:15:00 Try to run task \"job\" - success.",
                              "22.12.2026 10:15:00 Task \"job\" ended with exit code 0 after 0.300 s.",
                              "22.12.2026 10:15:00 0 tasks still running.",
                              "22.12.2026 10:15:00 Vesk service has beeing stopped.",
                          }));
    // Logged as the job ended, not at the stop nor at the poll after it.
    EXPECT_NE(logAfterTheEnd.find("\"job\" ended with exit code 0"), std::string::npos);
}

TEST_F(SchedulerRunTest, ARefusedRunningReportEndsTheRunWithItsOwnMessage)
{
    fake::SetFile(kSettings, "[Startup]\nRun0=boot\n");
    fake::SetFile(kTable, "* * * * job\n");
    EXPECT_EQ(Run([] { return false; }), RunEnd::CantRunService);
    EXPECT_FALSE(fake::DirectoryLocked(kDirectory));
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Can't run service.\r\n");
    EXPECT_TRUE(fake::ProfileKeysRead().empty());
    EXPECT_TRUE(fake::Launches().empty());
}

TEST_F(SchedulerRunTest, MessagesWhileTheLogIsHeldElsewhereAreLostAndNothingElseChanges)
{
    fake::SetFile(kTable, "* * * * job\n");
    fake::AtLocal("2026-12-22 10:05:50", [] { fake::DenyOpen(kLog, true); });
    fake::AtLocal("2026-12-22 10:06:30", [] { fake::DenyOpen(kLog, false); });
    StopAt("2026-12-22 10:07:30");
    Run();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job", "job"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                    "22.12.2026 10:07:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
}

// The log is held from the start of the first launch to 10:06:30, so that
// its report keeps its beginning and loses its end; what comes next (the
// next minute's report, or the stop) begins a line of its own.
TEST_F(SchedulerRunTest, ALaunchReportWhoseEndIsLostLeavesTheNextLineOnALineOfItsOwn)
{
    struct Case {
        const char* name;
        bool logRemovedMeanwhile;  // the next message makes a new file
        const char* stopAt;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"the next minute's report",
         false,
         "2026-12-22 10:07:30",
         {"22.12.2026 10:05:30 Vesk service has being started.", "22.12.2026 10:06:00 Try to run task \"job\"",
          "22.12.2026 10:07:00 Try to run task \"job\" - success.",
          "22.12.2026 10:07:30 Vesk service has beeing stopped."}},
        {"the stop",
         false,
         "2026-12-22 10:06:40",
         {"22.12.2026 10:05:30 Vesk service has being started.", "22.12.2026 10:06:00 Try to run task \"job\"",
          "22.12.2026 10:06:40 Vesk service has beeing stopped."}},
        // No empty line at the head of a new file.
        {"the first line of a new log",
         true,
         "2026-12-22 10:07:30",
         {"22.12.2026 10:07:00 Try to run task \"job\" - success.",
          "22.12.2026 10:07:30 Vesk service has beeing stopped."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        fake::SetFile(kTable, "* * * * job\n");
        bool first = true;
        fake::SetLaunchResult([&first](const std::string&) {
            fake::DenyOpen(kLog, first);
            first = false;
            return true;
        });
        bool removed = c.logRemovedMeanwhile;
        fake::AtLocal("2026-12-22 10:06:30", [removed] {
            fake::DenyOpen(kLog, false);
            if (removed) {
                fake::RemoveFile(kLog);
            }
        });
        StopAt(c.stopAt);
        Run();
        EXPECT_EQ(LogLines(), c.lines);
        EXPECT_EQ(Log().substr(Log().size() - 2), "\r\n");
    }
}

TEST_F(SchedulerRunTest, AnotherSchedulerInTheDirectoryKeepsThisOneFromBeginning)
{
    fake::HoldDirectoryLock(kDirectory);
    fake::SetFile(kSettings, "[Startup]\nRun0=boot\n");
    fake::SetFile(kTable, "* * * * job\n");
    StopAt("2026-12-22 10:07:30");
    EXPECT_EQ(Run(), RunEnd::AlreadyRunning);
    EXPECT_FALSE(fake::FileExists(kLog));
    EXPECT_TRUE(fake::ProfileKeysRead().empty());
    EXPECT_TRUE(fake::Launches().empty());
}

TEST_F(SchedulerRunTest, ALockThatCannotBeMadeKeepsTheRunFromBeginningWithTheSystemsReason)
{
    fake::SetDirectoryLockUnavailable(true);
    fake::SetFile(kTable, "* * * * job\n");
    StopAt("2026-12-22 10:07:30");
    EXPECT_EQ(Run(), RunEnd::LockUnavailable);
    EXPECT_EQ(RunEndError(), 5u);
    EXPECT_FALSE(fake::FileExists(kLog));
    EXPECT_TRUE(fake::Launches().empty());
}

TEST_F(SchedulerRunTest, TheRunHoldsTheLockOfItsDirectoryUntilItEnds)
{
    bool heldMeanwhile = false;
    fake::AtLocal("2026-12-22 10:06:00", [&heldMeanwhile] { heldMeanwhile = fake::DirectoryLocked(kDirectory); });
    StopAt("2026-12-22 10:06:30");
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_TRUE(heldMeanwhile);
    EXPECT_FALSE(fake::DirectoryLocked(kDirectory));
}

TEST_F(SchedulerRunTest, AProgramDirectoryTooLongForItsFilesKeepsTheRunFromBeginning)
{
    // Its files' paths would need 512 characters with their NUL: one too many.
    const std::string directory = "C:\\" + std::string(498, 'd') + "\\";
    fake::SetProgramDirectory(directory.c_str());
    fake::SetFile(directory + "VeskNT.ini", "[Startup]\nRun0=boot\n");
    fake::SetFile(directory + "VeskNT.tab", "* * * * job\n");
    StopAt("2026-12-22 10:07:30");
    EXPECT_EQ(Run(), RunEnd::ProgramDirectoryTooLong);
    EXPECT_FALSE(fake::FileExists(directory + "VeskNT.log"));
    EXPECT_FALSE(fake::FileExists(kLogFileName));  // nor beside it, in the current directory
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_FALSE(fake::DirectoryLocked(directory));
}

}  // namespace
