/*
 * Runs the table scan against a faked platform and checks what it starts, what it logs and what it
 * reports to the host. A test puts a table in place, through Scan or fake::SetFile, scans it, then
 * reads the launches and log lines the fake has gathered. These build up from scan to scan, so
 * tests that loop over cases call fake::Reset before each one. Log stamps follow the fake clock
 * while entries are matched against the tick, which is why lines for minute 15 start at 10:05:30.
 */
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
    // A CR LF pair is two line ends with an empty line between them, and empty lines start
    // nothing, so it needs no case of its own in the scan. In the last case a NUL ends the command
    // but not the line: "cd" is dropped up to the LF and "ef" still starts. The NUL is built with
    // std::string(1, '\0') because a literal passed as a C string would stop at it.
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
    // Commands() holds attempts, not successes: missing.exe is listed although its launch fails,
    // and the lines after it still run. first.exe appears twice because two lines name it and both
    // are due; equal commands are not merged.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first.exe", "missing.exe", "first.exe"}));
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Try to run task \"first.exe\" - success.\r\n"
                     "22.12.2026 10:05:30 Try to run task \"missing.exe\" - failure.\r\n"
                     "22.12.2026 10:05:30 Task \"missing.exe\" could not be started: not there (2)\r\n"
                     "22.12.2026 10:05:30 Try to run task \"first.exe\" - success.\r\n");
}

TEST_F(TableScanTest, LinesUpTo511CharactersAreEntriesLongerOnesArePassedOver)
{
    const std::string longest = "* * * * " + std::string(503, 'x');  // 511 characters
    const std::string tooLong = "* * * * " + std::string(504, 'y');  // 512 characters
    // The limit counts the whole line, its four time fields included, so the 8 characters before
    // the name leave room for a name of 503. The "after" entry proves that a line passed over is
    // skipped to its real end, with no remainder read as a line of its own.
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

// What the host heard, as "code: message".
std::vector<std::string> gReports;
// Being a free function, it has no fixture to write to and keeps the events in a global. That
// global outlives a test, so both tests that install this function clear it first.
void RecordReport(const HostEvent& event)
{
    gReports.push_back(std::to_string(event.code) + ": " + event.text);
}

TEST_F(TableScanTest, AMissingTableIsSaidToTheLogAHeldOneToTheHostTooEachOnceAndAgainWhenItCanBeRead)
{
    gReports.clear();
    SetHostReport(RecordReport);
    const std::string missing =
        "Schedule table \"C:\\Vesk\\VeskNT.tab\" is missing. Nothing starts until it is there again.";
    // The tests of repeated faults call the scan directly, because they set up the file's state
    // themselves and need it to stay as it is between two scans.
    ScanScheduleTable(kTable, &tick_);
    ScanScheduleTable(kTable, &tick_);  // still missing: not said again
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 " + missing}));
    EXPECT_TRUE(gReports.empty());  // no fault of the system's: the host hears nothing

    const std::string unreadable = "Schedule table \"C:\\Vesk\\VeskNT.tab\" cannot be read: held by another process "
                                   "(32). Nothing of it starts.";
    fake::SetFile(kTable, Due("job"));
    fake::DenyOpen(kTable, true);
    // Unlike a missing file, which is reported at once, a held one is retried on the fake clock.
    // The first of these scans moves it from 10:05:30 to 10:05:31, the second to 10:05:32 without
    // a word, which is why the lines after the release are stamped :32.
    ScanScheduleTable(kTable, &tick_);  // tried for a second
    ScanScheduleTable(kTable, &tick_);  // the same answer: not said again
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"22.12.2026 10:05:30 " + missing, "22.12.2026 10:05:31 " + unreadable}));
    EXPECT_EQ(gReports, (std::vector<std::string>{"32: " + unreadable}));

    fake::DenyOpen(kTable, false);
    // The recovery line is worded by the last fault said. The table went from missing straight to
    // held, so "can be read again" is expected and no "is there again" comes in between.
    ScanScheduleTable(kTable, &tick_);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 " + missing, "22.12.2026 10:05:31 " + unreadable,
                              "22.12.2026 10:05:32 Schedule table \"C:\\Vesk\\VeskNT.tab\" can be read again.",
                              "22.12.2026 10:05:32 Try to run task \"job\" - success."}));

    // Gone again, and back: a pair of lines of their own.
    fake::RemoveFile(kTable);
    ScanScheduleTable(kTable, &tick_);
    ScanScheduleTable(kTable, &tick_);
    fake::SetFile(kTable, Due("job"));
    ScanScheduleTable(kTable, &tick_);
    ScanScheduleTable(kTable, &tick_);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 8u);
    // The first four lines were compared above, so only the new ones are checked here. The second
    // absence is said anew because the recovery ended the first, and two scans of the restored
    // table start the job twice with a single "is there again".
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{
                  "22.12.2026 10:05:32 " + missing,
                  "22.12.2026 10:05:32 Schedule table \"C:\\Vesk\\VeskNT.tab\" is there again.",
                  "22.12.2026 10:05:32 Try to run task \"job\" - success.",
                  "22.12.2026 10:05:32 Try to run task \"job\" - success.",
              }));
    EXPECT_EQ(gReports, (std::vector<std::string>{"32: " + unreadable}));
}

TEST_F(TableScanTest, ATableHeldForAMomentIsReadWhenItIsFreeAndNothingIsSaid)
{
    fake::SetFile(kTable, Due("job"));
    fake::DenyOpen(kTable, true);
    // The file is freed 350 ms into the scan, yet the job starts at 400 ms: the scan finds out by
    // trying again at intervals, not at the moment of release. A wait that ends in success leaves
    // no trace in the log.
    fake::At(fake::Elapsed() + 350, [] { fake::DenyOpen(kTable, false); });
    ScanScheduleTable(kTable, &tick_);
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"job@10:05:30.400"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Try to run task \"job\" - success."}));
}

TEST_F(TableScanTest, ATableAnotherAccountMayChangeStartsNothingAndIsSaidOnceForEachAnswer)
{
    gReports.clear();
    SetHostReport(RecordReport);
    fake::SetFile(kTable, Due("job"));
    const std::string table = "Schedule table \"C:\\Vesk\\VeskNT.tab\" ";
    const std::string only = ", where only the system, the administrators and the scheduler's own account may. "
                             "Nothing of it starts.";
    // A refusal is remembered by its answer, not just as a state: the same writer twice gives one
    // line, while another writer gives a new line with no recovery in between. The stamps stay at
    // 10:05:30 because a refusal is final for that scan and is not retried as a held file is. An
    // empty name takes the writer away again.
    fake::SetUntrustedWriter(kTable, "VESK\\bob");
    ScanScheduleTable(kTable, &tick_);
    ScanScheduleTable(kTable, &tick_);
    fake::SetUntrustedWriter(kTable, "BUILTIN\\Users", true);
    ScanScheduleTable(kTable, &tick_);
    // The service's own account, as which the jobs run, is said to be so
    // once the service has counted it.
    fake::SetUntrustedWriter(kTable, "NT SERVICE\\VeskNT", false, true);
    ASSERT_TRUE(PlatformCountServiceAccount("S-1-5-80-1-2-3-4-5"));
    ScanScheduleTable(kTable, &tick_);
    EXPECT_TRUE(fake::Launches().empty());
    fake::SetUntrustedWriter(kTable, "");
    ScanScheduleTable(kTable, &tick_);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job"}));
    const std::vector<std::string> refusals = {
        table + "refused: VESK\\bob may change it" + only,
        table + "refused: BUILTIN\\Users may change its folder" + only,
        table + "refused: NT SERVICE\\VeskNT may change it, and the service and each of its jobs run as that account, "
                "which may change only the files the scheduler writes. Nothing of it starts."};
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"22.12.2026 10:05:30 " + refusals[0], "22.12.2026 10:05:30 " + refusals[1],
                                        "22.12.2026 10:05:30 " + refusals[2],
                                        "22.12.2026 10:05:30 " + table +
                                            "is protected again: only the system, the administrators and the "
                                            "scheduler's own account may change it.",
                                        "22.12.2026 10:05:30 Try to run task \"job\" - success."}));
    EXPECT_EQ(gReports, (std::vector<std::string>{"5: " + refusals[0], "5: " + refusals[1], "5: " + refusals[2]}));
}

TEST_F(TableScanTest, EveryLineIsMatchedAgainstTheTickTimeHoweverLongTheScan)
{
    fake::Reset("2026-12-22 10:15:59");
    // Each launch costs a second of the fake clock: a starts at 10:15:59, b at 10:16:00 and c at
    // 10:16:01. Matching against the clock instead of the tick would lose b and c and start d,
    // whose minute 16 has come by then.
    fake::SetLaunchDuration(1000);
    Scan("15 * * * a\n15 * * * b\n15 * * * c\n16 * * * d\n");
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"a@10:15:59.000", "b@10:16:00.000", "c@10:16:01.000"}));
}

TEST_F(TableScanTest, ALineCutByATableThatGrewDuringTheReadIsNeverStarted)
{
    // Another program appends 40 whole lines between the size and the read:
    // the read holds the first 1024 bytes of them and ends inside a line.
    const std::string appended = "* * * * C:\\srv\\out\\save\\target-file-name-complete-0001\n";
    std::string growth;
    for (int i = 0; i < 40; ++i) {
        growth += appended;
    }
    fake::GrowAfterSize(kTable, growth);
    Scan(Due("first") + "\n");
    // A line is 55 bytes, so 1024 / 55 gives 18 whole lines, or 990 bytes. The 34 bytes left hold
    // the time fields and "C:\srv\out\save\target-fil", which would pass for a complete entry and
    // run the wrong program; hence exactly 19 launches with "first".
    const size_t whole = 1024 / appended.size();  // the appended lines that the slack holds whole
    ASSERT_EQ(fake::Launches().size(), 1 + whole);
    // Launch 0 is "first", from the table as it was before it grew.
    for (size_t i = 1; i < fake::Launches().size(); ++i) {
        EXPECT_EQ(fake::Launches()[i].command, "C:\\srv\\out\\save\\target-file-name-complete-0001");
    }

    // Growth within the slack is read whole, its last line without a line end too.
    fake::Reset("2026-12-22 10:05:30");
    fake::GrowAfterSize(kTable, Due("second") + "\n" + Due("third"));
    Scan(Due("first") + "\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(TableScanTest, ATableOverTheLimitIsNotReadAndEachTickSaysSo)
{
    // The ull suffix matters: 2 << 30 does not fit in a 32-bit int. The faked size alone decides
    // here, as the content given to Scan is only a few bytes.
    fake::SetApparentSize(kTable, 2ull << 30);  // a sparse file of 2 GB
    Scan(Due("job"));
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Schedule table not read: its size of 2147483648 bytes is over the limit "
                     "of 67108864 bytes.\r\n");

    fake::SetApparentSize(kTable, 64 << 20);  // at the limit it is read
    Scan(Due("job"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job"}));
}

TEST_F(TableScanTest, AProgramPathThatCouldNameTwoFilesIsRefusedAndBothAreNamed)
{
    fake::SetFoundPrograms({"C:\\t\\my.exe", "C:\\t\\my dir\\prog.exe"});
    // The outer quotes belong to the table's syntax, so the command itself has an unquoted path
    // with spaces. Windows tries such a path at each space in turn: "C:\t\my" with .exe added
    // comes before "C:\t\my dir\prog.exe", so a file planted at the first would run in place of
    // the second.
    Scan("* * * * \"C:\\t\\my dir\\prog.exe arg1\"\n");
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Try to run task \"C:\\t\\my dir\\prog.exe arg1\" - failure.",
                              "22.12.2026 10:05:30 Task \"C:\\t\\my dir\\prog.exe arg1\" not started: its program "
                              "path has no quotes and could name 2 files, in the order tried: \"C:\\t\\my.exe\", "
                              "\"C:\\t\\my dir\\prog.exe\"."}));

    // Without the planted file the one program starts, quoted, by its path.
    fake::SetFoundPrograms({"C:\\t\\my dir\\prog.exe"});
    Scan("* * * * \"C:\\t\\my dir\\prog.exe arg1\"\n");
    ASSERT_EQ(fake::Launches().size(), 1u);
    // Giving the path both as application name and in quotes leaves Windows nothing to guess. The
    // log still shows the command as the table has it; index 2 is its line because the refusal
    // wrote the first two.
    EXPECT_EQ(fake::Launches()[0].applicationName, "C:\\t\\my dir\\prog.exe");
    EXPECT_EQ(fake::Launches()[0].command, "\"C:\\t\\my dir\\prog.exe\" arg1");
    EXPECT_EQ(LogLines().at(2), "22.12.2026 10:05:30 Try to run task \"C:\\t\\my dir\\prog.exe arg1\" - success.");
}

TEST_F(TableScanTest, ARefusalNamesTheFirstEightCandidatesAndCountsTheRest)
{
    std::vector<std::string> programs;
    std::string line = "C:\\a";
    // Each round adds the path so far as a program and then lengthens it by one word, from
    // "C:\a.exe" to "C:\a b c d e f g h i j.exe". That makes 10 candidates: 8 are named and 2
    // counted.
    for (char word = 'b'; word <= 'k'; ++word) {
        programs.push_back(line + ".exe");
        line += std::string(" ") + word;
    }
    fake::SetFoundPrograms(programs);
    Scan("* * * * \"" + line + "\"\n");
    EXPECT_EQ(LogLines().at(1).substr(LogLines().at(1).find("could name")),
              "could name 10 files, in the order tried: \"C:\\a.exe\", \"C:\\a b.exe\", \"C:\\a b c.exe\", "
              "\"C:\\a b c d.exe\", \"C:\\a b c d e.exe\", \"C:\\a b c d e f.exe\", \"C:\\a b c d e f g.exe\", "
              "\"C:\\a b c d e f g h.exe\" and 2 more.");
}

}  // namespace

namespace {

class TableGrowthTest : public ScanTest {};

TEST_F(TableGrowthTest, GrowthUpToTheSlackIsReadWholeItsLastLineWithoutALineEndToo)
{
    struct Case {
        size_t growth;  // bytes appended between the size and the read
        bool lastLineRead;
    };
    const std::vector<Case> cases = {{1000, true}, {1023, true}, {1024, true}, {1025, false}, {1100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growth);
        fake::Reset("2026-12-22 10:05:30");
        // Whole lines of padding, then a last line without a line end that
        // brings the growth to its size.
        const std::string last = Due("last");
        std::string growth;
        // Padding lines are 50 bytes and the last line is 12. For 1000, the loop stops at 950 and
        // 37 spaces, a line feed and the last line fill the rest. A new case must leave room for
        // that line feed: a growth of 12 over a multiple of 50, such as 1012, would wrap the
        // unsigned count of spaces.
        while (growth.size() + 50 + last.size() <= c.growth) {
            growth.append("# ").append(47, 'p').append("\n");
        }
        growth += std::string(c.growth - growth.size() - last.size() - 1, ' ') + "\n" + last;
        ASSERT_EQ(growth.size(), c.growth);
        fake::GrowAfterSize(kTable, growth);
        Scan(Due("first") + "\n");
        const std::vector<std::string> expected =
            c.lastLineRead ? std::vector<std::string>{"first", "last"} : std::vector<std::string>{"first"};
        EXPECT_EQ(Commands(), expected);
    }
}

TEST_F(TableScanTest, ASmallerTableAfterALargerOneIsReadAsItIsNothingOfTheOneBefore)
{
    // The content's memory is kept from scan to scan: what lay beyond the
    // end of a smaller table must not lengthen its last line.
    const std::string longCommand = std::string(1, 'b').append(300, 'c');
    Scan(Due(std::string(400, 'a')) + "\n" + Due(longCommand) + "\n");
    Scan(Due("b"));
    // This line lacks a field but is not reported, since its minute 0 already rules it out. The
    // line of e's in the next scan is over the length limit and passed over silently too.
    Scan("0 * *");
    Scan(Due("d") + "\r" + Due(std::string(2000, 'e')));
    EXPECT_EQ(Commands(), (std::vector<std::string>{std::string(400, 'a'), longCommand, "b", "d"}));
    EXPECT_EQ(Log().find("Can't understand"), std::string::npos);
}

TEST_F(TableScanTest, LinesRuledOutAtTheirMinuteEndWhereverTheirEndsLie)
{
    // A line ruled out at its minute is passed over from where its reading
    // stopped to its end: lines of every length from 8 to 138, each followed
    // by a due one, with every kind of line end.
    const char* const kEnds[] = {"\r\n", "\n", "\r", "\n\n"};
    std::string table;
    std::vector<std::string> expected;
    for (size_t length = 0; length <= 130; ++length) {
        // The line's own end changes with each length and the due line's end with every fourth, so
        // any 16 lengths in a row cover all pairs of the four kinds.
        table += "1 * * * " + std::string(length, static_cast<char>('a' + length % 26)) + kEnds[length % 4];
        std::string command = "c" + std::to_string(length) + std::string(length % 50, 'x');
        table += Due(command) + kEnds[(length / 4) % 4];
        expected.push_back(command);
    }
    // The table ends in CR LF, so the three cuts end it with CR LF, with a lone CR and with no
    // line end. The last command stays whole in each, so the expected list is the same.
    for (size_t cut : {table.size(), table.size() - 1, table.size() - 2}) {
        SCOPED_TRACE(cut);
        fake::Reset("2026-12-22 10:05:30");
        Scan(table.substr(0, cut));
        EXPECT_EQ(Commands(), expected);
        EXPECT_EQ(Log().find("Can't understand"), std::string::npos);
    }
}

TEST_F(TableScanTest, LineEndsAreFoundWhereverTheyLieAgainstTheBlocksOfTheSearch)
{
    // Lines of every length from 0 to 130 one after another, so that line
    // ends fall at every offset of a block that the search looks at together
    // and at its edges, against a plain reading of the same content.
    std::string content;
    for (size_t length = 0; length <= 130; ++length) {
        content += std::string(length, static_cast<char>('a' + length % 26)) + (length % 3 == 0 ? "\r\n" : "\n");
    }
    for (size_t cut : {content.size(), content.size() - 1, content.size() - 70, size_t{47}, size_t{48}, size_t{49},
                       size_t{63}, size_t{64}, size_t{65}, size_t{95}, size_t{96}, size_t{97}}) {
        SCOPED_TRACE(cut);
        const std::string part = content.substr(0, cut);
        std::vector<std::string> expected;
        size_t start = 0;
        // CR LF counts as two ends here, so an empty line is expected between them and
        // ForEachTableLine must visit it. Text after the last line end is a line of its own, but
        // content that ends in a line end gets no extra empty one.
        for (size_t at = 0; at < part.size(); ++at) {
            if (part[at] == '\r' || part[at] == '\n') {
                expected.push_back(part.substr(start, at - start));
                start = at + 1;
            }
        }
        if (start < part.size()) {
            expected.push_back(part.substr(start));
        }
        std::vector<std::string> visited;
        ForEachTableLine(part.data(), part.size(),
                         [&visited](const char* begin, size_t length) { visited.emplace_back(begin, length); });
        EXPECT_EQ(visited, expected);
    }
}

}  // namespace
