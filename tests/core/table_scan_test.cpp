#include "scheduler/table_scan.h"

#include <string>
#include <vector>

#include "scheduler_fixture.h"

namespace {

class TableScanTest : public ScanTest {};

// An entry due at every minute whose command is `name`.
std::string Due(const std::string& name)
{
    return "* * * * " + name;
}

TEST_F(TableScanTest, EveryCarriageReturnAndLineFeedEndsALine)
{
    struct Case {
        std::string content;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {Due("ab") + "\r\n", {"ab"}},
        {Due("ab") + "\n", {"ab"}},
        {Due("ab") + "\r" + Due("de"), {"ab", "de"}},
        {Due("ab"), {"ab"}},
        {Due("x"), {"x"}},
        {"\r\n\r\n", {}},
        {Due("a") + "\n\n" + Due("b"), {"a", "b"}},
        {"", {}},
        {Due("ab") + "\r\r" + Due("de") + "\n", {"ab", "de"}},
        {Due("ab") + "\n\r" + Due("de") + "\r\n", {"ab", "de"}},
        {Due("ab") + std::string(1, '\0') + "cd\n" + Due("ef"), {"ab", "ef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        fake::Reset("2026-12-22 10:15:00");
        Scan(c.content);
        EXPECT_EQ(Commands(), c.commands);
    }
}

TEST_F(TableScanTest, DueEntriesStartInLineOrderEachWithItsLogLine)
{
    fake::SetLaunchResult([](const std::string& command) { return command != "missing.exe"; });
    Scan("# nightly jobs\r\n"
         "15 10 * * first.exe\r\n"
         "16 10 * * not-due.exe\r\n"
         "15 * * * missing.exe\r\n"
         "*/5 * * * first.exe\r\n"
         "0 * * * never.exe\r\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first.exe", "missing.exe", "first.exe"}));
    EXPECT_EQ(Log(),
              "22.12.2026 10:05:30 Try to run task \"first.exe\" - success.\r\n"
              "22.12.2026 10:05:30 Try to run task \"missing.exe\" - failure.\r\n"
              "22.12.2026 10:05:30 Try to run task \"first.exe\" - success.\r\n");
}

TEST_F(TableScanTest, LinesUpTo511CharactersAreEntriesLongerOnesArePassedOver)
{
    const std::string longest = "* * * * " + std::string(503, 'x');  // 511 characters
    const std::string tooLong = "* * * * " + std::string(504, 'y');  // 512 characters
    Scan(longest + "\n" + tooLong + "\n" + Due("after"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{std::string(503, 'x'), "after"}));
    EXPECT_NE(Log().find("Try to run task \"" + std::string(503, 'x') + "\" - success.\r\n"), std::string::npos);
}

TEST_F(TableScanTest, TheTableIsReadAnewAtEveryScan)
{
    Scan(Due("old"));
    Scan(Due("new"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"old", "new"}));
}

TEST_F(TableScanTest, AMissingOrLockedTableMakesTheTickDoNothing)
{
    ScanScheduleTable(kTable, &tick_);
    fake::SetFile(kTable, Due("job"));
    fake::DenyOpen(kTable, true);
    ScanScheduleTable(kTable, &tick_);
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(Log(), "");

    fake::DenyOpen(kTable, false);
    ScanScheduleTable(kTable, &tick_);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job"}));
}

TEST_F(TableScanTest, EveryLineIsMatchedAgainstTheTickTimeHoweverLongTheScan)
{
    fake::Reset("2026-12-22 10:15:59");
    fake::SetLaunchDuration(1000);
    Scan("15 * * * a\n15 * * * b\n15 * * * c\n16 * * * d\n");
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"a@10:15:59.000", "b@10:16:00.000", "c@10:16:01.000"}));
}

}  // namespace
