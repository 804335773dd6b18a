/*
 * Runs the table check on a faked disk, clock, zone and set of programs, and compares its printed
 * report and exit status with the expected text. Check and CheckForService write the table, run
 * RunTableCheck by way of CheckAsMainDoes and hand back the captured output; Verdict cuts the part
 * on the first line out of it. These helpers leave the settings file, the clock and the other
 * fakes alone, so a test sets them first, and they stay in force for its later checks. One test
 * also scans the same table as the scheduler does and compares the line numbers of its log.
 */
#include "check/table_check.h"

#include <sstream>
#include <string>
#include <vector>

#include "scheduler_fixture.h"
#include "unicode_text.h"

namespace {

constexpr char kCmd[] = "C:\\Windows\\system32\\cmd.exe";
// The line expected for a bare cmd. It rests on kCmd being in the list of found programs that
// SetUp gives; a test that replaces the list must name it again.
const std::string kRunsCmd = std::string("runs: ") + kCmd;

class TableCheckTest : public WholeRunTest {
protected:
    void SetUp() override
    {
        WholeRunTest::SetUp();
        // The list decides each verdict on a program. C:\t\my.exe stands beside C:\t\my
        // dir\prog.exe so that the unquoted path of the second can mean two files, while
        // C:\Program Files\Tools\x.exe has no such rival. c:\bin\job.exe is absent, so that path
        // is not found although a bare job.exe is.
        fake::SetFoundPrograms({kCmd, "C:\\Tools\\job.exe", "C:\\Tools\\x.exe", "C:\\Tools\\m.exe",
                                "C:\\Program Files\\Tools\\x.exe", "C:\\t\\my.exe", "C:\\t\\my dir\\prog.exe"});
    }

    // The report of a check of `table` and the check's exit status.
    static std::string Check(const std::string& table, int* status = nullptr)
    {
        fake::SetFile(kTable, table);
        ::testing::internal::CaptureStdout();
        // The status is optional, but the captured output has to be fetched each time: a second
        // CaptureStdout while one is open is a fatal error in GoogleTest.
        int result = CheckAsMainDoes(nullptr);
        if (status != nullptr) {
            *status = result;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    // A null table or settings path means the file beside the program, and a null service means
    // that none is registered. If the program's paths cannot be resolved, RunTableCheck gets a
    // null in their place and reports that itself, as the test with a directory of 600 characters
    // shows.
    static int CheckAsMainDoes(const char* table, const char* settings = nullptr,
                               const CheckedService* service = nullptr)
    {
        ProgramFiles files;
        return RunTableCheck(ResolveProgramFiles(&files) ? &files : nullptr, table, settings, service);
    }

    // The report of a check of `table` for the registered `service`.
    static std::string CheckForService(const std::string& table, const CheckedService& service, int* status)
    {
        // Unlike in Check, status must not be null here, since it is written without a test.
        fake::SetFile(kTable, table);
        ::testing::internal::CaptureStdout();
        *status = CheckAsMainDoes(nullptr, nullptr, &service);
        return ::testing::internal::GetCapturedStdout();
    }

    // What the report says of its first line, one text to a report line.
    static std::vector<std::string> Verdict(const std::string& line)
    {
        std::istringstream report(Check(line));
        std::vector<std::string> lines;
        bool inLine = false;
        for (std::string text; std::getline(report, text);) {
            // This comes first, because the line that opens the part has no indent either and
            // would otherwise close it.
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

// The three full hours after 10:05:30 on 2026-12-22 in UTC; it holds only while a test leaves the
// clock and the zone of the fixture as they are.
const std::string kHourly =
    "next due: 2026-12-22 11:00 Tue (UTC+00:00), 2026-12-22 12:00 Tue (UTC+00:00), 2026-12-22 13:00 Tue (UTC+00:00)";
const std::string kEveryHourFields = "time fields: minute 0, hour *, day of month *, day of week *";

TEST_F(TableCheckTest, EachLineGetsTheVerdictOfTheScheduler)
{
    // The lines of a verdict are compared in their order as well as their text: the kind, the
    // fields, what starts, the warnings on ignored text, the program, the warnings on fields and
    // control characters, and the next due times.
    struct Case {
        std::string line;
        std::vector<std::string> verdict;
    };
    const std::string notFound = "warning: the program of this command is not found";
    // A range may pass the end of its field: 50-5 means 50 to 59 and 0 to 5, so at 10:05:30 it is
    // next due at 10:50. In 60-5 only 0 to 5 are left, and minute 5 of hour 10 has begun, so 11:00
    // is next. A field of a lone comma is valid but matches nothing, so its verdict speaks of 366
    // days instead of "never". The limits are passed by one: a field of 256 digits, and 8
    // characters before 504 more, 512 in all.
    const std::vector<Case> cases = {
        {"# 0 * * * cmd", {"comment"}},
        {"; 0 * * * cmd", {"comment"}},
        {" \t ", {"blank"}},
        {"0 * * * cmd", {"entry", kEveryHourFields, "starts: \"cmd\"", kRunsCmd, kHourly}},
        {"0 * * * cmd # comment", {"entry", kEveryHourFields, "starts: \"cmd\"", kRunsCmd, kHourly}},
        {"0 8 * 1-5 \"c:\\bin\\job.exe -q daily\"",
         {"entry", "time fields: minute 0, hour 8, day of month *, day of week 1-5",
          "starts: \"c:\\bin\\job.exe -q daily\"", notFound,
          "next due: 2026-12-23 08:00 Wed (UTC+00:00), 2026-12-24 08:00 Thu (UTC+00:00), 2026-12-25 08:00 Fri (UTC+00:00)"}},
        {"0 * * * job.exe -q daily",
         {"entry", kEveryHourFields, "starts: \"job.exe\"",
          "warning: a command without quotes is one word; this text after it is ignored: -q daily",
          "runs: C:\\Tools\\job.exe", kHourly}},
        {"0 * * * C:\\Program Files\\x.exe",
         {"entry", kEveryHourFields, "starts: \"C:\\Program\"",
          "warning: a command without quotes is one word; this text after it is ignored: Files\\x.exe", notFound,
          kHourly}},
        // A program path with blanks in a quoted command: the one file there is, or a refusal.
        {"0 * * * \"C:\\Program Files\\Tools\\x.exe -q\"",
         {"entry", kEveryHourFields, "starts: \"C:\\Program Files\\Tools\\x.exe -q\"",
          "runs: C:\\Program Files\\Tools\\x.exe", kHourly}},
        {"0 * * * \"C:\\t\\my dir\\prog.exe arg1\"",
         {"entry", kEveryHourFields, "starts: \"C:\\t\\my dir\\prog.exe arg1\"",
          "warning: its program path has no quotes and could name 2 files, in the order tried: \"C:\\t\\my.exe\", "
          "\"C:\\t\\my dir\\prog.exe\"; the scheduler refuses to start it",
          kHourly}},
        {"0 * * * abc\"def\"",
         {"entry", kEveryHourFields, "starts: \"abc\"",
          "warning: a command without quotes is one word; this text after it is ignored: \"def\"", notFound, kHourly}},
        {"0 * * * \"x.exe -a\" -b",
         {"entry", kEveryHourFields, "starts: \"x.exe -a\"",
          "warning: this text after the closing quote is ignored: -b", "runs: C:\\Tools\\x.exe", kHourly}},
        {"0 * * * \"x.exe a b",
         {"entry", kEveryHourFields, "starts: \"x.exe a b\"", "warning: the quote is never closed",
          "runs: C:\\Tools\\x.exe", kHourly}},
        {"0 * * * \"cmd /c echo a;b\"",
         {"entry", kEveryHourFields, "starts: \"cmd /c echo a\"",
          "warning: ; ends the command even inside quotes; this text is ignored: ;b\"", kRunsCmd, kHourly}},
        // Values beyond a field: what they still match, or that they never match.
        {"0 * * 7 cmd",
         {"entry", "time fields: minute 0, hour *, day of month *, day of week 7", "starts: \"cmd\"", kRunsCmd,
          "warning: day of week 7 lies outside 0-6 and never matches", "next due: never"}},
        {"75 * * * cmd",
         {"entry", "time fields: minute 75, hour *, day of month *, day of week *", "starts: \"cmd\"", kRunsCmd,
          "warning: minute 75 lies outside 0-59 and never matches", "next due: never"}},
        {"60-5 * * * cmd",
         {"entry", "time fields: minute 60-5, hour *, day of month *, day of week *", "starts: \"cmd\"", kRunsCmd,
          "warning: minute 60-5 reaches outside 0-59, so it matches only 0 to 5",
          "next due: 2026-12-22 11:00 Tue (UTC+00:00), 2026-12-22 11:01 Tue (UTC+00:00), 2026-12-22 11:02 Tue (UTC+00:00)"}},
        {"0 9 * 1-7 cmd",
         {"entry", "time fields: minute 0, hour 9, day of month *, day of week 1-7", "starts: \"cmd\"", kRunsCmd,
          "warning: day of week 1-7 reaches outside 0-6, so it matches only 1 to 6",
          "next due: 2026-12-23 09:00 Wed (UTC+00:00), 2026-12-24 09:00 Thu (UTC+00:00), 2026-12-25 09:00 Fri (UTC+00:00)"}},
        {"50-5,59-70 * * * cmd",
         {"entry", "time fields: minute 50-5,59-70, hour *, day of month *, day of week *", "starts: \"cmd\"", kRunsCmd,
          "warning: minute 59-70 reaches outside 0-59, so it matches only 59",
          "next due: 2026-12-22 10:50 Tue (UTC+00:00), 2026-12-22 10:51 Tue (UTC+00:00), 2026-12-22 10:52 Tue (UTC+00:00)"}},
        {", * * * cmd",
         {"entry", "time fields: minute ,, hour *, day of month *, day of week *", "starts: \"cmd\"", kRunsCmd,
          "warning: never due within the coming 366 days"}},
        // Invalid fields: what the scheduler will log, and what it never tests.
        {"0 0 -1 1-* cmd",
         {"entry", "time fields: minute 0, hour 0, day of month -1, day of week 1-*", "starts: \"cmd\"", kRunsCmd,
          "invalid day of month \"-1\": the scheduler logs \"Can't understand: \\\"-1\\\"\" whenever the fields "
          "before it match, and the entry never runs",
          "invalid day of week \"1-*\": never tested, since the invalid day of month before it ends the test, so the "
          "scheduler never logs it",
          "next due: never"}},
        {"75 5/2 * * cmd",
         {"entry", "time fields: minute 75, hour 5/2, day of month *, day of week *", "starts: \"cmd\"", kRunsCmd,
          "warning: minute 75 lies outside 0-59 and never matches",
          "invalid hour \"5/2\": never tested, since the fields before it never all match, so the scheduler never "
          "logs it; the entry never runs",
          "next due: never"}},
        {"0 0 30 5/2 cmd",
         {"entry", "time fields: minute 0, hour 0, day of month 30, day of week 5/2", "starts: \"cmd\"", kRunsCmd,
          "invalid day of week \"5/2\": the scheduler logs \"Can't understand: \\\"5/2\\\"\" whenever the fields "
          "before it match, and the entry never runs",
          "next due: never"}},
        // Control bytes are shown as such, and said.
        {"* * * * \"cmd /c echo \x1b[2Jgone\tx\"",
         {"entry", "time fields: minute *, hour *, day of month *, day of week *",
          "starts: \"cmd /c echo \\x1b[2Jgone\\x09x\"", kRunsCmd,
          "warning: the line holds control characters, shown here as \\xHH",
          "next due: 2026-12-22 10:06 Tue (UTC+00:00), 2026-12-22 10:07 Tue (UTC+00:00), 2026-12-22 10:08 Tue (UTC+00:00)"}},
        {"0 * * * cmd\x1b[8m hidden",
         {"entry", kEveryHourFields, "starts: \"cmd\"",
          "warning: a command without quotes is one word; this text after it is ignored: \\x1b[8m hidden", kRunsCmd,
          "warning: the line holds control characters, shown here as \\xHH", kHourly}},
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
    // The ends are CR LF, CR LF, a lone CR, LF and LF, and the sixth line has none. Taking CR LF
    // as two ends or a lone CR as none would shift the numbers after it.
    std::string report = Check("# one\r\n\r\n0 * * * cmd\r# four\n\n;six");
    EXPECT_NE(report.find("line 1: comment\nline 2: blank\nline 3: entry"), std::string::npos) << report;
    EXPECT_NE(report.find("line 4: comment\nline 5: blank\nline 6: comment\n"), std::string::npos) << report;
    // A text that stops without a line end adds no empty line after its last.
    EXPECT_EQ(report.find("line 7"), std::string::npos) << report;
}

TEST_F(TableCheckTest, NextDueTimesAcrossAMonthEndAndALeapDay)
{
    // From 23:50 on 30 January the search has to cross the 31st and the end of the month to reach
    // day 1. The fields hold no month, so that day comes round in each one.
    fake::Reset("2026-01-30 23:50:00");
    EXPECT_EQ(
        Verdict("0 0 1 * m").back(),
        "next due: 2026-02-01 00:00 Sun (UTC+00:00), 2026-03-01 00:00 Sun (UTC+00:00), 2026-04-01 00:00 Wed (UTC+00:00)");
    // 2028 is a leap year, so the 29th exists in February too and is the first of the three. The
    // due times are the last line of the verdict, since in UTC no daylight-saving line follows
    // them.
    fake::Reset("2028-02-01 00:00:00");
    EXPECT_EQ(
        Verdict("0 12 29 * m").back(),
        "next due: 2028-02-29 12:00 Tue (UTC+00:00), 2028-03-29 12:00 Wed (UTC+00:00), 2028-04-29 12:00 Sat (UTC+00:00)");
}

// The next due times by the daylight-saving rule, and what each line due in
// the minutes of the coming change does that night, in the zone of the US
// east: on 2026-03-08 02:00-02:59 is skipped, on 2026-11-01 01:00-01:59
// comes twice.
TEST_F(TableCheckTest, NextDueTimesAndTheComingNightFollowTheDaylightSavingRule)
{
    // The zone is set before the clock, since the time given to Reset is a local one.
    fake::SetTimeZone("EST5EDT");
    struct Case {
        const char* now;
        const char* line;
        std::vector<std::string> said;  // the last lines of its verdict
        // Then this long on, for a time that a local time names twice.
        int64_t passed = 0;
    };
    // clang-format off
    const Case cases[] = {
        {"2026-03-07 12:00:00", "30 2 * * m", {
            "next due: 2026-03-08 03:00 Sun (UTC-04:00), 2026-03-09 02:30 Mon (UTC-04:00), 2026-03-10 02:30 Tue (UTC-04:00)",
            "daylight saving on 2026-03-08: minutes due in the skipped ones: 1, the first 02:30; its hours are fixed, "
            "so it runs once at the jump, at 2026-03-08 03:00 Sun (UTC-04:00)"}},
        // Due in the skipped minutes and at the jump: one run stands for both.
        {"2026-03-07 12:00:00", "0,30 2-3 * * m", {
            "next due: 2026-03-08 03:00 Sun (UTC-04:00), 2026-03-08 03:30 Sun (UTC-04:00), 2026-03-09 02:00 Mon (UTC-04:00)",
            "daylight saving on 2026-03-08: minutes due in the skipped ones: 2, the first 02:00; its hours are fixed, "
            "so it runs once at the jump, at 2026-03-08 03:00 Sun (UTC-04:00)"}},
        {"2026-03-07 12:00:00", "30 */1 * * m", {
            "next due: 2026-03-07 12:30 Sat (UTC-05:00), 2026-03-07 13:30 Sat (UTC-05:00), 2026-03-07 14:30 Sat (UTC-05:00)",
            "daylight saving on 2026-03-08: minutes due in the skipped ones: 1, the first 02:30; its hours follow the "
            "clock, so it does not run in their place"}},
        {"2026-03-07 12:00:00", "30 2 * 1 mondays", {
            "next due: 2026-03-09 02:30 Mon (UTC-04:00), 2026-03-16 02:30 Mon (UTC-04:00), 2026-03-23 02:30 Mon (UTC-04:00)"}},
        {"2026-10-31 12:00:00", "30 1 * * m", {
            "next due: 2026-11-01 01:30 Sun (UTC-04:00), 2026-11-02 01:30 Mon (UTC-05:00), 2026-11-03 01:30 Tue (UTC-05:00)",
            "daylight saving on 2026-11-01: minutes due in the hour that comes twice: 1, the first 01:30; its hours are "
            "fixed, so it runs at each once, in the first pass only"}},
        {"2026-10-31 12:00:00", "*/20 1 * * m", {
            "next due: 2026-11-01 01:00 Sun (UTC-04:00), 2026-11-01 01:20 Sun (UTC-04:00), 2026-11-01 01:40 Sun (UTC-04:00)",
            "daylight saving on 2026-11-01: minutes due in the hour that comes twice: 3, the first 01:00; its hours are "
            "fixed, so it runs at each once, in the first pass only"}},
        {"2026-11-01 00:45:00", "50 * * * m", {
            "next due: 2026-11-01 01:50 Sun (UTC-04:00), 2026-11-01 01:50 Sun (UTC-05:00), 2026-11-01 02:50 Sun (UTC-05:00)",
            "daylight saving on 2026-11-01: minutes due in the hour that comes twice: 1, the first 01:50; its hours "
            "follow the clock, so it runs at each in both passes, 2 runs"}, 60 * 60 * 1000},
        // In the first pass already, a line of fixed hours is not due again in the second.
        {"2026-11-01 00:45:00", "50 1 * * m", {
            "next due: 2026-11-01 01:50 Sun (UTC-04:00), 2026-11-02 01:50 Mon (UTC-05:00), 2026-11-03 01:50 Tue (UTC-05:00)",
            "daylight saving on 2026-11-01: minutes due in the hour that comes twice: 1, the first 01:50; its hours are "
            "fixed, so it runs at each once, in the first pass only"}, 60 * 60 * 1000},
        {"2026-10-31 12:00:00", "0 3 * * m", {
            "next due: 2026-11-01 03:00 Sun (UTC-05:00), 2026-11-02 03:00 Mon (UTC-05:00), 2026-11-03 03:00 Tue (UTC-05:00)"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " " + c.line);
        fake::Reset(c.now);
        // In milliseconds. An hour on from 00:45 is 01:45 in the first pass, UTC-04:00, a moment
        // that "01:45" alone would leave open; the 01:50 due next is then the one of the same
        // pass.
        fake::Pass(c.passed);
        std::vector<std::string> verdict = Verdict(c.line);
        // Asserted, because the iterator below would otherwise be moved back past the beginning of
        // the verdict.
        ASSERT_GE(verdict.size(), c.said.size());
        EXPECT_EQ(std::vector<std::string>(verdict.end() - static_cast<long>(c.said.size()), verdict.end()), c.said);
        // The due times appear once: the line before the tail is not another list of them.
        EXPECT_EQ(verdict[verdict.size() - c.said.size() - 1].rfind("next due", 0), std::string::npos);
    }
}

TEST_F(TableCheckTest, TheHeaderNamesTheComingChangeOfTheZonesOffset)
{
    // The same zone is asked about twice, from March and from June, and each time the header names
    // the next change alone. Its text depends on the direction: forward, it says what becomes of
    // skipped minutes; back, which minutes come twice.
    fake::SetTimeZone("EST5EDT");
    fake::Reset("2026-03-07 12:00:00");
    EXPECT_NE(
        Check("* * * * m\n")
            .find("Daylight saving: on 2026-03-08 the clocks go forward from 02:00 to 03:00, at 2026-03-08 03:00 Sun "
                  "(UTC-04:00): each line of fixed hours due in between runs once at that minute, in table order; "
                  "other lines do not run in place of the skipped minutes\n"),
        std::string::npos);
    fake::Reset("2026-06-01 12:00:00");
    EXPECT_NE(
        Check("* * * * m\n")
            .find("Daylight saving: on 2026-11-01 the clocks go back from 02:00 to 01:00, at 2026-11-01 01:00 Sun "
                  "(UTC-05:00), so 01:00 to 01:59 comes twice: a line of fixed hours runs once for each local time it "
                  "names, any other line in both passes\n"),
        std::string::npos);
    fake::SetTimeZone("GMT0");
    fake::Reset("2026-06-01 12:00:00");
    EXPECT_NE(
        Check("* * * * m\n").find("Daylight saving: the zone's offset does not change within the coming 366 days\n"),
        std::string::npos);
}

// The host's offset into each minute, as the run computes it from the
// machine's name, and a value the key does not take.
TEST_F(TableCheckTest, TheSpreadShowsThisHostsOffset)
{
    // Each row looks for one text, so the settings with SpreadSeconds=60 take two rows: one for
    // the 0 that stays in force and one for the warning. 60 is the first value past the range.
    struct Case {
        const char* settings;
        const char* machine;
        const char* said;
    };
    // vesk-test with 10 seconds gives 5797 ms, shown as 5.797 s. WEB01 is shown as the machine
    // writes it, though its offset of 10198 ms is that of the name in lower case.
    const Case cases[] = {
        {"[Jobs]\r\nSpreadSeconds=10\r\n", "vesk-test",
         "    SpreadSeconds=10: the lines of each minute start 5.797 s into it on this host, \"vesk-test\" (an offset "
         "from its name, in [0, 10) s)\n"},
        {"[Jobs]\r\nSpreadSeconds=30\r\n", "WEB01",
         "    SpreadSeconds=30: the lines of each minute start 10.198 s into it on this host, \"WEB01\" (an offset "
         "from its name, in [0, 30) s)\n"},
        {"[Jobs]\r\nSpreadSeconds=10\r\n", "",
         "    warning: SpreadSeconds=10, but the machine's name cannot be had, so the starts are not spread\n"},
        {"[Jobs]\r\nSpreadSeconds=60\r\n", "vesk-test",
         "    SpreadSeconds=0: the lines of each minute start at its beginning\n"},
        {"[Jobs]\r\nSpreadSeconds=60\r\n", "vesk-test",
         "    warning: SpreadSeconds=60 is not a value the key takes (whole seconds from 0 to 59), so the scheduler "
         "ignores it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.machine);
        fake::SetMachineName(c.machine);
        fake::SetFile(kSettings, c.settings);
        std::string report = Check("");
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
    }
}

TEST_F(TableCheckTest, TheStartupListInTheOrderItRuns)
{
    // The keys stand in the file as 31, 5, 0, 1 and are reported by number. Run1, 600 characters
    // long, keeps its place in the order but gets a warning in place of its command.
    fake::SetFile(kSettings,
                  "[Startup]\nRun31=last\nRun5=cmd /c echo\nRun0=x.exe -a\nRun1=" + std::string(600, 'v') + "\n");
    std::string report = Check("");
    EXPECT_NE(report.find("Startup list of C:\\Vesk\\VeskNT.ini, in the order it runs:\n"
                          "    Run0 starts \"x.exe -a\"\n"
                          "    runs: C:\\Tools\\x.exe\n"
                          "    warning: Run1 is not started: it is longer than 511 characters\n"
                          "    Run5 starts \"cmd /c echo\"\n"
                          "    runs: C:\\Windows\\system32\\cmd.exe\n"
                          "    Run31 starts \"last\"\n"
                          "    warning: the program of this command is not found\n"),
              std::string::npos)
        << report;
}

TEST_F(TableCheckTest, AStartupValueIsShownAsItStartsAndTakenAwayQuotesAreSaid)
{
    // The reader removes the quotes only where the value both begins and ends with one. Run0 and
    // Run1 do, and lose the outer pair although it belongs to two different arguments; Run3 ends
    // in a bare word and keeps its own. In Run4 the semicolon stays part of the command, while in
    // a table line it would end it.
    fake::SetFile(kSettings, "[Startup]\n"
                             "Run0=\"a.exe\" \"x\"\n"
                             "Run1=\"C:\\Program Files\\Tools\\x.exe\" \"-q\"\n"
                             "Run2=C:\\Program Files\\Tools\\x.exe -a\n"
                             "Run3=\"C:\\t\\my dir\\prog.exe\" quoted\n"
                             "Run4=cmd /c echo \x1b]0;title\x07\n");
    std::string report = Check("");
    // Quotes inside the command are shown as \x22, so the plain quotes around it mark where it
    // begins and ends. With its outer quotes gone, Run1 no longer names a file that is found,
    // while Run2, written without any, still does.
    EXPECT_NE(report.find("    Run0 starts \"a.exe\\x22 \\x22x\"\n"
                          "    warning: the value is written as \"a.exe\" \"x\"; the settings reader takes away the "
                          "quotes around it, so what starts is the line above\n"
                          "    warning: the program of this command is not found\n"
                          "    Run1 starts \"C:\\Program Files\\Tools\\x.exe\\x22 \\x22-q\"\n"
                          "    warning: the value is written as \"C:\\Program Files\\Tools\\x.exe\" \"-q\"; the "
                          "settings reader takes away the quotes around it, so what starts is the line above\n"
                          "    warning: the program of this command is not found\n"
                          "    Run2 starts \"C:\\Program Files\\Tools\\x.exe -a\"\n"
                          "    runs: C:\\Program Files\\Tools\\x.exe\n"
                          "    Run3 starts \"\\x22C:\\t\\my dir\\prog.exe\\x22 quoted\"\n"
                          "    runs: C:\\t\\my dir\\prog.exe\n"
                          "    Run4 starts \"cmd /c echo \\x1b]0;title\\x07\"\n"
                          "    runs: C:\\Windows\\system32\\cmd.exe\n"
                          "    warning: the line holds control characters, shown here as \\xHH\n"),
              std::string::npos)
        << report;
}

TEST_F(TableCheckTest, BytesAboveTheAsciiRangeAreEscapedWhereTheConsoleCannotShowThem)
{
    // The verdict has five lines here: the kind, the fields, the command at 2, the program, and
    // the due times at 4. A byte over 0x7f is not counted as a control character, so no warning
    // comes between the last two even where it is escaped.
    const std::string line = "0 * * * \"cmd /c echo caf\xe9\"";
    EXPECT_EQ(Verdict(line).at(2), "starts: \"cmd /c echo caf\xe9\"");
    fake::SetConsoleShowsHighBytes(false);
    std::vector<std::string> verdict = Verdict(line);
    EXPECT_EQ(verdict.at(2), "starts: \"cmd /c echo caf\\xe9\"");
    EXPECT_EQ(verdict.at(4), kHourly);  // no control characters: nothing to warn about
}

TEST_F(TableCheckTest, DueTimesInAZoneWhoseOffsetIsNoWholeQuarterHour)
{
    // In the TZ notation a minus sign means east of Greenwich, so this zone is 7 minutes ahead of
    // UTC. Its full hours fall at minute 53 of UTC's: 11:00 local is 10:53 UTC, and a search that
    // stepped by UTC's hours or quarters would miss them.
    fake::SetTimeZone("ABC-0:07");
    fake::Reset("2026-12-22 10:05:30");
    EXPECT_EQ(
        Verdict("0 * * * cmd").back(),
        "next due: 2026-12-22 11:00 Tue (UTC+00:07), 2026-12-22 12:00 Tue (UTC+00:07), 2026-12-22 13:00 Tue (UTC+00:07)");
    EXPECT_EQ(
        Verdict("7 10 * * cmd").back(),
        "next due: 2026-12-22 10:07 Tue (UTC+00:07), 2026-12-23 10:07 Wed (UTC+00:07), 2026-12-24 10:07 Thu (UTC+00:07)");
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
    // rfind with position 0 looks at the beginning alone, so a result of 0 means that the report
    // starts with this text.
    EXPECT_EQ(
        report.rfind("Checking C:\\Vesk\\VeskNT.tab as the scheduler reads it, at 2026-12-22 10:05 Tue (UTC+00:00)", 0),
        0u);

    // One trouble each: text after an unquoted command, a line with too few fields, and an invalid
    // field. Any one of them makes the status 1.
    for (const char* troubled : {"0 3 * * job.exe -q", "0 3 *", "0 3/2 * * cmd"}) {
        Check(troubled, &status);
        EXPECT_EQ(status, 1) << troubled;
    }
    ::testing::internal::CaptureStdout();
    // No file was placed at this path. A named table goes through CheckAsMainDoes itself, since
    // Check writes and reads the one beside the program. The message is the whole output: neither
    // settings nor summary follow it.
    EXPECT_EQ(CheckAsMainDoes("D:\\elsewhere.tab"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot read the schedule table D:\\elsewhere.tab\n");
}

TEST_F(TableCheckTest, TheJobSettingsInForceAndWhatTheRunPassesOver)
{
    fake::SetFile(kSettings, "");
    std::string report = Check("");
    // One text for both states of Events: the %s of the four warnings stands for "on" or "off",
    // while the error event has none, as it does not depend on that key.
    const std::string events = "\nEvents it writes (as a service to the Application log, source VeskNT; natively to "
                               "the system log):\n"
                               "    0 error: the service machinery failed, or the run cannot begin, or a table or "
                               "settings file is refused or cannot be read; strings \"VeskNT error: <code>\" and what "
                               "failed\n"
                               "    100 warning: a task could not be started (Events=1, %s)\n"
                               "    101 warning: a task ended with an exit code other than 0, or by a signal "
                               "(Events=1, %s)\n"
                               "    102 warning: a task reached its time limit and was ended (Events=1, %s)\n"
                               "    103 warning: a fleet line ran nowhere, as the store could not be asked "
                               "(Events=1, %s)\n";
    const std::string fleetOff =
        "\nNo section Fleet in C:\\Vesk\\VeskNT.ini: the fleet is off, and the fleet table is not read.\n";
    // Works on a copy, so the template serves again. Each search begins anew at the front, which
    // ends because the words put in hold no %s themselves.
    auto eventsWhen = [&events](const std::string& state) {
        std::string text = events;
        for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s")) {
            text.replace(at, 2, state);
        }
        return text;
    };
    // One unbroken text from the heading to the summary, so a line added, dropped or moved within
    // it fails the test. With an empty settings file it shows the defaults.
    EXPECT_NE(
        report.find(
            "\nJob settings in force, from section Jobs of C:\\Vesk\\VeskNT.ini:\n"
            "    LogEnd=0: no line when a job ends\n"
            "    Overlap=run: a due entry starts even while its last start still runs\n"
            "    TimeoutMinutes=0: no time limit\n"
            "    Events=0: no event of a start or a job that fails\n"
            "    Output: what jobs write to their output and error streams is not kept\n"
            "    Metrics: no metrics are written\n"
            "    SpreadSeconds=0: the lines of each minute start at its beginning\n"
            "    CatchUpHours=0: minutes missed while the scheduler was stopped or the machine slept are not caught up\n"
            "    the scheduler watches its jobs for their ends alone, which VeskNT -status shows and "
            "the log does not\n" +
            eventsWhen("off") + fleetOff + "\nSummary:"),
        std::string::npos)
        << report;

    // What a value cut by the run's reading would say is no value at all.
    fake::SetFile(kSettings, "[Jobs]\nlogend=1\nOverlap=sometimes\nTimeoutMinutes=" + std::string(70, '0') +
                                 "5\nEvents=yes\nCatchUpHours=169\nRetries=3\nTime\x1bout=1\n");
    // The 71 digits of TimeoutMinutes would mean 5 if read whole and 0 if cut at 62 characters;
    // the value is ignored, and the 0 in force is the default. logend is taken in small letters.
    // CatchUpHours=169 is one hour past its range.
    int status = -1;
    report = Check("", &status);
    // The values in force come first and the warnings after them, unknown keys last. An ignored
    // value leaves the default in the upper part, as with Overlap=run. The control byte in a key's
    // name is escaped, and the remark on that closes the warnings.
    EXPECT_NE(
        report.find(
            "    LogEnd=1: a line with its exit code and run time when each job ends\n"
            "    Overlap=run: a due entry starts even while its last start still runs\n"
            "    TimeoutMinutes=0: no time limit\n"
            "    Events=0: no event of a start or a job that fails\n"
            "    Output: what jobs write to their output and error streams is not kept\n"
            "    Metrics: no metrics are written\n"
            "    SpreadSeconds=0: the lines of each minute start at its beginning\n"
            "    CatchUpHours=0: minutes missed while the scheduler was stopped or the machine slept are not caught up\n"
            "    warning: Overlap=sometimes is not a value the key takes (run or skip), so the "
            "scheduler ignores it\n"
            "    warning: the value of TimeoutMinutes is longer than 62 characters, so the "
            "scheduler ignores it\n"
            "    warning: Events=yes is not a value the key takes (0 or 1), so the scheduler ignores it\n"
            "    warning: CatchUpHours=169 is not a value the key takes (whole hours from 0 to 168), so the "
            "scheduler ignores it\n"
            "    warning: Retries is not a key of section Jobs, so the scheduler ignores it\n"
            "    warning: Time\\x1bout is not a key of section Jobs, so the scheduler ignores it\n"
            "    warning: the line holds control characters, shown here as \\xHH\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(status, 1);

    // Here each value is taken, and the case of the keys and of the word Skip does not matter, so
    // the status is 0. OutputMaxKB is not given and shows as its default of 1024, beside the
    // OutputKeep of 20 that is.
    fake::SetFile(kSettings,
                  "[Jobs]\nOverlap=Skip\nTimeoutMinutes=90\nEVENTS=1\nOutput=Output\nOutputKeep=20\ncatchuphours=24\n");
    report = Check("", &status);
    // The line on watching jobs for their ends alone, part of the first report, does not stand
    // here between CatchUpHours and the events, because the watch now serves other settings too.
    EXPECT_NE(
        report.find("    LogEnd=0: no line when a job ends\n"
                    "    Overlap=skip: a due entry does not start while the job its last start began still runs\n"
                    "    TimeoutMinutes=90: a job still running after 90 minutes is ended, with every process "
                    "it started\n"
                    "    Events=1: a warning event for each start that fails, each job that fails and each end "
                    "at the time limit\n"
                    "    Output=Output: what each job writes is kept in a file of its own there, at most 1024 KB "
                    "a run (OutputMaxKB), the last 20 files (OutputKeep)\n"
                    "    Metrics: no metrics are written\n"
                    "    SpreadSeconds=0: the lines of each minute start at its beginning\n"
                    "    CatchUpHours=24: each line due in minutes missed within the last 24 hours runs once when the "
                    "scheduler starts, the machine resumes or the clock is set forward\n" +
                    eventsWhen("on") + fleetOff + "\nSummary"),
        std::string::npos)
        << report;
    EXPECT_EQ(status, 0);
}

TEST_F(TableCheckTest, AValueAKeyDoesNotTakeIsNamedWithTheValuesItTakes)
{
    struct Case {
        const char* setting;
        const char* warning;
    };
    // The numbers lie one step outside their ranges: 10081 over 10080 minutes, 0 under 1 kilobyte,
    // 100001 over 100000 files. The range itself is part of the expected text, so a changed limit
    // has to be changed here as well.
    const Case cases[] = {
        {"LogEnd=yes", "    warning: LogEnd=yes is not a value the key takes (0 or 1), so the scheduler ignores it\n"},
        {"Overlap=never",
         "    warning: Overlap=never is not a value the key takes (run or skip), so the scheduler ignores it\n"},
        {"TimeoutMinutes=10081", "    warning: TimeoutMinutes=10081 is not a value the key takes (whole minutes from 0 "
                                 "to 10080), so the scheduler ignores it\n"},
        {"OutputMaxKB=0", "    warning: OutputMaxKB=0 is not a value the key takes (whole kilobytes from 1 to "
                          "1048576), so the scheduler ignores it\n"},
        {"OutputKeep=100001", "    warning: OutputKeep=100001 is not a value the key takes (a number of files from 1 "
                              "to 100000), so the scheduler ignores it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // One bad setting per file, so the status of 1 comes from it alone; the table is empty and
        // gives no warnings.
        fake::SetFile(kSettings, std::string("[Jobs]\n") + c.setting + "\n");
        int status = -1;
        std::string report = Check("", &status);
        EXPECT_NE(report.find(c.warning), std::string::npos) << report;
        EXPECT_EQ(status, 1);
    }
}

TEST_F(TableCheckTest, TheLogSettingsInForceAndWhatTheRunPassesOver)
{
    // The block is matched together with the heading before it and the heading of the job settings
    // after it, so a warning too many or too few fails, not only a wrong one.
    struct Case {
        std::string settings;
        const char* report;  // the section's block, to the job settings
        int status;
    };
    const std::string header = "\nLog settings in force, from section Log of C:\\Vesk\\VeskNT.ini:\n";
    // With Keep=3 the files are VeskNT.log.1 to VeskNT.log.3. Without a size, Keep is shown but
    // has no effect. "10 MB" is not cut to 10: the whole value has to be a number. The last row's
    // value, 71 characters that end in 5, is ignored for its length.
    const Case cases[] = {
        {"", "    MaxSizeKB=0: VeskNT.log is never renamed and only grows\n    Keep=5: counts only with a size\n", 0},
        {"[Log]\nmaxsizekb=10240\nKEEP=3\n",
         "    MaxSizeKB=10240: before a line would take VeskNT.log past 10240 KB, it is renamed to VeskNT.log.1\n"
         "    Keep=3: VeskNT.log.1 to VeskNT.log.3 are kept, each moved up by one at each renaming, the last removed\n",
         0},
        {"[Log]\nMaxSizeKB=10 MB\nKeep=0\nRotate=daily\n",
         "    MaxSizeKB=0: VeskNT.log is never renamed and only grows\n"
         "    Keep=5: counts only with a size\n"
         "    warning: MaxSizeKB=10 MB is not a value the key takes (whole kilobytes from 0 to 1048576), so the "
         "scheduler ignores it\n"
         "    warning: Keep=0 is not a value the key takes (a whole number from 1 to 99), so the scheduler ignores it\n"
         "    warning: Rotate is not a key of section Log, so the scheduler ignores it\n",
         1},
        {"[Log]\nMaxSizeKB=" + std::string(70, '0') + "5\n",
         "    MaxSizeKB=0: VeskNT.log is never renamed and only grows\n"
         "    Keep=5: counts only with a size\n"
         "    warning: the value of MaxSizeKB is longer than 62 characters, so the scheduler ignores it\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        fake::SetFile(kSettings, c.settings);
        int status = -1;
        std::string report = Check("", &status);
        EXPECT_NE(report.find(header + c.report + "\nJob settings in force"), std::string::npos) << report;
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(TableCheckTest, WhatKeepsTheSchedulerFromReadingIsReported)
{
    int status = -1;
    // 2ull << 30 is 2147483648 bytes, shifted as an unsigned 64-bit value since it does not fit a
    // 32-bit int; the limit of 67108864 is 64 times 1024 times 1024. The size is only claimed, and
    // the content that Check writes afterwards does not change it. The whole report is compared,
    // so nothing about the settings follows.
    fake::SetApparentSize(kTable, 2ull << 30);
    EXPECT_EQ(Check("0 * * * cmd\n", &status),
              "The schedule table C:\\Vesk\\VeskNT.tab is not read: its size of 2147483648 bytes is over the "
              "limit of 67108864 bytes, so the scheduler logs that at every minute and starts nothing of it\n");
    EXPECT_EQ(status, 1);

    // The claimed size outlives new content, so it must be lowered by hand before the next part;
    // 12 is the true length of the line.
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

    // Under the limit again, so that what follows is refused for its writer, not its size.
    fake::SetApparentSize(kSettings, 40);
    fake::SetUntrustedWriter(kTable, "VESK\\bob");
    fake::SetUntrustedWriter(kSettings, "BUILTIN\\Users", true);
    report = Check("0 * * * cmd\n", &status);
    // The two refusals are independent: the settings are still judged although the table is
    // refused.
    for (const char* refusal :
         {"\nwarning: the scheduler refuses this table and starts nothing of it: VESK\\bob may change it, where only "
          "the system, the administrators and the scheduler's own account may\n",
          "\nwarning: the scheduler refuses these settings, so no startup list runs and no job settings hold: "
          "BUILTIN\\Users may change its folder, where only the system, the administrators and the scheduler's own "
          "account may\n"}) {
        EXPECT_NE(report.find(refusal), std::string::npos) << report;
    }
    // Refused settings are not shown at all, so no list appears that will not run.
    EXPECT_EQ(report.find("Startup list of"), std::string::npos) << report;
    EXPECT_EQ(status, 1);
    // Each cause is taken back before the next is set, as the checks share one set of fakes and
    // would otherwise report both.
    fake::SetUntrustedWriter(kTable, "");
    fake::SetUntrustedWriter(kSettings, "");

    // The same verdicts as the scheduler's, of a folder above and of what is
    // no plain file.
    fake::SetUntrustedFolder(kDirectory, "VESK\\mallory", "C:\\");
    // The cause is C:\, a folder above the program's own, and the warning names that folder
    // instead of saying "it" or "its folder".
    report = Check("0 * * * cmd\n", &status);
    EXPECT_NE(report.find("\nwarning: the scheduler refuses this table and starts nothing of it: VESK\\mallory may "
                          "change the folder \"C:\\\", where only the system, the administrators and the scheduler's "
                          "own account may\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 1);
    fake::SetUntrustedFolder(kDirectory, "");
    fake::SetNotAFile(kSettings, NotAFile::Pipe);
    report = Check("0 * * * cmd\n", &status);
    EXPECT_NE(
        report.find("\nwarning: the scheduler refuses these settings, so no startup list runs and no job settings "
                    "hold: it is a pipe, not a plain file\n"),
        std::string::npos)
        << report;
    fake::SetFile(kSettings, "");
    fake::SetNotAFile(kTable, NotAFile::Folder);
    ::testing::internal::CaptureStdout();
    // Called directly, so that no table is written and the path stays a folder.
    EXPECT_EQ(CheckAsMainDoes(nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "The schedule table C:\\Vesk\\VeskNT.tab is a folder, not a plain file, so the scheduler refuses it "
              "and starts nothing of it\n");

    fake::SetProgramDirectory(("C:\\" + std::string(600, 'd') + "\\").c_str());
    // 600 characters are over the 511 allowed for a path, so ResolveProgramFiles fails and the
    // check gets no paths at all. It stands last, since after it the check no longer has a table
    // to look for.
    EXPECT_EQ(Check("0 * * * cmd\n", &status),
              "The program directory's path is too long for the paths of its files (at most 511 characters), so "
              "the scheduler does not start from it\n");
    EXPECT_EQ(status, 1);
}

TEST_F(TableCheckTest, ItSaysTheEncodingItReadAndEachLineThatTheCodePageCannotHold)
{
    const std::string header = "Checking C:\\Vesk\\VeskNT.tab as the scheduler reads it, at 2026-12-22 10:05 Tue "
                               "(UTC+00:00)\n";
    int status = -1;
    std::string report = Check("# nightly\r\n", &status);
    // Only the beginning is compared; the order is the heading, the encoding, the daylight-saving
    // line, then the table's lines.
    EXPECT_EQ(report.rfind(header +
                               "encoding: no byte-order mark, so its bytes are read as they are, as text in the code "
                               "page ISO 8859-1\n\n"
                               "Daylight saving: the zone's offset does not change within the coming 366 days\n\n"
                               "line 1: comment\n",
                           0),
              0u)
        << report;
    EXPECT_EQ(status, 0);

    report = Check(Utf16Le(u"# \u65E5\u672C\r\n0 3 * * \"C:\\Tools\\caf\u00E9.exe\"\r\n0 3 * * \"C:\\Tools\\"
                           u"\u65E5\u672C.exe\"\r\n"),
                   &status);
    EXPECT_EQ(report.rfind(header + "encoding: UTF-16 LE, by its byte-order mark, put into the code page ISO 8859-1 "
                                    "before it is read\n\n"
                                    "Daylight saving: the zone's offset does not change within the coming 366 days\n\n"
                                    "line 1: comment\nline 2: entry\n",
                           0),
              0u)
        << report;
    // The letter has become the single byte 0xE9 of ISO 8859-1.
    EXPECT_NE(report.find("    starts: \"C:\\Tools\\caf\xE9.exe\"\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nline 3: not converted: its text cannot be written exactly in the code page ISO 8859-1, "
                          "so the scheduler does not start it and logs that\n\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Summary: entries 1, comments and blank lines 1, not entries 1,"), std::string::npos)
        << report;
    EXPECT_EQ(status, 1);

    for (const auto& [content, name] : std::vector<std::pair<std::string, std::string>>{
             {Utf16Be(u"# x\n"), "UTF-16 BE"}, {Utf8Bom("# x\n"), "UTF-8"}}) {
        EXPECT_NE(Check(content).find("\nencoding: " + name + ", by its byte-order mark"), std::string::npos) << name;
    }
}

TEST_F(TableCheckTest, ALineThatCannotBeWrittenHasTheNumberInTheCheckThatTheLogGivesIt)
{
    // Every kind of line end before it: CR, LF, CR LF, and an empty line
    // between an LF and a CR; then one after a CR of its own, ended by an LF,
    // and an entry after it.
    const std::string table =
        Utf16Le(u"# a\r# b\n# c\r\n\n# d\n\r10 * * * \"\u65E5\"\r\n# e\r10 * * * \"\u65E5\"\n15 * * * \"x\"\n");
    std::string report = Check(table);
    EXPECT_NE(report.find("\nline 7: not converted"), std::string::npos) << report;
    EXPECT_NE(report.find("\nline 8: comment\nline 9: not converted"), std::string::npos) << report;
    EXPECT_NE(report.find("\nline 10: entry\n"), std::string::npos) << report;

    SetActivityLog(kLog);
    // Tuesday the 22nd at 10:15. Only the entry of minute 15 is due; the two that cannot be
    // written name minute 10 and are logged all the same, so that message does not wait for their
    // time.
    std::tm tick = LocalTime(2, 22, 10, 15);
    ScanScheduleTable(kTable, &tick);
    std::vector<std::string> said;
    for (const std::string& line : LogLines()) {
        // The stamp "22.12.2026 10:05:30 " takes 20 characters. In the line of the started task "
        // of schedule" is not found; npos less 20 is still far longer than the line, and substr
        // stops at its end, so that line is kept whole.
        said.push_back(line.substr(20, line.find(" of schedule") - 20));
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Line 7", "Line 9", "Try to run task \"x\" - success."})) << Log();
}

TEST_F(TableCheckTest, ASettingsFileNamedIsCheckedInPlaceOfTheOneBesideTheProgram)
{
    constexpr char kNamed[] = "D:\\staging\\next.ini";
    fake::SetFile(kTable, "# nothing\n");
    // This one must stay out of the report: its command is the word looked for below, whose
    // absence shows that the named file replaces this one and is not merged with it.
    fake::SetFile(kSettings, "[Startup]\nRun0=beside\n");
    fake::SetFile(kNamed, "[Startup]\nRun0=cmd /c echo next\n[Jobs]\nOverlap=maybe\n");
    ::testing::internal::CaptureStdout();
    int status = CheckAsMainDoes(nullptr, kNamed);
    std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("\nStartup list of D:\\staging\\next.ini, in the order it runs:\n    Run0 starts \"cmd /c "
                          "echo next\"\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("    warning: Overlap=maybe is not a value the key takes"), std::string::npos) << report;
    EXPECT_NE(report.find("\nJob settings in force, from section Jobs of D:\\staging\\next.ini:\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("beside"), std::string::npos) << report;
    EXPECT_EQ(status, 1);

    // One that another account may change where it lies is said to be
    // refused there, and shown all the same, since it is judged anew in
    // place; the one in place that is refused is not shown.
    fake::SetFile(kNamed, "[Startup]\nRun0=cmd /c echo next\n");
    fake::SetUntrustedFolder("D:\\staging\\", "VESK\\bob");
    ::testing::internal::CaptureStdout();
    status = CheckAsMainDoes(nullptr, kNamed);
    report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("\nwarning: the scheduler refuses these settings where they lie now (beside the program "
                          "they are judged anew): VESK\\bob may change its folder, where only the system, the "
                          "administrators and the scheduler's own account may\n\nStartup list of "
                          "D:\\staging\\next.ini"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 1);
    fake::SetUntrustedFolder("D:\\staging\\", "");

    ::testing::internal::CaptureStdout();
    status = CheckAsMainDoes(nullptr, "D:\\staging\\none.ini");
    report = ::testing::internal::GetCapturedStdout();
    // A named file that is not there gives its warning and then the summary at once: no startup
    // list and no defaults of the job settings.
    EXPECT_NE(report.find("\n\nwarning: cannot read the settings file D:\\staging\\none.ini\n\nSummary:"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 1);

    // A table named with it: both are the files named.
    fake::SetFile("D:\\staging\\next.tab", "0 3 * * \"cmd /c echo\"\n");
    // A section without Run keys, in a folder whose mark was taken back above, so that nothing is
    // left to warn about and the status is 0.
    fake::SetFile(kNamed, "[Startup]\n");
    ::testing::internal::CaptureStdout();
    status = CheckAsMainDoes("D:\\staging\\next.tab", kNamed);
    report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(report.rfind("Checking D:\\staging\\next.tab as the scheduler reads it", 0), 0u) << report;
    EXPECT_NE(report.find("\nNo startup list in D:\\staging\\next.ini\n"), std::string::npos) << report;
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// A service registered for the program, under a virtual account.
constexpr CheckedService kVirtualService = {"NT SERVICE\\VeskNT", "S-1-5-80-1-2-3-4-5"};
// Kept apart from kHeader because the sentence on the service's account stands between the two
// when a service is given.
const std::string kNoZoneChange = "Daylight saving: the zone's offset does not change within the coming 366 days\n\n";
const std::string kHeader =
    "Checking C:\\Vesk\\VeskNT.tab as the scheduler reads it, at 2026-12-22 10:05 Tue (UTC+00:00)\nencoding: no "
    "byte-order mark, so its bytes are read as they are, as text in the code page ISO 8859-1\n\n";

}  // namespace

// With the service registered for this program, the check counts its account
// as the scheduler's own before anything is judged, says which it is, and
// warns of a program that account may not run and an output folder it may
// not make files in, or make; nothing of that without the service.
TEST_F(TableCheckTest, WithTheServiceRegisteredItsAccountIsJudgedAsAndWhatItMayNotDoIsSaid)
{
    const std::string table = "0 * * * job.exe\n0 * * * cmd\n";
    // Only the service's account is barred from the program; the file is still found, so it gets
    // its "runs" line and the warning after it.
    fake::SetServiceMayNot("C:\\Tools\\job.exe", true);
    struct Case {
        const char* name;
        std::string output;  // Output= of section Jobs
        bool missing;        // ... a folder there is not, in whose parent the account may not make it
        std::string warning;
    };
    const Case cases[] = {
        {"in the program's folder", "Output", false,
         "    warning: the service's account may not make files in C:\\Vesk\\Output, so no job's output is kept\n"},
        {"by a full path, where there is none", "D:\\Out", true,
         "    warning: the service's account may not make the folder D:\\Out, so no job's output is kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A colon as the second character marks a full path; any other is taken from the program's
        // directory, so Output becomes C:\Vesk\Output, as the warning spells it.
        const std::string folder = c.output[1] == ':' ? c.output : std::string(kDirectory) + c.output;
        fake::SetServiceMayNot(folder, true, c.missing);
        fake::SetFile(kSettings, "[Jobs]\nOutput=" + c.output + "\n");
        int status = -1;
        std::string report = CheckForService(table, kVirtualService, &status);
        // The SID, not the name, is what gets counted as the scheduler's own.
        EXPECT_EQ(fake::CountedServiceAccount(), "S-1-5-80-1-2-3-4-5");
        EXPECT_EQ(report.rfind(kHeader +
                                   "The service runs as NT SERVICE\\VeskNT; the check judges as that "
                                   "account.\n\n" +
                                   kNoZoneChange + "line 1: entry\n",
                               0),
                  0u)
            << report;
        EXPECT_NE(report.find("    runs: C:\\Tools\\job.exe\n    warning: the service's account may not read and run "
                              "this program, so its start fails\n"),
                  std::string::npos)
            << report;
        // The due times follow the program directly, so cmd, which the account may run, has no
        // warning.
        EXPECT_NE(report.find(kRunsCmd + "\n    next due"), std::string::npos) << report;
        EXPECT_NE(report.find("    Output=" + c.output +
                              ": what each job writes is kept in a file of its own there, "
                              "at most 1024 KB a run (OutputMaxKB), the last 100 files (OutputKeep)\n" +
                              c.warning),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("warnings 2,"), std::string::npos) << report;
        EXPECT_EQ(status, 1);
        // Lifted, so that the next row is judged by its own folder.
        fake::SetServiceMayNot(folder, false);
    }

    // Without the service, the check judges as the account it runs as, and
    // asks nothing of another.
    fake::Reset("2026-12-22 10:05:30");
    fake::SetProgramDirectory(kDirectory);
    fake::SetFoundPrograms({kCmd, "C:\\Tools\\job.exe"});
    // The ban on job.exe is set once more, so that a report without the warning shows that the ban
    // was not asked about, not that there was none.
    fake::SetServiceMayNot("C:\\Tools\\job.exe", true);
    fake::SetFile(kSettings, "");
    int status = -1;
    std::string report = Check(table, &status);
    EXPECT_EQ(report.find("The service runs as"), std::string::npos) << report;
    EXPECT_EQ(report.find("the service's account may not"), std::string::npos) << report;
    EXPECT_EQ(status, 0) << report;

    // An account whose SID cannot be found is said, and not judged as.
    CheckedService unknown = {"CORP\\vesk-gmsa$", ""};
    // With an empty SID there is nothing to judge by: the ban on job.exe still stands but gives no
    // warning, and no account is counted.
    report = CheckForService(table, unknown, &status);
    EXPECT_EQ(report.rfind(kHeader +
                               "The service runs as CORP\\vesk-gmsa$, whose SID cannot be found; the check "
                               "judges as the account it runs as.\n\n" +
                               kNoZoneChange + "line 1: entry\n",
                           0),
              0u)
        << report;
    EXPECT_EQ(report.find("may not read and run"), std::string::npos) << report;
    EXPECT_EQ(fake::CountedServiceAccount(), "");
    EXPECT_EQ(status, 0) << report;
}

// A table that the service's own account may change is refused with the
// reason that the jobs run as that account, once the check has counted the
// service's account before judging it; without the service it is an
// account like any other.
TEST_F(TableCheckTest, ATableTheServicesOwnAccountMayChangeIsRefusedForItsJobs)
{
    // The two flags say that the table itself may be changed, not its folder, and that the writer
    // is the service's own account.
    fake::SetUntrustedWriter(kTable, "NT SERVICE\\VeskNT", false, true);
    const std::string refusal =
        "\nwarning: the scheduler refuses this table and starts nothing of it: NT SERVICE\\VeskNT "
        "may change it";
    int status = -1;
    std::string report = Check("0 * * * cmd\n", &status);
    EXPECT_NE(
        report.find(refusal + ", where only the system, the administrators and the scheduler's own account may\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(status, 1);
    // The same table and writer as before; only the service passed in differs, and the second half
    // of the warning with it.
    report = CheckForService("0 * * * cmd\n", kVirtualService, &status);
    EXPECT_NE(report.find(refusal + ", and the service and each of its jobs run as that account, which may change "
                                    "only the files the scheduler writes\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 1);
}
