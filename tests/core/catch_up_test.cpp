// Missed minutes caught up (CatchUpHours): after a stop, a sleep and a
// clock set forward, each line due in them runs once, in table order, its
// starts spread, judged by its text now, under the overlap policy; the
// startup list is not caught up.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "check/status_report.h"
#include "scheduler/state_keeping.h"
#include "scheduler_fixture.h"

namespace {

constexpr char kState[] = "C:\\Vesk\\VeskNT.state";

class CatchUpTest : public WholeRunTest {
protected:
    // A run from the time the fake stands at until `stopAfter` ms.
    static void RunFor(const std::string& settings, const std::string& table, int64_t stopAfter)
    {
        fake::SetFile(kSettings, settings);
        fake::SetFile(kTable, table);
        fake::At(stopAfter, RequestStop);
        Run();
        ResetRunState();
    }

    // A run in a process of its own from `localTime` ("YYYY-MM-DD HH:MM:SS"),
    // the state file and the log as the last run left them.
    static void RunAgainAt(const char* localTime, const std::string& settings, const std::string& table,
                           int64_t stopAfter)
    {
        std::vector<std::pair<std::string, std::string>> kept;
        for (const char* path : {kState, kLog}) {
            if (fake::FileExists(path)) {
                kept.emplace_back(path, fake::FileContent(path));
            }
        }
        fake::Reset(localTime);
        for (const auto& [path, content] : kept) {
            fake::SetFile(path, content);
        }
        RunFor(settings, table, stopAfter);
    }

    // The log's lines that tell of missed minutes, each from its text on
    // (without the time stamp).
    static std::vector<std::string> CatchUpLines()
    {
        std::vector<std::string> found;
        for (const std::string& line : LogLines()) {
            size_t at = line.find("Minutes ");
            if (at == std::string::npos && line.find(" was due ") != std::string::npos) {
                at = line.find("Task \"");
            }
            if (at != std::string::npos) {
                found.push_back(line.substr(at));
            }
        }
        return found;
    }

    static Status StatusNow()
    {
        ProgramFiles files;
        EXPECT_TRUE(ResolveProgramFiles(&files));
        Status status;
        GatherStatus(files, &status);
        return status;
    }
};

constexpr char kLines[] = "8 10 * * at-ten-eight\n"
                          "*/30 * * * half-hourly\n"
                          "0 12 * * noon\n"
                          "0 9 23 * the-23rd\n";

// A first run from 10:05:30 to 10:07:30 on Tuesday the 22nd, up to 10:07;
// the next begins after the stop, 40 s into its minute.
TEST_F(CatchUpTest, AfterAStopEachLineDueWithinTheHoursRunsOnceInTableOrderItsStartsSpread)
{
    struct Case {
        const char* restart;
        const char* hours;
        std::vector<std::string> launches;
        std::vector<std::string> log;
    };
    // clang-format off
    const std::vector<Case> cases = {
        // Two minutes: 10:08 and 10:09, the start's own minute among them.
        {"2026-12-22 10:09:40", "0", {}, {}},
        {"2026-12-22 10:09:40", "1", {"at-ten-eight@10:09:40.000"},
         {"Minutes 22.12.2026 10:08 to 22.12.2026 10:09 were missed (the scheduler was not running): 1 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"at-ten-eight\" was due 1 times since 22.12.2026 10:08 and missed: it runs once now."}},
        {"2026-12-22 10:09:40", "24", {"at-ten-eight@10:09:40.000"},
         {"Minutes 22.12.2026 10:08 to 22.12.2026 10:09 were missed (the scheduler was not running): 1 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"at-ten-eight\" was due 1 times since 22.12.2026 10:08 and missed: it runs once now."}},
        // Three hours: 10:08 to 13:08; one hour reaches back to 12:09.
        {"2026-12-22 13:08:40", "0", {}, {}},
        {"2026-12-22 13:08:40", "1", {"half-hourly@13:08:40.000"},
         {"Minutes missed before 22.12.2026 12:09 are not caught up: CatchUpHours=1 reaches no further back.",
          "Minutes 22.12.2026 12:09 to 22.12.2026 13:08 were missed (the scheduler was not running): 1 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"half-hourly\" was due 2 times since 22.12.2026 12:30 and missed: it runs once now."}},
        {"2026-12-22 13:08:40", "24",
         {"at-ten-eight@13:08:40.000", "half-hourly@13:08:40.200", "noon@13:08:40.400"},
         {"Minutes 22.12.2026 10:08 to 22.12.2026 13:08 were missed (the scheduler was not running): 3 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"at-ten-eight\" was due 1 times since 22.12.2026 10:08 and missed: it runs once now.",
          "Task \"half-hourly\" was due 6 times since 22.12.2026 10:30 and missed: it runs once now.",
          "Task \"noon\" was due 1 times since 22.12.2026 12:00 and missed: it runs once now."}},
        // Three days: the 23rd at 09:00 lies beyond a day's reach.
        {"2026-12-25 10:09:40", "0", {}, {}},
        {"2026-12-25 10:09:40", "1", {"at-ten-eight@10:09:40.000", "half-hourly@10:09:40.200"},
         {"Minutes missed before 25.12.2026 09:10 are not caught up: CatchUpHours=1 reaches no further back.",
          "Minutes 25.12.2026 09:10 to 25.12.2026 10:09 were missed (the scheduler was not running): 2 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"at-ten-eight\" was due 1 times since 25.12.2026 10:08 and missed: it runs once now.",
          "Task \"half-hourly\" was due 2 times since 25.12.2026 09:30 and missed: it runs once now."}},
        {"2026-12-25 10:09:40", "24",
         {"at-ten-eight@10:09:40.000", "half-hourly@10:09:40.200", "noon@10:09:40.400"},
         {"Minutes missed before 24.12.2026 10:10 are not caught up: CatchUpHours=24 reaches no further back.",
          "Minutes 24.12.2026 10:10 to 25.12.2026 10:09 were missed (the scheduler was not running): 3 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"at-ten-eight\" was due 1 times since 25.12.2026 10:08 and missed: it runs once now.",
          "Task \"half-hourly\" was due 48 times since 24.12.2026 10:30 and missed: it runs once now.",
          "Task \"noon\" was due 1 times since 24.12.2026 12:00 and missed: it runs once now."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.restart) + " CatchUpHours=" + c.hours);
        const std::string settings = std::string("[Jobs]\nCatchUpHours=") + c.hours + "\n";
        fake::Reset("2026-12-22 10:05:30");
        fake::RemoveFile(kState);
        fake::RemoveFile(kLog);
        RunFor(settings, kLines, 2 * 60 * 1000);
        ASSERT_TRUE(Commands().empty());
        RunAgainAt(c.restart, settings, kLines, 10000);
        EXPECT_EQ(LaunchTimes(), c.launches);
        EXPECT_EQ(CatchUpLines(), c.log);
    }
}

// The state keeps each line's last catch-up, which -status shows beside the
// host's offset into each minute, as text and as JSON.
TEST_F(CatchUpTest, TheStateKeepsHowOftenEachLineWasMissedAndSinceWhenAndTheStatusShowsIt)
{
    const std::string settings = "[Jobs]\nCatchUpHours=24\nSpreadSeconds=10\n";
    RunFor(settings, kLines, 2 * 60 * 1000);
    RunAgainAt("2026-12-22 13:08:40", settings, kLines, 10000);
    Status status = StatusNow();
    ASSERT_EQ(status.stateRead, StateRead::Taken);
    ASSERT_EQ(status.lines.size(), 4u);
    struct Expected {
        uint32_t missed;
        const char* since;
    };
    const Expected expected[] = {{1, "2026-12-22T10:08:00+00:00"},
                                 {6, "2026-12-22T10:30:00+00:00"},
                                 {1, "2026-12-22T12:00:00+00:00"},
                                 {0, "never"}};
    for (size_t i = 0; i < status.lines.size(); ++i) {
        SCOPED_TRACE(status.lines[i].command);
        const EntryState& state = status.lines[i].state;
        EXPECT_EQ(state.missedRuns, expected[i].missed);
        char text[kIsoTimeSize] = "never";
        if (state.missedSince.set) {
            FormatIsoTime(state.missedSince, text);
        }
        EXPECT_STREQ(text, expected[i].since);
    }
    // The run's own minutes: up to the last it processed.
    char upTo[kIsoTimeSize];
    ASSERT_TRUE(status.record.upTo.set);
    FormatIsoTime(status.record.upTo, upTo);
    EXPECT_STREQ(upTo, "2026-12-22T13:08:00+00:00");

    // As -status shows it: the offset of "vesk-test" for ten seconds, as the check gives it.
    EXPECT_EQ(status.spreadOffsetMs, 5797u);
    const std::string json = StatusJson(status);
    for (const char* member : {"\"missed_runs\": 6", "\"missed_since\": \"2026-12-22T10:30:00+00:00\"",
                               "\"missed_since\": null", "\"spread_seconds\": 10", "\"spread_offset_ms\": 5797",
                               "\"catch_up_hours\": 24", "\"up_to\": \"2026-12-22T13:08:00+00:00\""}) {
        EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
    }
    ProgramFiles files;
    ASSERT_TRUE(ResolveProgramFiles(&files));
    testing::internal::CaptureStdout();
    RunStatus(&files, false);
    const std::string text = testing::internal::GetCapturedStdout();
    for (const char* shown :
         {"This host's starts come 5.797 s into each minute (SpreadSeconds=10, an offset from the machine's name).\n",
          "Minutes missed within the last 24 hours are caught up (CatchUpHours).\n",
          "line 2: */30 * * * \"half-hourly\"\n",
          "    missed at its last catch-up: 6 times since 2026-12-22T10:30:00+00:00, run once for them\n"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
    // A line never caught up says nothing of it.
    EXPECT_EQ(text.find("missed at its last catch-up", text.find("line 4:")), std::string::npos) << text;
}

// A run cut short (no stop written) still tells the next the minute of its
// last start, written within a second of it, so that what ran is not run
// again; a state file of a run before the last minute was kept is read by
// its stop.
TEST_F(CatchUpTest, TheLastMinuteUpIsWrittenAsTheRunGoesAndAnOlderFileIsReadByItsStop)
{
    const std::string settings = "[Jobs]\nCatchUpHours=24\n";
    std::string cutShort;
    fake::AtLocal("2026-12-22 10:09:30", [&cutShort] { cutShort = fake::FileContent(kState); });
    RunFor(settings, kLines, 10 * 60 * 1000);
    ASSERT_EQ(Commands(), (std::vector<std::string>{"at-ten-eight"}));
    fake::Reset("2026-12-22 10:30:40");
    fake::SetFile(kState, cutShort);
    RunFor(settings, kLines, 5000);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"half-hourly"}));
    // Written up to 10:08 when it was cut: the line of 10:08 does not run again.
    EXPECT_EQ(CatchUpLines(),
              (std::vector<std::string>{
                  "Minutes 22.12.2026 10:09 to 22.12.2026 10:30 were missed (the scheduler was not running): 1 tasks "
                  "due in them start once each, 200 ms apart.",
                  "Task \"half-hourly\" was due 1 times since 22.12.2026 10:30 and missed: it runs once now."}));

    const std::string older = "{\"file\": \"VeskNT state\", \"version\": 1, \"scheduler\": {\"started\": "
                              "\"2026-12-22T09:00:10+00:00\", \"stopped\": \"2026-12-22T11:59:50+00:00\", "
                              "\"written\": \"2026-12-22T11:59:50+00:00\"}, \"startup\": [], \"lines\": []}\n";
    fake::Reset("2026-12-22 12:01:10");
    fake::SetFile(kState, older);
    fake::RemoveFile(kLog);
    RunFor(settings, kLines, 5000);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"half-hourly@12:01:10.000", "noon@12:01:10.200"}));

    // Without any state there is nothing to go by, which the log says.
    fake::Reset("2026-12-22 12:01:10");
    fake::RemoveFile(kState);
    fake::RemoveFile(kLog);
    RunFor(settings, kLines, 5000);
    EXPECT_TRUE(Commands().empty());
    EXPECT_NE(Log().find("The minutes missed before this start are not caught up: the state file does not say when "
                         "the scheduler was last up."),
              std::string::npos);
}

// Across a night and a day of the week, as the README shows it, and across
// the night the clocks go forward in a zone with daylight saving, whose
// skipped hour counts as the rule counts it.
TEST_F(CatchUpTest, MissedMinutesAreCountedAcrossDaysAndTheNightTheClocksGoForward)
{
    struct Case {
        const char* zone;
        const char* stop;  // the first run ends 10 s after it begins
        const char* start;
        std::string table;
        std::vector<std::string> log;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"GMT0", "2026-12-20 22:58:30", "2026-12-21 07:03:00",
         "0 23 * * backup.cmd\n*/15 * * * poll.cmd\n0 6 * 1 weekly.cmd\n0 6 * 2 tuesdays.cmd\n",
         {"Minutes 20.12.2026 22:59 to 21.12.2026 07:03 were missed (the scheduler was not running): 3 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"backup.cmd\" was due 1 times since 20.12.2026 23:00 and missed: it runs once now.",
          "Task \"poll.cmd\" was due 33 times since 20.12.2026 23:00 and missed: it runs once now.",
          "Task \"weekly.cmd\" was due 1 times since 21.12.2026 06:00 and missed: it runs once now."}},
        // 2026-03-08 in the US east: 02:00 EST becomes 03:00 EDT. A line of
        // fixed hours due at 02:30 was due once, as the rule runs it; one of
        // any hour was not due in the skipped hour.
        {"EST5EDT", "2026-03-08 01:20:30", "2026-03-08 03:40:30",
         "30 2 * * fixed.cmd\n30 * * * any-hour.cmd\n",
         {"Minutes 08.03.2026 01:21 to 08.03.2026 03:40 were missed (the scheduler was not running): 2 tasks due "
          "in them start once each, 200 ms apart.",
          "Task \"fixed.cmd\" was due 1 times since 08.03.2026 02:30 and missed: it runs once now.",
          "Task \"any-hour.cmd\" was due 2 times since 08.03.2026 01:30 and missed: it runs once now."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        fake::SetTimeZone(c.zone);
        fake::Reset(c.stop);
        fake::RemoveFile(kState);
        fake::RemoveFile(kLog);
        RunFor("[Jobs]\nCatchUpHours=12\n", c.table, 10000);
        RunAgainAt(c.start, "[Jobs]\nCatchUpHours=12\n", c.table, 5000);
        EXPECT_EQ(CatchUpLines(), c.log);
    }
}

// A sleep of 40 minutes from 10:06:10, and clocks set forward: the tick that
// follows runs its own minute's lines, then the others due in the minutes
// jumped over, once each, unless they ran at the tick anyway.
TEST_F(CatchUpTest, AResumeAndAClockSetForwardCatchUpTheMinutesJumpedOver)
{
    const std::string table = "*/15 * * * quarter\n"
                              "20 10 * * at-twenty\n"
                              "46 10 * * at-46\n"
                              "* * * * every-minute\n"
                              "0 11 * * at-eleven\n";
    struct Case {
        const char* name;
        const char* hours;
        std::function<void()> jump;
        std::vector<std::string> launches;
        std::vector<std::string> log;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"asleep", "0", [] { fake::Suspend(40 * 60 * 1000); },
         {"every-minute@10:06:00.000", "at-46@10:46:10.000", "every-minute@10:46:10.000"}, {}},
        {"asleep", "1", [] { fake::Suspend(40 * 60 * 1000); },
         {"every-minute@10:06:00.000", "at-46@10:46:10.000", "every-minute@10:46:10.000", "quarter@10:46:10.000",
          "at-twenty@10:46:10.200"},
         {"Minutes 22.12.2026 10:07 to 22.12.2026 10:45 were missed (the machine was asleep): 2 tasks due in them "
          "start once each, 200 ms apart.",
          "Task \"quarter\" was due 3 times since 22.12.2026 10:15 and missed: it runs once now.",
          "Task \"at-twenty\" was due 1 times since 22.12.2026 10:20 and missed: it runs once now."}},
        {"set forward", "1", [] { fake::SetLocalTime("2026-12-22 10:46:10"); },
         {"every-minute@10:06:00.000", "at-46@10:46:10.000", "every-minute@10:46:10.000", "quarter@10:46:10.000",
          "at-twenty@10:46:10.200"},
         {"Minutes 22.12.2026 10:07 to 22.12.2026 10:45 were missed (the clock was set forward): 2 tasks due in "
          "them start once each, 200 ms apart.",
          "Task \"quarter\" was due 3 times since 22.12.2026 10:15 and missed: it runs once now.",
          "Task \"at-twenty\" was due 1 times since 22.12.2026 10:20 and missed: it runs once now."}},
        // To the same minute number: no tick at all without catch-up, as ever.
        {"set forward an hour", "0", [] { fake::SetLocalTime("2026-12-22 11:06:10"); },
         {"every-minute@10:06:00.000"}, {}},
        {"set forward an hour", "1", [] { fake::SetLocalTime("2026-12-22 11:06:10"); },
         {"every-minute@10:06:00.000", "every-minute@11:06:10.000", "quarter@11:06:10.000",
          "at-twenty@11:06:10.200", "at-46@11:06:10.400", "at-eleven@11:06:10.600"},
         {"Minutes 22.12.2026 10:07 to 22.12.2026 11:05 were missed (the clock was set forward): 4 tasks due in "
          "them start once each, 200 ms apart.",
          "Task \"quarter\" was due 4 times since 22.12.2026 10:15 and missed: it runs once now.",
          "Task \"at-twenty\" was due 1 times since 22.12.2026 10:20 and missed: it runs once now.",
          "Task \"at-46\" was due 1 times since 22.12.2026 10:46 and missed: it runs once now.",
          "Task \"at-eleven\" was due 1 times since 22.12.2026 11:00 and missed: it runs once now."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " CatchUpHours=" + c.hours);
        fake::Reset("2026-12-22 10:05:30");
        fake::RemoveFile(kState);
        fake::AtLocal("2026-12-22 10:06:10", c.jump);
        RunFor(std::string("[Jobs]\nCatchUpHours=") + c.hours + "\n", table, 60 * 1000);
        EXPECT_EQ(LaunchTimes(), c.launches);
        EXPECT_EQ(CatchUpLines(), c.log);
    }
}

// A line edited while the scheduler was stopped is judged by its text now,
// and its state is that text's; the startup list runs at the start, as ever,
// and is not caught up beside it.
TEST_F(CatchUpTest, ALineEditedMeanwhileIsJudgedByItsTextNowAndTheStartupListIsNotCaughtUp)
{
    const std::string settings = "[Jobs]\nCatchUpHours=24\n[Startup]\nRun0=at-boot\n";
    RunFor(settings, "10 10 * * report\n40 10 * * cleanup\n", 2 * 60 * 1000);
    ASSERT_EQ(Commands(), (std::vector<std::string>{"at-boot"}));
    RunAgainAt("2026-12-22 11:00:40", settings, "15 10 * * report-edited\n50 11 * * cleanup\n", 10000);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"at-boot@11:00:40.000", "report-edited@11:00:40.000"}));
    Status status = StatusNow();
    ASSERT_EQ(status.lines.size(), 2u);
    EXPECT_EQ(status.lines[0].state.missedRuns, 1u);
    EXPECT_EQ(status.lines[1].state.missedRuns, 0u);
    for (const StatusEntry& entry : status.startup) {
        EXPECT_EQ(entry.state.missedRuns, 0u);
    }
}

// A caught-up start meets the overlap policy as any start does.
TEST_F(CatchUpTest, ACaughtUpStartMeetsTheOverlapPolicy)
{
    const std::string table = "6 10 * * long-job\n20 10 * * long-job\n";
    struct Case {
        const char* overlap;
        std::vector<std::string> launches;
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"run", {"long-job@10:06:00.000", "long-job@10:46:10.000"}, false},
        {"skip", {"long-job@10:06:00.000"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlap);
        fake::Reset("2026-12-22 10:05:30");
        fake::RemoveFile(kState);
        fake::AtLocal("2026-12-22 10:06:10", [] { fake::Suspend(40 * 60 * 1000); });
        RunFor(std::string("[Jobs]\nCatchUpHours=1\nOverlap=") + c.overlap + "\n", table, 60 * 1000);
        EXPECT_EQ(LaunchTimes(), c.launches);
        EXPECT_EQ(Log().find("Task \"long-job\" not started: still running since 22.12.2026 10:06:00.") !=
                      std::string::npos,
                  c.skipped);
        EXPECT_NE(Log().find("Task \"long-job\" was due 1 times since 22.12.2026 10:20 and missed"), std::string::npos);
    }
}

// Minutes that a long scan kept the scheduler from looking at count as
// missed too, and the caught-up starts that have not come at the stop are
// dropped, which the log says.
TEST_F(CatchUpTest, MinutesLostToALongScanAreCaughtUpAndStartsNotYetComeAreDroppedAtTheStop)
{
    // Each start takes 150 s: the scan of 10:06 lasts until 10:08:30.
    fake::SetLaunchDuration(150000);
    RunFor("[Jobs]\nCatchUpHours=1\n", "6 10 * * first\n7 10 * * seventh\n", 4 * 60 * 1000);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"first@10:06:00.000", "seventh@10:08:30.000"}));
    EXPECT_EQ(CatchUpLines(),
              (std::vector<std::string>{"Minutes 22.12.2026 10:07 to 22.12.2026 10:07 were missed (the scheduler could "
                                        "not look at the clock in time): 1 tasks due in them start once each, 200 ms "
                                        "apart.",
                                        "Task \"seventh\" was due 1 times since 22.12.2026 10:07 and missed: it runs "
                                        "once now."}));

    fake::Reset("2026-12-22 10:05:30");
    fake::RemoveFile(kState);
    fake::RemoveFile(kLog);
    const std::string lines = "10 10 * * a\n20 10 * * b\n30 10 * * c\n";
    RunFor("[Jobs]\nCatchUpHours=1\n", "", 5000);
    RunAgainAt("2026-12-22 10:40:30", "[Jobs]\nCatchUpHours=1\n", lines, 300);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"a@10:40:30.000", "b@10:40:30.200"}));
    EXPECT_NE(Log().find("1 caught-up tasks not started: the scheduler stops.\r\n"), std::string::npos);
}

// A thousand lines caught up at once start within the span, in table order,
// each after the one before.
TEST_F(CatchUpTest, ManyLinesCaughtUpStartWithinTheFirstSecondsInTableOrder)
{
    std::string table;
    for (int i = 0; i < 1000; ++i) {
        table +=
            std::to_string(i % 60) + " " + std::to_string(10 + i / 60 % 3) + " * * job-" + std::to_string(i) + "\n";
    }
    const std::string settings = "[Jobs]\nCatchUpHours=24\n";
    RunFor(settings, "", 2 * 60 * 1000);
    RunAgainAt("2026-12-22 13:10:40", settings, table, 60 * 1000);
    const std::vector<fake::Launch>& launches = fake::Launches();
    // Lines of 10:00 to 10:07 ran before the stop's minute; the rest were missed.
    size_t missed = 0;
    for (int i = 0; i < 1000; ++i) {
        int hour = 10 + i / 60 % 3;
        int minute = i % 60;
        missed += hour > 10 || minute > 7;
    }
    ASSERT_EQ(launches.size(), missed);
    for (size_t i = 1; i < launches.size(); ++i) {
        EXPECT_LT(std::stoi(launches[i - 1].command.substr(4)), std::stoi(launches[i].command.substr(4)));
        EXPECT_LE(launches[i - 1].localTime, launches[i].localTime);
    }
    EXPECT_EQ(launches.front().localTime, "13:10:40.000");
    EXPECT_LE(launches.back().localTime, "13:11:00.000");
    EXPECT_GT(launches.back().localTime, "13:10:50.000");  // spread, not all at once
}

// The catch-up of a tick reads the table after the tick's own starts; a table
// edited between the two reads is the one the next tick finds again, and the
// schedule of its lines, not the one the tick before them matched, is the one
// it follows.
TEST_F(CatchUpTest, ATableEditedBetweenATicksStartsAndItsCatchUpIsTheOneTheNextTickMatches)
{
    fake::Reset("2026-12-22 10:05:30");
    fake::RemoveFile(kState);
    fake::AtLocal("2026-12-22 10:09:10", [] { fake::SetLocalTime("2026-12-22 10:20:10"); });
    bool edited = false;
    fake::SetLaunchResult([&edited](const std::string& command) {
        if (!edited && command == "every-minute" && fake::LocalTimeText().rfind("10:20", 0) == 0) {
            edited = true;
            // As many bytes, another schedule: due at minute 0 alone.
            fake::SetFile(kTable, "0 * * * every-minute\n* * * * on-the-side\n");
        }
        return true;
    });
    RunFor("[Jobs]\nCatchUpHours=1\n", "* * * * every-minute\n* * * * on-the-side\n", 6 * 60 * 1000);
    fake::SetLaunchResult(nullptr);
    ASSERT_TRUE(edited);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{
                                 "every-minute@10:06:00.000", "on-the-side@10:06:00.000", "every-minute@10:07:00.000",
                                 "on-the-side@10:07:00.000", "every-minute@10:08:00.000", "on-the-side@10:08:00.000",
                                 "every-minute@10:09:00.000", "on-the-side@10:09:00.000", "every-minute@10:20:10.000",
                                 "on-the-side@10:20:10.000", "on-the-side@10:21:00.000", "on-the-side@10:22:00.000"}));
}

}  // namespace
