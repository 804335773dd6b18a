// Tables and runs that go wrong: none of them may crash the scheduler, start
// what the table does not say, or keep the next tick from working.
#include <random>
#include <string>
#include <vector>

#include "scheduler/table_scan.h"
#include "scheduler_fixture.h"

namespace {

class FaultTest : public ScanTest {};

TEST_F(FaultTest, RandomBytesStartOnlyCommandsTakenFromTheirLines)
{
    // The fixed seed gives the same megabyte of bytes on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string table(1 << 20, '\0');
    for (char& c : table) {
        c = static_cast<char>(random());
    }
    // The line break ends whatever random line came last, and the entry after it shows that the
    // scan got through the whole table.
    table += "\n* * * * after";
    Scan(table);
    // Calling back() on an empty list is undefined, so an empty one has to end the test here.
    ASSERT_FALSE(fake::Launches().empty());
    EXPECT_EQ(fake::Launches().back().command, "after");
    for (const fake::Launch& launch : fake::Launches()) {
        // Each command is held to 511 characters and must stand in the table as one unbroken run
        // of bytes.
        EXPECT_LE(launch.command.size(), 511u);
        EXPECT_NE(table.find(launch.command), std::string::npos);
    }
}

TEST_F(FaultTest, NulBytesEndTheTextOfTheirLine)
{
    // The lengths are given because a plain literal would end at its first NUL: 2 + 14 + 1 bytes
    // make 17, and 13 + 1 + 13 + 1 make 28. The first line begins with a NUL and so counts as
    // empty; the second keeps what stands before its NUL.
    Scan(std::string("\0\0* * * * hidden\n", 17) + std::string("* * * * shown\0 * * * * tail\n", 28) + "* * * * next");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"shown", "next"}));
}

TEST_F(FaultTest, ALineOf100000CharactersIsPassedOverWhole)
{
    // The second long line ends at a lone carriage return, which must count as a line end, or the
    // entry after it would be lost too.
    Scan("* * * * " + std::string(100000, 'x') + "\r\n* * * * " + std::string(100000, '5') + "\r* * * * after");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"after"}));
    EXPECT_EQ(Log().find("Can't understand"), std::string::npos);
}

TEST_F(FaultTest, ATableDeletedAndRestoredMissesOnlyTheTicksWithoutIt)
{
    fake::SetFile(kTable, "* * * * job\n");
    // The run starts at 10:05:30 and the changes fall between ticks: 10:06 sees the first table,
    // 10:07 none and 10:08 the new one.
    fake::AtLocal("2026-12-22 10:06:30", [] { fake::RemoveFile(kTable); });
    fake::AtLocal("2026-12-22 10:07:30", [] { fake::SetFile(kTable, "* * * * back\n"); });
    fake::AtLocal("2026-12-22 10:08:30", RequestStop);
    Run();
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"job@10:06:00.000", "back@10:08:00.000"}));
    // The tick without it says so, once; the first that reads it again, too.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "22.12.2026 10:05:30 Vesk service has being started.",
                  "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                  "22.12.2026 10:07:00 Schedule table \"C:\\Vesk\\VeskNT.tab\" is missing. Nothing starts until it "
                  "is there again.",
                  "22.12.2026 10:08:00 Schedule table \"C:\\Vesk\\VeskNT.tab\" is there again.",
                  "22.12.2026 10:08:00 Try to run task \"back\" - success.",
                  "22.12.2026 10:08:30 Vesk service has beeing stopped.",
              }));
}

TEST_F(FaultTest, ATableMissingFromTheStartIsSaidAtTheFirstTickAndOnlyThen)
{
    fake::AtLocal("2026-12-22 10:08:30", RequestStop);
    Run();
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:06:00 Schedule table \"C:\\Vesk\\VeskNT.tab\" is missing. Nothing "
                              "starts until it is there again.",
                              "22.12.2026 10:08:30 Vesk service has beeing stopped.",
                          }));

    // A run of its own says it again: an administrator who starts the
    // scheduler anew without a table hears of it anew.
    fake::Reset("2026-12-22 11:00:30");
    fake::SetProgramDirectory(kDirectory);
    // The second run shares this process with the first, so what the first one remembered has to
    // be cleared for the message to come again.
    ResetRunState();
    fake::AtLocal("2026-12-22 11:01:30", RequestStop);
    Run();
    EXPECT_NE(Log().find("11:01:00 Schedule table \"C:\\Vesk\\VeskNT.tab\" is missing."), std::string::npos) << Log();
}

TEST_F(FaultTest, AFailingProcessCreationIsLoggedWithItsReasonAndTheNextTickWorks)
{
    fake::SetFile(kTable, "* * * * job\n");
    // Compared as text: the launch at 10:06 fails, the one at 10:07 succeeds.
    fake::SetLaunchResult([](const std::string&) { return fake::LocalTimeText() >= "10:07"; });
    fake::AtLocal("2026-12-22 10:07:30", RequestStop);
    Run();
    // Index 0 is the line about the service's start.
    EXPECT_EQ(LogLines().at(1), "22.12.2026 10:06:00 Try to run task \"job\" - failure.");
    EXPECT_EQ(LogLines().at(2), "22.12.2026 10:06:00 Task \"job\" could not be started: not there (2)");
    EXPECT_EQ(LogLines().at(3), "22.12.2026 10:07:00 Try to run task \"job\" - success.");
}

}  // namespace
