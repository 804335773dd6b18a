// The entries' states: what a run notes of every start, skip, failed start
// and end, the state file it keeps (written whole, at most once a second,
// set aside when it cannot be used), what -status makes of it, and the
// metrics.
#include "scheduler/entry_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/status_report.h"
#include "scheduler/iso_time.h"
#include "scheduler/kept_files.h"
#include "scheduler/metrics_file.h"
#include "scheduler/state_file.h"
#include "scheduler/state_keeping.h"
#include "scheduler_fixture.h"

namespace {

// These paths follow from the program directory C:\Vesk\. The metrics file lies in a folder below
// it because the tests that use it set Metrics=metrics.
constexpr char kState[] = "C:\\Vesk\\VeskNT.state";
constexpr char kSetAside[] = "C:\\Vesk\\VeskNT.state.bad";
constexpr char kMetrics[] = "C:\\Vesk\\metrics\\VeskNT.prom";

// Each helper plays a whole scheduler run and then resets the run's state, so tests look at what
// was kept through StatusNow, which goes by the program's files. RunUntil goes on with the fake
// platform as it stands, while RunFor builds a new one around the files that the last run left.
class EntryStateTest : public WholeRunTest {
protected:
    // A run from the time the fake stands at, with `settings` and `table`, stopped at `stop`.
    static void RunUntil(const std::string& settings, const std::string& table, const char* stop)
    {
        fake::SetFile(kSettings, settings);
        fake::SetFile(kTable, table);
        // The stop has to be queued before Run, which returns only once a stop is requested.
        fake::AtLocal(stop, RequestStop);
        Run();
        ResetRunState();
    }
    // The same for `milliseconds` from now, in a process of its own: the
    // platform as a new process finds it, the program's files as the last
    // run left them.
    static void RunFor(const std::string& settings, const std::string& table, int64_t milliseconds)
    {
        // Read out before the reset and put back after it, because the reset gives a platform
        // without them. A file that does not exist is not created, so a missing state file stays
        // missing for the next run. The metrics file is not carried over.
        std::vector<std::pair<std::string, std::string>> kept;
        for (const char* path : {kState, kLog, kSetAside}) {
            if (fake::FileExists(path)) {
                kept.emplace_back(path, fake::FileContent(path));
            }
        }
        // The new process starts at the time of day where the last run stopped, for example
        // 10:07:30. The date is fixed, so a test that uses this helper has to stay within
        // 2026-12-22.
        fake::Reset(("2026-12-22 " + fake::LocalTimeText()).c_str());
        for (const auto& [path, content] : kept) {
            fake::SetFile(path, content);
        }
        // The reset platform needs its jobs again. A test that had set jobs of its own gets the
        // usual ones from here on.
        UsualJobs();
        fake::SetFile(kSettings, settings);
        fake::SetFile(kTable, table);
        fake::At(milliseconds, RequestStop);
        Run();
        ResetRunState();
    }

    static Status StatusNow()
    {
        // Works without a running scheduler: the paths are resolved anew and the status is
        // gathered from the files behind them. A test can therefore change the table and ask again
        // without a run in between.
        ProgramFiles files;
        EXPECT_TRUE(ResolveProgramFiles(&files));
        Status status;
        GatherStatus(files, &status);
        return status;
    }

    // The jobs: "ok" exits with 0 after 2 s, "fails" with 3 after 1.5 s,
    // "slow" runs for 90 s, "missing" cannot be started.
    static void UsualJobs()
    {
        // The first number is the run time in milliseconds, the second the exit code. Any command
        // not named here, such as "ok now", ends with 0 after 2 s.
        fake::SetJobRun([](const std::string& command) {
            if (command == "fails") {
                return fake::JobRun{1500, 3};
            }
            if (command == "slow") {
                return fake::JobRun{90000, 0};
            }
            return fake::JobRun{2000, 0};
        });
        fake::SetLaunchResult([](const std::string& command) { return command != "missing"; });
    }

    // An unset time gives "never" instead of the formatted text, so a failed comparison shows that
    // the time was missing and not merely different.
    static std::string Iso(const StateTime& time)
    {
        char text[kIsoTimeSize];
        FormatIsoTime(time, text);
        return time.set ? text : "never";
    }
};

TEST_F(EntryStateTest, EachEntryKeepsItsLastStartOutcomeAndFailuresAcrossARestart)
{
    UsualJobs();
    const std::string table = "* * * * ok\n* * * * fails\n* * * * slow\n* * * * missing\n";
    // The run from 10:05:30 to 10:07:30 holds two ticks, 10:06 and 10:07, so each of the four
    // lines comes due twice.
    RunUntil("[Jobs]\nOverlap=skip\n", table, "2026-12-22 10:07:30");
    Status status = StatusNow();
    ASSERT_EQ(status.lines.size(), 4u);
    ASSERT_EQ(status.stateRead, StateRead::Taken);
    EXPECT_EQ(Iso(status.record.started), "2026-12-22T10:05:30+00:00");
    EXPECT_EQ(Iso(status.record.stopped), "2026-12-22T10:07:30+00:00");

    const EntryState& ok = status.lines[0].state;
    EXPECT_EQ(Iso(ok.lastStart), "2026-12-22T10:07:00+00:00");
    EXPECT_EQ(Iso(ok.lastEnd), "2026-12-22T10:07:02+00:00");
    EXPECT_EQ(ok.outcome, LastOutcome::Exited);
    EXPECT_TRUE(ok.hasExitCode);
    EXPECT_EQ(ok.exitCode, 0u);
    EXPECT_EQ(ok.runMilliseconds, 2000);
    EXPECT_EQ(ok.failuresInARow, 0u);

    const EntryState& fails = status.lines[1].state;
    EXPECT_EQ(fails.outcome, LastOutcome::Exited);
    EXPECT_EQ(fails.exitCode, 3u);
    // Both runs, at 10:06 and 10:07, ended with 3 after 1.5 s, well before the stop.
    EXPECT_EQ(fails.failuresInARow, 2u);

    // Started at 10:06 and still running at 10:07: skipped, and running at the stop.
    const EntryState& slow = status.lines[2].state;
    // The skip at 10:07 changes the outcome and its time but not the last start, and it does not
    // count as a failure. The 90 s would be over at 10:07:30, the very moment of the stop, and the
    // job still counts as running.
    EXPECT_EQ(Iso(slow.lastStart), "2026-12-22T10:06:00+00:00");
    EXPECT_EQ(slow.outcome, LastOutcome::Skipped);
    EXPECT_EQ(Iso(slow.outcomeAt), "2026-12-22T10:07:00+00:00");
    EXPECT_EQ(slow.failuresInARow, 0u);
    EXPECT_EQ(slow.running, 1u);

    // A start that fails counts as a last start and as a failure, though no process ever ran: the
    // reason is kept as text and there is no exit code.
    const EntryState& missing = status.lines[3].state;
    EXPECT_EQ(missing.outcome, LastOutcome::StartFailed);
    EXPECT_EQ(Iso(missing.lastStart), "2026-12-22T10:07:00+00:00");
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(missing.hasExitCode);
    EXPECT_EQ(missing.failuresInARow, 2u);

    // The next run goes on from the states kept: the failures go on counting,
    // and the job that ran on at the stop is no longer this run's.
    RunFor("[Jobs]\nOverlap=skip\n", table, 60000);
    status = StatusNow();
    EXPECT_EQ(Iso(status.record.started), "2026-12-22T10:07:30+00:00");
    // One tick, at 10:08, lies in this minute, so the two failures kept in the file become three.
    EXPECT_EQ(status.lines[1].state.failuresInARow, 3u);
    EXPECT_EQ(status.lines[3].state.failuresInARow, 3u);
    EXPECT_EQ(status.lines[0].state.failuresInARow, 0u);
    EXPECT_EQ(Iso(status.lines[2].state.lastStart), "2026-12-22T10:08:00+00:00");  // not skipped: not this run's
    // One and not two: the count kept from the run before is dropped, and the start at 10:08 is
    // the only one counted.
    EXPECT_EQ(status.lines[2].state.running, 1u);
}

TEST_F(EntryStateTest, WithoutSectionJobsTheEndsAreKnownAndTheLogShowsNoneOfThem)
{
    UsualJobs();
    RunUntil("", "* * * * fails\n", "2026-12-22 10:06:30");
    Status status = StatusNow();
    ASSERT_EQ(status.lines.size(), 1u);
    EXPECT_EQ(status.lines[0].state.outcome, LastOutcome::Exited);
    EXPECT_EQ(status.lines[0].state.exitCode, 3u);
    // The job ended at 10:06:01.5, inside the run, so its end was noted in the state above while
    // the log has no line for it.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                    "22.12.2026 10:06:00 Try to run task \"fails\" - success.",
                                                    "22.12.2026 10:06:30 Vesk service has beeing stopped."}));
}

TEST_F(EntryStateTest, EqualLinesKeepStatesOfTheirOwnAndAnEditedLineStartsAfresh)
{
    fake::SetJobRun([](const std::string&) { return fake::JobRun{-1, 0}; });  // runs on
    // At 10:06 the first line starts the job and the second, with the same command, finds it
    // running and is skipped. The first has had no end yet, so its outcome stays None.
    RunUntil("[Jobs]\nOverlap=skip\n", "* * * * job\n# between\n* * * * job\n", "2026-12-22 10:06:30");
    Status status = StatusNow();
    ASSERT_EQ(status.lines.size(), 2u);
    EXPECT_EQ(status.lines[0].number, 1u);
    EXPECT_EQ(status.lines[0].state.running, 1u);
    EXPECT_EQ(status.lines[0].state.outcome, LastOutcome::None);
    EXPECT_EQ(status.lines[1].number, 3u);
    EXPECT_EQ(status.lines[1].state.outcome, LastOutcome::Skipped);

    // The second line edited, the first moved down a line: the first keeps
    // its state by its text, the edited one has none.
    fake::SetFile(kTable, "\n* * * * job\n* * * * job -q\n");
    status = StatusNow();
    ASSERT_EQ(status.lines.size(), 2u);
    EXPECT_EQ(status.lines[0].number, 2u);
    EXPECT_EQ(status.lines[0].state.running, 1u);
    EXPECT_FALSE(status.lines[1].state.lastStart.set);
    EXPECT_EQ(status.lines[1].state.outcome, LastOutcome::None);
}

// The status judges the table as the scan does: one that another account
// may change is refused, shown as refused and none of its lines listed,
// however the states of its lines were kept.
TEST_F(EntryStateTest, TheStatusShowsATableTheSchedulerRefusesAsRefusedAndListsNoneOfItsLines)
{
    UsualJobs();
    RunUntil("", "* * * * ok\n", "2026-12-22 10:06:30");
    struct Case {
        const char* account;  // "" for none
        bool byFolder;
    };
    // The first case is the control: with no such account the table is read and its one line
    // listed. The other two differ in whether the file itself or its folder is open to the
    // account, which the refusal has to tell apart.
    for (const Case& c : {Case{"", false}, Case{"HOST\\mallory", false}, Case{"HOST\\eve", true}}) {
        fake::SetUntrustedWriter(kTable, c.account, c.byFolder);
        Status status = StatusNow();
        bool refused = c.account[0] != '\0';
        EXPECT_EQ(status.tableRead, !refused) << c.account;
        EXPECT_EQ(status.lines.size(), refused ? 0u : 1u) << c.account;
        // Searching for an empty account name succeeds in any text, so the result is joined with
        // the refused flag to make the control case come out false.
        EXPECT_EQ(status.tableRefusal.find(c.account) != std::string::npos && refused, refused) << status.tableRefusal;
        EXPECT_EQ(status.tableRefusal.find(c.byFolder ? "may change its folder" : "may change it,") !=
                      std::string::npos,
                  refused)
            << status.tableRefusal;
        std::string json = StatusJson(status);
        EXPECT_NE(json.find(refused ? "\"table_refused\": true" : "\"table_refused\": false"), std::string::npos);
        fake::SetUntrustedWriter(kTable, "");
    }
}

TEST_F(EntryStateTest, AStartupKeyKeepsItsStateWhileItsValueStays)
{
    UsualJobs();
    // The table is empty, so only the startup commands run. Ten seconds are enough for both to
    // end, after 1.5 s and 2 s.
    RunUntil("[Startup]\nRun2=fails\nRun4=ok\n", "", "2026-12-22 10:05:40");
    RunFor("[Startup]\nRun2=fails\nRun4=ok now\n", "", 10000);
    Status status = StatusNow();
    ASSERT_EQ(status.startup.size(), 2u);
    EXPECT_EQ(status.startup[0].number, 2u);
    // Key and value of Run2 are unchanged, so the failure of the first run is carried on and the
    // second makes it two.
    EXPECT_EQ(status.startup[0].state.failuresInARow, 2u);
    EXPECT_EQ(status.startup[1].command, "ok now");
    EXPECT_EQ(status.startup[1].state.runs, 0u);  // no file keeps the counts
    EXPECT_EQ(Iso(status.startup[1].state.lastStart), "2026-12-22T10:05:40+00:00");
}

// A burst is written once its scan is done, and a change after a write waits
// until a second after it; an idle run writes nothing.
TEST_F(EntryStateTest, TheFileIsWrittenAtMostOnceASecondAndNotWhenNothingChanged)
{
    std::string table;
    for (int i = 0; i < 50; ++i) {
        table += "6 * * * job" + std::to_string(i) + "\n";
    }
    // Fifty starts of 10 ms each make the scan last until 10:06:00.500. Only job49 ends, 300 ms
    // after its start; the others run on and so cause no further change to write.
    fake::SetLaunchDuration(10);
    fake::SetJobRun([](const std::string& command) { return fake::JobRun{command == "job49" ? 300 : -1, 0}; });
    std::vector<std::string> seen;
    // The probes fall after the first write, in the middle of the scan, between job49's end and
    // the write that has to wait for it, just after that write, and after minutes without a
    // change.
    for (const char* at : {"2026-12-22 10:05:30.500", "2026-12-22 10:06:00.400", "2026-12-22 10:06:00.900",
                           "2026-12-22 10:06:01.600", "2026-12-22 10:09:00.000"}) {
        fake::AtLocal(at, [&seen] {
            SchedulerRecord record;
            StoredStates states;
            long long version = 0;
            // The file is decoded as it stands at that moment, so a missing or half-written one
            // would appear as "unread" in the list.
            bool read = DecodeStateFile(fake::FileContent(kState), &record, &states, &version) == StateFileRead::Taken;
            char written[kIsoTimeSize];
            FormatIsoTime(record.written, written);
            seen.push_back(read ? std::string(written) + " " + std::to_string(states.size()) : "unread");
        });
    }
    RunUntil("", table, "2026-12-22 10:10:00");
    // At the start; after the 50 starts (0.5 s); the end at 10:06:00.800
    // waits for 10:06:01.500; then nothing more until the stop.
    EXPECT_EQ(seen, (std::vector<std::string>{"2026-12-22T10:05:30+00:00 0", "2026-12-22T10:05:30+00:00 0",
                                              "2026-12-22T10:06:00+00:00 50", "2026-12-22T10:06:01+00:00 50",
                                              "2026-12-22T10:06:01+00:00 50"}));
    Status status = StatusNow();
    // The last table line is job49, whose end came after the write at 10:06:00.500 and reached the
    // file with the later one.
    EXPECT_EQ(status.lines.back().state.outcome, LastOutcome::Exited);
}

TEST_F(EntryStateTest, AStateFileThatCannotBeUsedIsSetAsideAndTheRunGoesOn)
{
    UsualJobs();
    RunUntil("", "* * * * fails\n", "2026-12-22 10:06:30");
    const std::string whole = fake::FileContent(kState);
    struct Case {
        const char* name;
        std::string content;
        const char* why;
    };
    // Each content fails for a reason of its own. The later version lacks all other sections and
    // is still reported by its version, so that is judged first; the last one has every section
    // and fails only on the count of -4.
    const std::vector<Case> cases = {
        {"cut in half", whole.substr(0, whole.size() / 2), "it is cut short, or no JSON"},
        {"another program's", "{\"version\": 1, \"lines\": []}", "it is no state file of VeskNT's"},
        {"a later version", "{\"file\": \"VeskNT state\", \"version\": 7}",
         "it is of version 7, which this version does not know"},
        {"a value of the wrong kind",
         "{\"file\": \"VeskNT state\", \"version\": 1, \"scheduler\": {}, \"startup\": [], \"lines\": [{\"text\": "
         "\"* * * * fails\", \"occurrence\": 0, \"state\": {\"failures_in_a_row\": -4}}]}",
         "it holds a value this version does not take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::SetFile(kLog, "");
        fake::RemoveFile(kSetAside);
        fake::SetFile(kState, c.content);
        RunFor("", "* * * * fails\n", 60000);
        EXPECT_EQ(fake::FileContent(kSetAside), c.content);
        std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 3u);
        // Date, time and the blanks after them take 10 + 1 + 8 + 1 = 20 characters, which are cut
        // off because each round runs a minute later.
        EXPECT_EQ(lines[1].substr(20), std::string("State file \"C:\\Vesk\\VeskNT.state\" set aside as "
                                                   "\"C:\\Vesk\\VeskNT.state.bad\": ") +
                                           c.why + ". The scheduler starts with no state of its entries.");
        EXPECT_EQ(lines[2].substr(20), "Try to run task \"fails\" - success.");
        // Nothing of it was trusted: the failures count from one again.
        Status status = StatusNow();
        ASSERT_EQ(status.stateRead, StateRead::Taken);
        // The run before the cases had already counted one failure, so a count taken over from the
        // file would stand at two here.
        EXPECT_EQ(status.lines[0].state.failuresInARow, 1u);
    }
}

TEST_F(EntryStateTest, TheStateFileRoundTripsAnyBytesOfItsTexts)
{
    ForgetEntryStates();
    // The NUL is added as a character of its own because a string built from a literal would end
    // there. The text also holds quotes, control characters and bytes that are not UTF-8.
    const std::string text = std::string("* * * * \"caf\xe9 \x01\x7f\xff\"") + '\0' + "x";
    NoteFailedStart({EntryKind::TableLine, 1, text}, {1798182781, -300, true}, "bad \xfc reason");
    NoteStart({EntryKind::StartupList, 31, "boot"}, {1798182790, 60, true}, true);
    // Ended by signal 15 after 10000 ms, which matches the two times, and by the time limit. It is
    // therefore read back as TimeLimit with a signal and without an exit code.
    NoteEnd({EntryKind::StartupList, 31, "boot"}, {1798182800, 60, true}, {true, 15, "SIGTERM", 10000, true});
    SchedulerRecord record;
    record.started = {1798182000, 330, true};
    const std::string file = EncodeStateFile(record);
    for (char c : file) {
        // Nothing below the newline may appear raw, so the bytes 0x00 and 0x01 of the text have to
        // be escaped, as do those from 0x80 up.
        EXPECT_GE(static_cast<unsigned char>(c), 0x0Au);
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);  // ASCII alone
    }
    SchedulerRecord read;
    StoredStates states;
    long long version = 0;
    ASSERT_EQ(DecodeStateFile(file, &read, &states, &version), StateFileRead::Taken);
    EXPECT_EQ(read.started.utc, 1798182000);
    EXPECT_EQ(read.started.offsetMinutes, 330);
    EXPECT_FALSE(read.stopped.set);
    // The startup entry comes first although the table line was noted before it, so the order in
    // the file is not the order of the notes.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].first.kind, EntryKind::StartupList);
    EXPECT_EQ(states[0].first.number, 31u);
    EXPECT_EQ(states[0].second.outcome, LastOutcome::TimeLimit);
    EXPECT_EQ(states[0].second.signal, 15u);
    EXPECT_EQ(states[0].second.signalName, "SIGTERM");
    EXPECT_FALSE(states[0].second.hasExitCode);
    EXPECT_EQ(states[0].second.lastEnd.offsetMinutes, 60);
    // Compared as whole strings, so the NUL and the "x" behind it have to survive as well.
    EXPECT_EQ(states[1].first.text, text);
    EXPECT_EQ(states[1].first.number, 1u);
    EXPECT_EQ(states[1].second.error, "bad \xfc reason");
    EXPECT_EQ(states[1].second.lastStart.offsetMinutes, -300);
}

TEST_F(EntryStateTest, IsoTimesReadBackAsTheyWereWrittenAndNothingElseReads)
{
    struct Case {
        StateTime time;
        const char* text;
    };
    // The second and third rows are one instant, 07:13:01 UTC, seen from +01:00 and from -09:30,
    // where it is still the day before. The last two test a leap day in a century year and a time
    // before 1970, where the seconds are negative.
    for (const Case& c : std::vector<Case>{{{0, 0, true}, "1970-01-01T00:00:00+00:00"},
                                           {{1798182781, 60, true}, "2026-12-25T08:13:01+01:00"},
                                           {{1798182781, -570, true}, "2026-12-24T21:43:01-09:30"},
                                           {{951782400, 0, true}, "2000-02-29T00:00:00+00:00"},
                                           {{-1, 0, true}, "1969-12-31T23:59:59+00:00"}}) {
        char text[kIsoTimeSize];
        FormatIsoTime(c.time, text);
        EXPECT_STREQ(text, c.text);
        StateTime read;
        ASSERT_TRUE(ParseIsoTime(c.text, &read)) << c.text;
        EXPECT_EQ(read.utc, c.time.utc) << c.text;
        EXPECT_EQ(read.offsetMinutes, c.time.offsetMinutes) << c.text;
    }
    // Rejected in turn: a day that 2026 does not have, hour 24, an offset of 18 hours, "Z" for the
    // offset, a blank for the "T", month 13, a trailing blank and a letter among the digits.
    for (const char* bad : {"2026-02-29T00:00:00+00:00", "2026-12-25T24:00:00+00:00", "2026-12-25T08:13:01+18:00",
                            "2026-12-25T08:13:01Z", "2026-12-25 08:13:01+01:00", "2026-13-01T00:00:00+00:00",
                            "2026-12-25T08:13:01+01:00 ", "2026-1a-25T08:13:01+01:00"}) {
        StateTime read;
        EXPECT_FALSE(ParseIsoTime(bad, &read)) << bad;
    }
}

TEST_F(EntryStateTest, TextForOtherProgramsIsValidUtf8WithEveryOtherByteShownAsItsValue)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    // Valid sequences of two, three and four bytes pass unchanged. The lone \xc3 lacks its second
    // byte, and the last row would be U+110000, one past the highest code point.
    for (const Case& c :
         std::vector<Case>{{"plain", "plain"},
                           {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
                           {"caf\xe9", "caf\\xe9"},
                           {"\xc3", "\\xc3"},
                           {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
                           {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
                           {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}}) {
        EXPECT_EQ(SystemTextAsUtf8(c.text), c.shown);
    }
}

TEST_F(EntryStateTest, MetricsGiveEveryEntryItsSeriesFromTheFirstFileOn)
{
    UsualJobs();
    std::string atStart;
    // One second into the run the startup command, which takes 2 s, has started but not ended, and
    // the first tick is still to come.
    fake::AtLocal("2026-12-22 10:05:31", [&atStart] { atStart = fake::FileContent(kMetrics); });
    RunUntil("[Startup]\nRun1=ok\n[Jobs]\nMetrics=metrics\n",
             "* * * * fails\n0 0 1 * \"C:\\Tools\\x.exe \\\"quoted\\\"\"\n", "2026-12-22 10:06:30");
    // Before either line ran.
    EXPECT_NE(atStart.find("vesknt_entry_last_start_time_seconds{line=\"1\",command=\"fails\"} 0\n"), std::string::npos)
        << atStart;
    // The command ends at the second quote, so it is C:\Tools\x.exe followed by a blank and a
    // backslash. Each backslash is doubled in the label, the last one too, or it would escape the
    // closing quote.
    EXPECT_NE(atStart.find("vesknt_entry_runs_total{line=\"2\",command=\"C:\\\\Tools\\\\x.exe \\\\\"} 0\n"),
              std::string::npos)
        << atStart;
    // NaN stands for an exit code that is not there yet, since 0 would read as a success.
    EXPECT_NE(atStart.find("vesknt_entry_last_exit_code{line=\"Run1\",command=\"ok\"} NaN\n"), std::string::npos)
        << atStart;
    EXPECT_NE(atStart.find("vesknt_table_entries 2\n"), std::string::npos);
    const std::string atStop = fake::FileContent(kMetrics);
    EXPECT_NE(atStop.find("vesknt_entry_last_exit_code{line=\"1\",command=\"fails\"} 3\n"), std::string::npos)
        << atStop;
    EXPECT_NE(atStop.find("vesknt_entry_last_run_seconds{line=\"1\",command=\"fails\"} 1.500\n"), std::string::npos);
    EXPECT_NE(atStop.find("vesknt_entry_failures_total{line=\"1\",command=\"fails\"} 1\n"), std::string::npos);
    EXPECT_NE(atStop.find("vesknt_runs_total 2\n"), std::string::npos);
    EXPECT_NE(atStop.find("vesknt_last_tick_time_seconds 1797933960\n"), std::string::npos) << atStop;
    // Each family's help and type before its samples.
    for (size_t at = atStop.find("\nvesknt_"); at != std::string::npos; at = atStop.find("\nvesknt_", at + 1)) {
        std::string name = atStop.substr(at + 1, atStop.find_first_of("{ ", at) - at - 1);
        EXPECT_NE(atStop.find("# TYPE " + name + " "), std::string::npos) << name;
        EXPECT_LT(atStop.find("# HELP " + name + " "), at) << name;
    }
}

TEST_F(EntryStateTest, MetricsLinesLimitsTheSeriesAndTheTotalsCountEveryEntry)
{
    UsualJobs();
    RunUntil("[Startup]\nRun0=ok\n[Jobs]\nMetrics=metrics\nMetricsLines=2\n", "* * * * ok\n* * * * fails\n",
             "2026-12-22 10:06:30");
    const std::string text = fake::FileContent(kMetrics);
    EXPECT_NE(text.find("vesknt_entry_runs_total{line=\"Run0\",command=\"ok\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("vesknt_entry_runs_total{line=\"1\",command=\"ok\"} 1\n"), std::string::npos);
    EXPECT_EQ(text.find("line=\"2\""), std::string::npos);
    EXPECT_NE(text.find("vesknt_entries_without_series 1\n"), std::string::npos);
    EXPECT_NE(text.find("vesknt_runs_total 3\n"), std::string::npos);
    EXPECT_NE(text.find("vesknt_failures_total 1\n"), std::string::npos);
}

TEST_F(EntryStateTest, AMetricsFolderThatCannotBeMadeIsSaidOnceAndJobsRunOn)
{
    UsualJobs();
    fake::SetOutputFolderUsable("C:\\Vesk\\metrics", false);
    RunUntil("[Jobs]\nMetrics=metrics\n", "* * * * ok\n", "2026-12-22 10:08:30");
    std::vector<std::string> lines = LogLines();
    int said = 0;
    for (const std::string& line : lines) {
        said += line.find("Metrics cannot be written to \"C:\\Vesk\\metrics\"") != std::string::npos ? 1 : 0;
    }
    // Three ticks, at 10:06, 10:07 and 10:08, each start a job and change the states, and the
    // message still appears once.
    EXPECT_EQ(said, 1);
    EXPECT_EQ(fake::Launches().size(), 3u);
    EXPECT_FALSE(fake::FileExists(kMetrics));
}

}  // namespace
