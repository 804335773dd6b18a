/*
 * Feeds a settings text to StartFromSettingsFile and checks which commands start, in what order,
 * which keys were asked for and what the log says. The fakes for launches, file sizes and trust
 * must be set before the list runs, because it has run in full when RunList returns. The expected
 * log stamps need a clock that stands at 22.12.2026 10:05:30.
 */
#include <string>
#include <vector>

#include "scheduler/job_supervision.h"
#include "scheduler/scheduler_run.h"
#include "scheduler_fixture.h"

namespace {

class StartupListTest : public SchedulerTest {
protected:
    void RunList(const std::string& settings)
    {
        fake::SetFile(kSettings, settings);
        StartFromSettingsFile(kSettings);
    }

    // Section Jobs first, then the startup list.
    static std::vector<std::string> AllKeys()
    {
        // The comparison is of whole lists, so this pins the order of the reads as well as their
        // names: 2 keys of Log, 11 of Jobs and 32 Run keys, 45 in all. A key added to the reader
        // needs its place here.
        std::vector<std::string> keys{"LogEnd",       "Overlap",       "TimeoutMinutes", "Events",
                                      "Output",       "OutputMaxKB",   "OutputKeep",     "Metrics",
                                      "MetricsLines", "SpreadSeconds", "CatchUpHours"};
        for (int n = 0; n < 32; ++n) {
            keys.push_back("Run" + std::to_string(n));
        }
        // Section Log before them all, so that the startup list's lines are kept within its size.
        keys.insert(keys.begin(), {"MaxSizeKB", "Keep"});
        return keys;
    }
};

TEST_F(StartupListTest, KeysRunInTheOrderOfTheirNumbersAndOnlyRun0ToRun31AreRead)
{
    // Run1 counts only in its own section, Run32 lies past the last number, Run05 is not the
    // spelling asked for and the empty Run3 starts nothing. "first" under both Run0 and Run7
    // starts twice, since equal commands are not merged.
    RunList("[Other]\nRun1=other-section\n"
            "[Startup]\n"
            "Run31=last\n"
            "Run32=never\n"
            "Run5 = \"c:\\tools\\report.exe monthly.txt\"\n"
            "Run3=\n"
            "Run0=first\n"
            "Run7=first\n"
            "Run05=not-a-key\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first", "c:\\tools\\report.exe monthly.txt", "first", "last"}));
    EXPECT_EQ(fake::ProfileKeysRead(), AllKeys());
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Try to run task \"first\" - success.\r\n"
                     "22.12.2026 10:05:30 Try to run task \"c:\\tools\\report.exe monthly.txt\" - success.\r\n"
                     "22.12.2026 10:05:30 Try to run task \"first\" - success.\r\n"
                     "22.12.2026 10:05:30 Try to run task \"last\" - success.\r\n");
}

TEST_F(StartupListTest, ACommandThatCannotStartIsReportedAndTheNextKeyIsTried)
{
    fake::SetLaunchResult([](const std::string& command) { return command != "missing.exe"; });
    RunList("[Startup]\nRun0=missing.exe\nRun1=present.exe\n");
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Try to run task \"missing.exe\" - failure.\r\n"
                     "22.12.2026 10:05:30 Task \"missing.exe\" could not be started: not there (2)\r\n"
                     "22.12.2026 10:05:30 Try to run task \"present.exe\" - success.\r\n");
}

TEST_F(StartupListTest, WithoutASettingsFileNothingStartsAndNothingIsLogged)
{
    // Called without RunList, so that no file is written. All 45 keys are still asked for: a
    // missing file reads like an empty one.
    StartFromSettingsFile(kSettings);
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(fake::ProfileKeysRead(), AllKeys());
    EXPECT_EQ(Log(), "");
}

TEST_F(StartupListTest, ValuesUpTo511CharactersStartWholeLongerOnesNeverStart)
{
    const std::string longest(511, 'a');
    const std::string tooLong(600, 'b');
    RunList("[Startup]\nRun0=" + longest + "\nRun1=" + tooLong + "\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{longest}));
    EXPECT_EQ(LogLines().at(0), "22.12.2026 10:05:30 Try to run task \"" + longest + "\" - success.");
    // Only the last 12 characters, from the closing quote to the full stop, are compared; how much
    // of the long value the log shows is left open.
    EXPECT_EQ(LogLines().at(1).substr(LogLines().at(1).size() - 12), "\" - failure.");
}

TEST_F(StartupListTest, ASettingsFileOverTheLimitIsNotReadAndTheLogSaysSo)
{
    fake::SetApparentSize(kSettings, 1ull << 30);  // a sparse file of 1 GB
    RunList("[Startup]\nRun0=first\n");
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_TRUE(fake::ProfileKeysRead().empty());
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Settings file not read: its size of 1073741824 bytes is over the limit of "
                     "1048576 bytes.\r\n");
}

TEST_F(StartupListTest, SettingsAnotherAccountMayChangeAreNotReadAndTheLogSaysWho)
{
    // LogEnd=1 is a job setting, put here so that IsWatchingJobs can show the refusal to cover
    // that section too.
    fake::SetUntrustedWriter(kSettings, "BUILTIN\\Users", true);
    RunList("[Startup]\nRun0=first\n[Jobs]\nLogEnd=1\n");
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_TRUE(fake::ProfileKeysRead().empty());
    EXPECT_FALSE(IsWatchingJobs());
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Settings file \"C:\\Vesk\\VeskNT.ini\" refused: BUILTIN\\Users may change "
                     "its folder, where only the system, the administrators and the scheduler's own account may. Its "
                     "startup list does not run and its job settings do not hold.\r\n");
}

TEST_F(StartupListTest, TheSettingsFileIsReadOnceAtTheStartOfTheList)
{
    // A value that starts a program which rewrites the file changes nothing of the list.
    fake::SetLaunchResult([](const std::string&) {
        // Runs while Run0 is being started. Were the keys read one by one between launches, the
        // new text would yield "rewritten" and no longer hold Run2.
        fake::SetFile(kSettings, "[Startup]\nRun1=rewritten\n");
        return true;
    });
    RunList("[Startup]\nRun0=first\nRun2=third\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first", "third"}));
}

}  // namespace
