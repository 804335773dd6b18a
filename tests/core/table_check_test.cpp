#include "check/table_check.h"

#include <sstream>
#include <string>
#include <vector>

#include "scheduler_fixture.h"

namespace {

class TableCheckTest : public SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        SetActivityLog("");
        fake::SetFoundPrograms({"cmd", "job.exe", "x.exe", "m"});
    }

    // The report of a check of `table` and the check's exit status.
    static std::string Check(const std::string& table, int* status = nullptr)
    {
        fake::SetFile(kTable, table);
        ::testing::internal::CaptureStdout();
        int result = CheckAsMainDoes(nullptr);
        if (status != nullptr) {
            *status = result;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    static int CheckAsMainDoes(const char* table)
    {
        ProgramFiles files;
        return RunTableCheck(ResolveProgramFiles(&files) ? &files : nullptr, table);
    }

    // What the report says of its first line, one text to a report line.
    static std::vector<std::string> Verdict(const std::string& line)
    {
        std::istringstream report(Check(line));
        std::vector<std::string> lines;
        bool inLine = false;
        for (std::string text; std::getline(report, text);) {
            if (text.rfind("line 1: ", 0) == 0) {
                inLine = true;
                text = text.substr(8);
            } else if (text.empty() || text[0] != ' ') {
                inLine = false;
            }
            if (inLine) {
                lines.push_back(text.substr(text.find_first_not_of(' ')));
            }
        }
        return lines;
    }
};

const std::string kHourly = "next due: 2026-12-22 11:00 Tue (UTC+00:00), 2026-12-22 12:00 Tue (UTC+00:00), 2026-12-22 13:00 Tue (UTC+00:00)";
const std::string kEveryHourFields = "time fields: minute 0, hour *, day of month *, day of week *";

TEST_F(TableCheckTest, EachLineGetsTheVerdictOfTheScheduler)
{
    struct Case {
        std::string line;
        std::vector<std::string> verdict;
    };
    const std::vector<Case> cases = {
        {"# 0 * * * cmd", {"comment"}},
        {"; 0 * * * cmd", {"comment"}},
        {" \t ", {"blank"}},
        {"0 * * * cmd", {"entry", kEveryHourFields, "starts: \"cmd\"", kHourly}},
        {"0 * * * cmd # comment", {"entry", kEveryHourFields, "starts: \"cmd\"", kHourly}},
        {"0 8 * 1-5 \"c:\\bin\\job.exe -q daily\"",
         {"entry", "time fields: minute 0, hour 8, day of month *, day of week 1-5",
          "starts: \"c:\\bin\\job.exe -q daily\"", "warning: the program of this command is not found",
          "next due: 2026-12-23 08:00 Wed (UTC+00:00), 2026-12-24 08:00 Thu (UTC+00:00), 2026-12-25 08:00 Fri (UTC+00:00)"}},
        {"0 * * * job.exe -q daily",
         {"entry", kEveryHourFields, "starts: \"job.exe\"",
          "warning: a command without quotes is one word; this text after it is ignored: -q daily", kHourly}},
        {"0 * * * C:\\Program Files\\x.exe",
         {"entry", kEveryHourFields, "starts: \"C:\\Program\"",
          "warning: a command without quotes is one word; this text after it is ignored: Files\\x.exe",
          "warning: the program of this command is not found", kHourly}},
        {"0 * * * abc\"def\"",
         {"entry", kEveryHourFields, "starts: \"abc\"",
          "warning: a command without quotes is one word; this text after it is ignored: \"def\"",
          "warning: the program of this command is not found", kHourly}},
        {"0 * * * \"x.exe -a\" -b",
         {"entry", kEveryHourFields, "starts: \"x.exe -a\"",
          "warning: this text after the closing quote is ignored: -b", kHourly}},
        {"0 * * * \"x.exe a b", {"entry", kEveryHourFields, "starts: \"x.exe a b\"",
                                 "warning: the quote is never closed", kHourly}},
        {"0 * * * \"cmd /c echo a;b\"",
         {"entry", kEveryHourFields, "starts: \"cmd /c echo a\"",
          "warning: ; ends the command even inside quotes; this text is ignored: ;b\"", kHourly}},
        {"0 * * 7 cmd",
         {"entry", "time fields: minute 0, hour *, day of month *, day of week 7", "starts: \"cmd\"",
          "warning: day of week 7 lies outside 0-6 and never matches", "next due: never"}},
        {"75 * * * cmd",
         {"entry", "time fields: minute 75, hour *, day of month *, day of week *", "starts: \"cmd\"",
          "warning: minute 75 lies outside 0-59 and never matches", "next due: never"}},
        {", * * * cmd",
         {"entry", "time fields: minute ,, hour *, day of month *, day of week *", "starts: \"cmd\"",
          "warning: never due within the coming 366 days"}},
        {"0 0 -1 1-* cmd",
         {"entry", "time fields: minute 0, hour 0, day of month -1, day of week 1-*", "starts: \"cmd\"",
          "invalid day of month \"-1\": the scheduler logs \"Can't understand: \\\"-1\\\"\" whenever the fields "
          "before it match, and the entry never runs",
          "invalid day of week \"1-*\": the scheduler logs \"Can't understand: \\\"1-*\\\"\" whenever the fields "
          "before it match, and the entry never runs",
          "next due: never"}},
        {"0;* * * cmd", {"not an entry: a comment character (# or ;) comes before the command"}},
        {"0 * * * #cmd", {"not an entry: a comment character (# or ;) comes before the command"}},
        {"0 * *", {"not an entry: fewer than four time fields"}},
        {"0 * * cmd", {"not an entry: fewer than four time fields"}},
        {"0 * * *",
         {"not an entry: nothing follows the fourth time field, so it is not closed and there is no command"}},
        {"0 * * * ", {"not an entry: no command after the four time fields"}},
        {"0 * * * \"\" cmd", {"not an entry: no command after the four time fields"}},
        {std::string(256, '1') + " * * * cmd", {"not an entry: a time field of more than 255 characters"}},
        {"* * * * " + std::string(504, 'x'),
         {"not an entry: longer than 511 characters, so the scheduler passes it over"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Verdict(c.line), c.verdict) << c.line;
    }
    EXPECT_FALSE(fake::FileExists(kLog));  // the check writes no activity log
    EXPECT_TRUE(fake::Launches().empty());
}

TEST_F(TableCheckTest, LinesAreNumberedAsAnEditorNumbersThem)
{
    std::string report = Check("# one\r\n\r\n0 * * * cmd\r# four\n\n;six");
    EXPECT_NE(report.find("line 1: comment\nline 2: blank\nline 3: entry"), std::string::npos) << report;
    EXPECT_NE(report.find("line 4: comment\nline 5: blank\nline 6: comment\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("line 7"), std::string::npos) << report;
}

TEST_F(TableCheckTest, NextDueTimesAcrossAMonthEndAndALeapDay)
{
    fake::Reset("2026-01-30 23:50:00");
    EXPECT_EQ(Verdict("0 0 1 * m").back(),
              "next due: 2026-02-01 00:00 Sun (UTC+00:00), 2026-03-01 00:00 Sun (UTC+00:00), 2026-04-01 00:00 Wed (UTC+00:00)");
    fake::Reset("2028-02-01 00:00:00");
    EXPECT_EQ(Verdict("0 12 29 * m").back(),
              "next due: 2028-02-29 12:00 Tue (UTC+00:00), 2028-03-29 12:00 Wed (UTC+00:00), 2028-04-29 12:00 Sat (UTC+00:00)");
}

TEST_F(TableCheckTest, NextDueTimesFollowDaylightSaving)
{
    fake::SetTimeZone("EST5EDT");
    fake::Reset("2026-03-07 12:00:00");  // 02:00-02:59 of March 8 never happens
    EXPECT_EQ(Verdict("30 2 * * m").back(),
              "next due: 2026-03-09 02:30 Mon (UTC-04:00), 2026-03-10 02:30 Tue (UTC-04:00), 2026-03-11 02:30 Wed (UTC-04:00)");
    fake::Reset("2026-10-31 12:00:00");  // 01:00-01:59 of November 1 happens twice
    EXPECT_EQ(Verdict("30 1 * * m").back(),
              "next due: 2026-11-01 01:30 Sun (UTC-04:00), 2026-11-01 01:30 Sun (UTC-05:00), 2026-11-02 01:30 Mon (UTC-05:00)");
}

TEST_F(TableCheckTest, TheStartupListInTheOrderItRuns)
{
    fake::SetFile(kSettings, "[Startup]\nRun31=last\nRun5=cmd /c echo\nRun0=x.exe -a\nRun1=" +
                                 std::string(600, 'v') + "\n");
    std::string report = Check("");
    EXPECT_NE(report.find("Startup list of C:\\Vesk\\VeskNT.ini, in the order it runs:\n"
                          "    Run0 starts \"x.exe -a\"\n"
                          "    warning: Run1 is not started: it is longer than 511 characters\n"
                          "    Run5 starts \"cmd /c echo\"\n"
                          "    Run31 starts \"last\"\n"
                          "    warning: the program of this command is not found\n"),
              std::string::npos)
        << report;
}

TEST_F(TableCheckTest, TheExitStatusSaysWhetherThereIsAnythingToWarnAbout)
{
    int status = -1;
    std::string report = Check("# nightly\r\n0 3 * * \"job.exe -q\"\r\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(report.find("Summary: entries 1, comments and blank lines 1, not entries 0, warnings 0, "
                          "invalid fields 0"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.rfind("Checking C:\\Vesk\\VeskNT.tab as the scheduler reads it, at 2026-12-22 10:05 Tue (UTC+00:00)", 0), 0u);

    for (const char* troubled : {"0 3 * * job.exe -q", "0 3 *", "0 3/2 * * cmd"}) {
        Check(troubled, &status);
        EXPECT_EQ(status, 1) << troubled;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CheckAsMainDoes("D:\\elsewhere.tab"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot read the schedule table D:\\elsewhere.tab\n");
}

TEST_F(TableCheckTest, WhatKeepsTheSchedulerFromReadingIsReported)
{
    int status = -1;
    fake::SetApparentSize(kTable, 2ull << 30);
    EXPECT_EQ(Check("0 * * * cmd\n", &status),
              "The schedule table C:\\Vesk\\VeskNT.tab is not read: its size of 2147483648 bytes is over the "
              "limit of 67108864 bytes, so the scheduler logs that at every minute and starts nothing of it\n");
    EXPECT_EQ(status, 1);

    fake::SetApparentSize(kTable, 12);
    fake::SetFile(kSettings, "[Startup]\nRun0=cmd\n");
    fake::SetApparentSize(kSettings, 1ull << 30);
    std::string report = Check("0 * * * cmd\n", &status);
    EXPECT_NE(report.find("\nwarning: the settings file C:\\Vesk\\VeskNT.ini is not read: its size of 1073741824 "
                          "bytes is over the limit of 1048576 bytes, so the scheduler logs that at its start and "
                          "starts no startup list\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 1);

    fake::SetProgramDirectory(("C:\\" + std::string(600, 'd') + "\\").c_str());
    EXPECT_EQ(Check("0 * * * cmd\n", &status),
              "The program directory's path is too long for the paths of its files (at most 511 characters), so "
              "the scheduler does not start from it\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
