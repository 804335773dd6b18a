// Starts asked for now, on the scheduler's side, over the fake platform: the
// request wakes the run, the entry is read anew and started through the one
// door as at its minute (overlaps, time limits, output), the log marks the
// start with who asked, and every request that starts nothing says why.
#include "scheduler/run_now.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fake/fake_http.h"
#include "scheduler/entry_state.h"
#include "scheduler/run_request.h"
#include "scheduler_fixture.h"
#include "unicode_text.h"

namespace {

// Each test works in two halves. It first queues what is to happen at set local times (requests,
// file edits, the stop), then calls RunUntil, which returns once the run has stopped. Answers,
// launches and log lines are read after that, so a request queued after RunUntil would never reach
// the run under test.
class RunNowTest : public WholeRunTest {
protected:
    // Who asks: an account that may, unless told otherwise.
    static RequestCaller Caller(bool mayAsk = true)
    {
        // The account, uid and pid set here turn up in the expected log lines as "alice (uid 1000,
        // pid 4242)", so a change to one of them breaks those texts in many tests.
        RequestCaller caller{};
        caller.mayAsk = mayAsk;
        caller.hasUid = true;
        caller.uid = 1000;
        caller.pid = 4242;
        std::snprintf(caller.account, sizeof caller.account, "alice");
        return caller;
    }

    // Builds the bytes a client would send. `number` counts lines from 1 for the table and the
    // fleet table, but is the digit of the key for the startup list, so 0 means Run0. `text` is
    // what the caller believes the entry says, and a test passes another text to provoke the
    // answer Changed.
    static std::string RequestFor(EntryKind kind, uint32_t number, const std::string& text, bool wait = false)
    {
        RunRequest request{};
        request.entry = {kind, number};
        request.wait = wait;
        // The length is that of the whole text while the copy below stops at kRunTextSize - 1
        // bytes, so the two agree only for texts shorter than kRunTextSize. The tests here stay
        // well under that.
        request.length = static_cast<uint32_t>(text.size());
        std::memcpy(request.text, text.data(), std::min(text.size(), kRunTextSize - 1));
        char message[kRequestMessageSize];
        // The string is built from the length MakeRunRequest returns, not up to a first zero byte,
        // so zero bytes within the message would be kept. The arguments are evaluated before the
        // string copies from the buffer, which is therefore filled by then.
        return std::string(message, MakeRunRequest(request, message, sizeof message));
    }

    // Sends `message` at `localTime`; the id it got is in `*id` once it was sent.
    static void AskAt(const char* localTime, const std::string& message, RequestId* id,
                      const RequestCaller& caller = Caller())
    {
        // The message and the caller are captured by value, as the temporaries passed in are gone
        // when the run gets to this time. `id` is captured as a pointer, so the variable behind it
        // has to outlive the run and holds its initial 0 until the request is sent.
        fake::AtLocal(localTime, [message, id, caller] { *id = fake::SendRequest(caller, message); });
    }

    // Answers come back in the order they were sent, so index 0 is the reply to the request itself
    // and index 1, where there is one, tells how the job or the wait ended. A message that does
    // not parse fails the test but is still counted.
    static std::vector<RunAnswer> Answers(RequestId id)
    {
        std::vector<RunAnswer> answers;
        for (const std::string& message : fake::AnswersTo(id)) {
            RunAnswer answer;
            EXPECT_TRUE(ParseRunAnswer(message.data(), message.size(), &answer)) << message;
            answers.push_back(answer);
        }
        return answers;
    }

    // Writes both files before the run starts, queues the stop and blocks until it is reached.
    // Without the queued stop nothing here would end the run. A fleet table or an edit made during
    // the run has to be arranged by the test beforehand.
    static void RunUntil(const std::string& settings, const std::string& table, const char* stop)
    {
        fake::SetFile(kSettings, settings);
        fake::SetFile(kTable, table);
        fake::AtLocal(stop, RequestStop);
        Run();
    }

    // Gives the same fate to every job launched: it ends after `runs` milliseconds with
    // `exitCode`. With -1 it does not end by itself, which the tests of overlaps and of a stop
    // rely on.
    static void JobsRun(int64_t runs, uint32_t exitCode)
    {
        fake::SetJobRun([runs, exitCode](const std::string&) { return fake::JobRun{runs, exitCode}; });
    }
};

TEST_F(RunNowTest, ARequestWakesTheRunAndItsLineStartsAtOnceMarkedWithWhoAsked)
{
    RequestId id = 0;
    // The table line is for minute 0 and the run lasts from 10:05:30 to 10:05:50, so it cannot
    // come due by itself and the one launch must be the request's. The odd 250 ms show that the
    // run woke for the request: a start held back to a full second or minute would carry another
    // time.
    AskAt("2026-12-22 10:05:41.250", RequestFor(EntryKind::TableLine, 2, "0 8 * * \"cmd /c backup\""), &id);
    RunUntil("", "# nightly\n0 8 * * \"cmd /c backup\"\n", "2026-12-22 10:05:50");
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"cmd /c backup@10:05:41.250"}));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "22.12.2026 10:05:30 Vesk service has being started.",
                  "22.12.2026 10:05:41 Line 2 of the table is started now, as alice (uid 1000, pid 4242) asked.",
                  "22.12.2026 10:05:41 Try to run task \"cmd /c backup\" - success.",
                  "22.12.2026 10:05:50 Vesk service has beeing stopped."}));
    std::vector<RunAnswer> answers = Answers(id);
    // ASSERT rather than EXPECT, because the lines below index into the vector and must not run
    // when it is empty. The other tests guard their indexes in the same way.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::Started);
    EXPECT_STREQ(answers[0].text, "cmd /c backup");
    EXPECT_FALSE(answers[0].watched);
    EXPECT_TRUE(fake::RequestEnded(id));
    // Watched for its end alone, as at its minute, for the entry's state:
    // without section Jobs the log has no end line and the caller who does
    // not wait gets no more.
    EXPECT_TRUE(fake::Launches()[0].watched);
}

// A line started now keeps its state as its minute's start would: known by
// its text and which of the lines of that text it is.
TEST_F(RunNowTest, ALineStartedNowIsNotedInTheStateOfThatLineAlone)
{
    // Started at 10:05:41.250 and running 1000 ms, the job ends at 10:05:42.250, well before the
    // stop at 10:05:50, so its exit code can reach the state.
    JobsRun(1000, 4);
    const std::string line = "0 8 * * \"cmd /c backup\"";
    RequestId id = 0;
    AskAt("2026-12-22 10:05:41.250", RequestFor(EntryKind::TableLine, 3, line), &id);
    RunUntil("", line + "\n# between\n" + line + "\n", "2026-12-22 10:05:50");
    const EntryState* first = FindState({EntryKind::TableLine, 0, line});
    const EntryState* second = FindState({EntryKind::TableLine, 1, line});
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->lastStart.set);
    EXPECT_EQ(second->outcome, LastOutcome::Exited);
    EXPECT_EQ(second->exitCode, 4u);
    EXPECT_EQ(second->failuresInARow, 1u);
    // The first line may have no state at all or a state without a start; either shows that the
    // start was not booked on the wrong twin.
    EXPECT_TRUE(first == nullptr || !first->lastStart.set);
}

TEST_F(RunNowTest, ALineOfATableWrittenInUnicodeIsFoundAndStartedInTheCodePage)
{
    // As Windows PowerShell writes it; line 3 holds a character that the
    // fake's code page lacks, and is no entry in the code page either.
    const std::string table = Utf16Le(u"# nightly\r\n0 8 * * \"caf\u00E9 /b\"\r\n0 8 * * \"\u65E5\"\r\n");
    RequestId started = 0;
    RequestId refused = 0;
    // The request carries the text in the code page, where U+00E9 is the single byte E9, while the
    // table holds it as a UTF-16 unit. The two can match only if the table is converted before the
    // comparison.
    AskAt("2026-12-22 10:05:41", RequestFor(EntryKind::TableLine, 2, "0 8 * * \"caf\xE9 /b\""), &started);
    AskAt("2026-12-22 10:05:42", RequestFor(EntryKind::TableLine, 3, ""), &refused);
    RunUntil("", table, "2026-12-22 10:05:50");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"caf\xE9 /b"}));
    std::vector<RunAnswer> answers = Answers(started);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::Started);
    answers = Answers(refused);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::NotAnEntry);
}

TEST_F(RunNowTest, ARequestThatStartsNothingIsAnsweredAndLoggedWithItsReason)
{
    // Five lines: a comment, a full entry, an entry lacking its command, an empty line, and a last
    // entry without a line end. The last one still counts, so 6 is the first number that the table
    // does not have.
    const std::string table = "# nightly\r\n0 8 * * \"cmd /c backup\"\r\n0 * * *\r\n\r\n30 9 * * report.exe";
    struct Case {
        const char* name;
        std::string settings;
        std::string message;
        RequestCaller caller;
        RunAnswerKind answer;
        std::string logLine;  // after the timestamp; "" for none
    };
    const Case cases[] = {
        {"a line the table does not have", "", RequestFor(EntryKind::TableLine, 6, "x"), Caller(),
         RunAnswerKind::NoSuchEntry,
         "A request of alice (uid 1000, pid 4242) to start line 6 now is refused: the table has no such line."},
        {"a comment", "", RequestFor(EntryKind::TableLine, 1, "# nightly"), Caller(), RunAnswerKind::NotAnEntry,
         "A request of alice (uid 1000, pid 4242) to start line 1 now is refused: the line is not an entry."},
        {"a line without its command", "", RequestFor(EntryKind::TableLine, 3, "0 * * *"), Caller(),
         RunAnswerKind::NotAnEntry,
         "A request of alice (uid 1000, pid 4242) to start line 3 now is refused: the line is not an entry."},
        {"an empty line", "", RequestFor(EntryKind::TableLine, 4, ""), Caller(), RunAnswerKind::NotAnEntry,
         "A request of alice (uid 1000, pid 4242) to start line 4 now is refused: the line is not an entry."},
        {"a line whose text changed", "", RequestFor(EntryKind::TableLine, 2, "0 8 * * \"cmd /c restore\""), Caller(),
         RunAnswerKind::Changed,
         "A request of alice (uid 1000, pid 4242) to start line 2 now is refused: the line is not what the "
         "scheduler reads now."},
        {"a line read with its line end", "", RequestFor(EntryKind::TableLine, 2, "0 8 * * \"cmd /c backup\"\r"),
         Caller(), RunAnswerKind::Changed,
         "A request of alice (uid 1000, pid 4242) to start line 2 now is refused: the line is not what the "
         "scheduler reads now."},
        {"a line counted otherwise", "", RequestFor(EntryKind::TableLine, 3, "0 8 * * \"cmd /c backup\""), Caller(),
         RunAnswerKind::Changed,
         "A request of alice (uid 1000, pid 4242) to start line 3 now is refused: the line is not what the "
         "scheduler reads now."},
        {"a key the startup list did not read", "[Startup]\nRun0=boot\n", RequestFor(EntryKind::StartupList, 4, "x"),
         Caller(), RunAnswerKind::NoSuchEntry,
         "A request of alice (uid 1000, pid 4242) to start Run4 now is refused: the startup list that the scheduler "
         "read at its start has no such key."},
        {"a key whose value is another", "[Startup]\nRun0=boot\n", RequestFor(EntryKind::StartupList, 0, "boot -x"),
         Caller(), RunAnswerKind::Changed,
         "A request of alice (uid 1000, pid 4242) to start Run0 now is refused: its value is not what the scheduler "
         "read at its start."},
        {"a caller that may not ask", "", RequestFor(EntryKind::TableLine, 2, "0 8 * * \"cmd /c backup\""),
         Caller(false), RunAnswerKind::NotAllowed,
         "A request of alice (uid 1000, pid 4242) is refused: only the system, the administrators and the "
         "scheduler's own account may ask."},
        {"bytes that are no request", "", "GET / HTTP/1.0\r\n\r\n", Caller(), RunAnswerKind::NotUnderstood,
         "A request of alice (uid 1000, pid 4242) is refused: it is none this scheduler reads."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once for the whole test, not per case, so every case winds the
        // fake platform and the scheduler's run state back itself. Otherwise launches and log
        // lines of the case before would be counted in this one.
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        RequestId id = 0;
        AskAt("2026-12-22 10:05:40", c.message, &id, c.caller);
        RunUntil(c.settings, table, "2026-12-22 10:05:50");
        std::vector<RunAnswer> answers = Answers(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, c.answer);
        EXPECT_TRUE(fake::RequestEnded(id));
        std::vector<std::string> lines = LogLines();
        // At least the service's start line, the refusal and the stop line. The refusal is looked
        // up from the end, just before the stop line, because the cases with a startup list log
        // that list's own launch first and so shift the indexes from the front.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], "22.12.2026 10:05:40 " + c.logLine);
        // The startup list's own start is all that ran.
        EXPECT_EQ(fake::Launches().size(), c.settings.empty() ? 0u : 1u);
    }
}

TEST_F(RunNowTest, AKeyStartsTheValueTheRunReadAtItsStartWhateverTheFileSaysNow)
{
    RequestId old = 0;
    RequestId edited = 0;
    // The edit comes five seconds after the run has read its settings and before both requests, so
    // the file says "boot -new" when they arrive while the run still holds "boot -old".
    fake::AtLocal("2026-12-22 10:05:35", [] { fake::SetFile(kSettings, "[Startup]\nRun3=boot -new\n"); });
    AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::StartupList, 3, "boot -old"), &old);
    // This caller quotes the file as it stands now and is refused all the same, since the
    // comparison is with the value kept from the start of the run. Were the file read again, the
    // two answers would be swapped.
    AskAt("2026-12-22 10:05:45", RequestFor(EntryKind::StartupList, 3, "boot -new"), &edited);
    RunUntil("[Startup]\nRun3=boot -old\n", "", "2026-12-22 10:05:50");
    // The first launch is the startup list's own at the start of the run, the second is the one
    // asked for at 10:05:40. The refused request at 10:05:45 adds none.
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"boot -old@10:05:30.000", "boot -old@10:05:40.000"}));
    ASSERT_EQ(Answers(old).size(), 1u);
    EXPECT_EQ(Answers(old)[0].kind, RunAnswerKind::Started);
    ASSERT_EQ(Answers(edited).size(), 1u);
    EXPECT_EQ(Answers(edited)[0].kind, RunAnswerKind::Changed);
    // Index 2, because the service's start line and the report of the list's own launch come
    // before it.
    EXPECT_EQ(LogLines()[2], "22.12.2026 10:05:40 Run3 of the startup list is started now, as alice (uid 1000, pid "
                             "4242) asked.");
}

TEST_F(RunNowTest, OneWhoWaitsHearsTheEndOfAJobWatchedForThemAloneWithoutAnEndLine)
{
    // From 10:05:40 the job runs 2500 ms and ends at 10:05:42.500, before the stop. Were it still
    // running at 10:05:50, the second answer would be Stopped instead of Ended.
    JobsRun(2500, 3);
    RequestId id = 0;
    AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::TableLine, 1, "0 8 * * report.exe", true), &id);
    RunUntil("", "0 8 * * report.exe\n", "2026-12-22 10:05:50");
    ASSERT_EQ(fake::Launches().size(), 1u);
    EXPECT_TRUE(fake::Launches()[0].watched);
    EXPECT_FALSE(fake::Launches()[0].ownGroup);
    std::vector<RunAnswer> answers = Answers(id);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::Started);
    // In the answer, `watched` tells the caller that a further answer will follow. For the same
    // kind of start without waiting it is false, although the launch itself is watched there too.
    EXPECT_TRUE(answers[0].watched);
    EXPECT_EQ(answers[1].kind, RunAnswerKind::Ended);
    EXPECT_EQ(answers[1].code, 3u);
    EXPECT_EQ(answers[1].milliseconds, 2500);
    EXPECT_FALSE(answers[1].signaled);
    EXPECT_FALSE(answers[1].timedOut);
    EXPECT_TRUE(fake::RequestEnded(id));
    // The log is as without section Jobs: no end line, no count at the stop.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:05:40 Line 1 of the table is started now, as alice (uid 1000, pid 4242) "
                              "asked.",
                              "22.12.2026 10:05:40 Try to run task \"report.exe\" - success.",
                              "22.12.2026 10:05:50 Vesk service has beeing stopped."}));
    // The watch has to be given up once the job has ended, or each waited job would leave one
    // behind in a long run.
    EXPECT_EQ(fake::WatchedJobCount(), 0);
}

TEST_F(RunNowTest, TheEndOfAWaitedJobFollowsItsStartAsTheSettingsSayIt)
{
    struct Case {
        const char* name;
        std::string settings;
        fake::JobRun run;
        std::vector<std::string> lines;  // after the start line, before the stop line
        uint32_t code;
        bool timedOut;
        bool signaled;
    };
    // In the last case the job never ends by itself and takes 200 ms to go once it is told to.
    // Started at 10:05:40 with a limit of 1 minute, it is told at 10:06:40 and gone after 60.200
    // s. Its code is then the signal number 15, not an exit code. In the first case 1500 ms lead
    // to 10:05:41.500, which the log cuts to 10:05:41.
    const Case cases[] = {
        {"LogEnd=1 writes its end line",
         "[Jobs]\nLogEnd=1\n",
         {1500, 3},
         {"22.12.2026 10:05:40 Line 1 of the table is started now, as alice (uid 1000, pid 4242) asked.",
          "22.12.2026 10:05:40 Try to run task \"report.exe\" - success.",
          "22.12.2026 10:05:41 Task \"report.exe\" ended with exit code 3 after 1.500 s."},
         3,
         false,
         false},
        {"a job that ends as it starts",
         "",
         {0, 7},
         {"22.12.2026 10:05:40 Line 1 of the table is started now, as alice (uid 1000, pid 4242) asked.",
          "22.12.2026 10:05:40 Try to run task \"report.exe\" - success."},
         7,
         false,
         false},
        {"its time limit ends it",
         "[Jobs]\nTimeoutMinutes=1\n",
         {-1, 0, 200},
         {"22.12.2026 10:05:40 Line 1 of the table is started now, as alice (uid 1000, pid 4242) asked.",
          "22.12.2026 10:05:40 Try to run task \"report.exe\" - success.",
          "22.12.2026 10:06:40 Task \"report.exe\" ran for 1 min and is being ended.",
          "22.12.2026 10:06:40 Task \"report.exe\" was ended by signal 15 (SIGTERM) after 60.200 s."},
         15,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        fake::JobRun run = c.run;
        fake::SetJobRun([run](const std::string&) { return run; });
        RequestId id = 0;
        AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::TableLine, 1, "0 8 * * report.exe", true), &id);
        // The stop lies more than two minutes after the request, so that the case with the time
        // limit, which is over at about 10:06:40, ends by its limit and not by the stop.
        RunUntil(c.settings, "0 8 * * report.exe\n", "2026-12-22 10:07:50");
        std::vector<RunAnswer> answers = Answers(id);
        // Two answers are expected even for the job that ends as it starts: its end must not
        // overtake or replace the word that it was started.
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].kind, RunAnswerKind::Started);
        EXPECT_EQ(answers[1].kind, RunAnswerKind::Ended);
        EXPECT_EQ(answers[1].code, c.code);
        EXPECT_EQ(answers[1].timedOut, c.timedOut);
        EXPECT_EQ(answers[1].signaled, c.signaled);
        if (c.signaled) {
            EXPECT_STREQ(answers[1].signalName, "SIGTERM");
        }
        std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 2u);
        // Skips the service's start line and takes as many lines as the case expects, so what is
        // logged later, the stop among it, is not compared.
        std::vector<std::string> between(lines.begin() + 1, lines.begin() + 1 + static_cast<long>(c.lines.size()));
        EXPECT_EQ(between, c.lines);
    }
}

TEST_F(RunNowTest, AJobThatStillRunsIsNotStartedAgainWithOverlapsSkipped)
{
    // The line is due at 10:06:00 and its job never ends, so it is still running when the request
    // comes at 10:06:20. Without Overlap=skip a second poll.exe would be allowed.
    JobsRun(-1, 0);
    RequestId id = 0;
    AskAt("2026-12-22 10:06:20", RequestFor(EntryKind::TableLine, 1, "6 * * * poll.exe", true), &id);
    RunUntil("[Jobs]\nOverlap=skip\n", "6 * * * poll.exe\n", "2026-12-22 10:06:30");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"poll.exe"}));
    std::vector<RunAnswer> answers = Answers(id);
    // The caller asked to wait but gets a single answer, as there is no job of its own to wait
    // for. The text of the answer is the time the running job was started, in the form the log
    // uses.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::Skipped);
    EXPECT_STREQ(answers[0].text, "22.12.2026 10:06:00");
    EXPECT_TRUE(fake::RequestEnded(id));
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    // The line that marks the request is written before the overlap is decided, so the log says
    // "is started now" and then, in the next line, why it was not.
    EXPECT_EQ(lines[2], "22.12.2026 10:06:20 Line 1 of the table is started now, as alice (uid 1000, pid 4242) asked.");
    EXPECT_EQ(lines[3], "22.12.2026 10:06:20 Task \"poll.exe\" not started: still running since 22.12.2026 10:06:00.");
}

TEST_F(RunNowTest, AStartThatFailsIsAnsweredWithTheSystemsReason)
{
    // Makes every launch fail. The answer then carries the system's error number, 2, and its text,
    // and the log gives the same reason. Waiting is asked for but ends with this one answer.
    fake::SetLaunchResult([](const std::string&) { return false; });
    RequestId id = 0;
    AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::TableLine, 1, "0 8 * * missing.exe", true), &id);
    RunUntil("", "0 8 * * missing.exe\n", "2026-12-22 10:05:50");
    std::vector<RunAnswer> answers = Answers(id);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::StartFailed);
    EXPECT_EQ(answers[0].code, 2u);
    EXPECT_STREQ(answers[0].text, "not there (2)");
    EXPECT_EQ(LogLines()[3], "22.12.2026 10:05:40 Task \"missing.exe\" could not be started: not there (2)");
}

TEST_F(RunNowTest, AStopWhileSomeoneWaitsTellsThemAndLeavesTheJobRunning)
{
    // The job never ends by itself, so the only thing that can release the waiting caller is the
    // stop ten seconds after the start.
    JobsRun(-1, 0);
    RequestId id = 0;
    AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::TableLine, 1, "0 8 * * poll.exe", true), &id);
    RunUntil("", "0 8 * * poll.exe\n", "2026-12-22 10:05:50");
    std::vector<RunAnswer> answers = Answers(id);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].kind, RunAnswerKind::Started);
    EXPECT_EQ(answers[1].kind, RunAnswerKind::Stopped);
    EXPECT_TRUE(fake::RequestEnded(id));
    // No end of a job is on record: the stop ends the caller's wait and the listening, but not the
    // job.
    EXPECT_TRUE(fake::JobEnds().empty());
    EXPECT_FALSE(fake::Listening());
}

TEST_F(RunNowTest, AStartAskedForKeepsItsOutputAsTheLineNumberedAsTheCheckNumbersIt)
{
    // CR LF, LF, CR and an empty line between them: line 5 is the due one.
    RequestId id = 0;
    // Ten seconds after the line's own start at 10:08:00 and within the same minute. Output names
    // carry only hour and minute, so both starts come to the same name and the second has to give
    // way.
    AskAt("2026-12-22 10:08:10", RequestFor(EntryKind::TableLine, 5, "8 * * * talk"), &id);
    fake::SetJobRun([](const std::string&) { return fake::JobRun{10, 0, 0, "said"}; });
    RunUntil("[Jobs]\nOutput=Output\n", "# a\r\n# b\n# c\r\r\n8 * * * talk\r\n", "2026-12-22 10:08:20");
    ASSERT_EQ(fake::Launches().size(), 2u);
    // The launch is recorded with the plain name even for the second start; the "-2" shows only in
    // the file that gets written.
    EXPECT_EQ(fake::Launches()[1].outputFile, "C:\\Vesk\\Output\\20261222-1008-line5.txt");
    // The start at its minute took that name; the one asked for takes the next.
    EXPECT_EQ(fake::FileContent("C:\\Vesk\\Output\\20261222-1008-line5.txt"), "said");
    EXPECT_EQ(fake::FileContent("C:\\Vesk\\Output\\20261222-1008-line5-2.txt"), "said");
    ASSERT_EQ(Answers(id).size(), 1u);
    EXPECT_EQ(Answers(id)[0].kind, RunAnswerKind::Started);
}

TEST_F(RunNowTest, ATableTheRunRefusesStartsNothingAskedForEither)
{
    fake::SetUntrustedWriter(kTable, "Everyone");
    RequestId id = 0;
    AskAt("2026-12-22 10:05:40", RequestFor(EntryKind::TableLine, 1, "0 8 * * job"), &id);
    RunUntil("", "0 8 * * job\n", "2026-12-22 10:05:50");
    EXPECT_TRUE(fake::Launches().empty());
    ASSERT_EQ(Answers(id).size(), 1u);
    EXPECT_EQ(Answers(id)[0].kind, RunAnswerKind::TableUnreadable);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("Schedule table \"C:\\Vesk\\VeskNT.tab\" refused: Everyone may change it"),
              std::string::npos);
    EXPECT_EQ(lines[2], "22.12.2026 10:05:40 A request of alice (uid 1000, pid 4242) to start line 1 now is refused: "
                        "the scheduler does not read its table now.");
}

// A line of the fleet table asked for by its F number starts on this host
// without a claim, with the fleet on and its store never asked, through the
// one door (its output named as the fleet line's); one that does not fit is
// refused as a table line is, and a fleet table the rule refuses starts
// nothing.
TEST_F(RunNowTest, AFleetLineAskedForStartsHereWithoutAClaimAndOtherwiseSaysWhy)
{
    constexpr char kFleetTable[] = "C:\\Vesk\\VeskNT.fleet.tab";
    // The output directory is set so that the name of the output file shows which table the line
    // was counted in, and the endpoint gives the fleet a store that a claim would have to call.
    const std::string settings = "[Fleet]\nEndpoints=http://10.0.0.1:2379\nHost=host-a\n[Jobs]\nOutput=out\n";
    struct Case {
        const char* name;
        std::string message;
        const char* untrusted;  // who may change the fleet table; "" for no one
        RunAnswerKind answer;
        std::string logLine;  // after the timestamp, before the launch report
    };
    const Case cases[] = {
        {"a due line", RequestFor(EntryKind::FleetLine, 2, "0 3 * * nightly.cmd"), "", RunAnswerKind::Started,
         "Line 2 of the fleet table is started now on this host, without a claim, as alice (uid 1000, pid 4242) "
         "asked."},
        {"a line beyond the fleet table", RequestFor(EntryKind::FleetLine, 3, "x"), "", RunAnswerKind::NoSuchEntry,
         "A request of alice (uid 1000, pid 4242) to start fleet line 3 now is refused: the fleet table has no such "
         "line."},
        {"a comment", RequestFor(EntryKind::FleetLine, 1, "# fleet"), "", RunAnswerKind::NotAnEntry,
         "A request of alice (uid 1000, pid 4242) to start fleet line 1 now is refused: the line is not an entry."},
        {"a line of the table's text, not the fleet table's", RequestFor(EntryKind::FleetLine, 2, "0 8 * * local.cmd"),
         "", RunAnswerKind::Changed,
         "A request of alice (uid 1000, pid 4242) to start fleet line 2 now is refused: the line is not what the "
         "scheduler reads now."},
        {"a fleet table another account may change", RequestFor(EntryKind::FleetLine, 2, "0 3 * * nightly.cmd"),
         "HOST\\mallory", RunAnswerKind::TableUnreadable,
         "A request of alice (uid 1000, pid 4242) to start fleet line 2 now is refused: the scheduler does not read "
         "its fleet table now."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        // The recorded HTTP calls have a reset of their own here, next to that of the platform,
        // since the check below demands that this case made none.
        fake::ResetHttp();
        ResetRunState();
        // RunUntil writes only the settings and the ordinary table, so the fleet table has to be
        // in place before it is called.
        fake::SetFile(kFleetTable, "# fleet\n0 3 * * nightly.cmd\n");
        fake::SetUntrustedWriter(kFleetTable, c.untrusted);
        RequestId id = 0;
        AskAt("2026-12-22 10:05:40", c.message, &id);
        RunUntil(settings, "0 8 * * local.cmd\n", "2026-12-22 10:05:50");
        std::vector<RunAnswer> answers = Answers(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, c.answer);
        EXPECT_TRUE(fake::HttpCalls().empty());  // no claim, whatever the store holds
        std::vector<std::string> lines = LogLines();
        // The line is searched for by its text instead of by index, so other lines in the log do
        // not shift the check. The launch report, however, must follow it directly.
        auto marked = std::find(lines.begin(), lines.end(), "22.12.2026 10:05:40 " + c.logLine);
        ASSERT_NE(marked, lines.end()) << ::testing::PrintToString(lines);
        bool started = c.answer == RunAnswerKind::Started;
        ASSERT_EQ(fake::Launches().size(), started ? 1u : 0u);
        if (started) {
            EXPECT_EQ(marked[1], "22.12.2026 10:05:40 Try to run task \"nightly.cmd\" - success.");
            EXPECT_EQ(fake::Launches()[0].outputFile, "C:\\Vesk\\out\\20261222-1005-fleet2.txt");
            const EntryState* state = FindState({EntryKind::FleetLine, 0, "0 3 * * nightly.cmd"});
            ASSERT_NE(state, nullptr);
            EXPECT_TRUE(state->lastStart.set);
            EXPECT_EQ(state->fleetDecision, FleetDecision::None);  // a start by hand decides nothing
        }
    }
}

TEST_F(RunNowTest, AnEndpointThatCannotBeHadIsSaidOnceAndAgainWhenItCanBe)
{
    fake::SetRequestsAvailable(false);
    // The endpoint comes back at 10:07:30 but the log says so at 10:08:00, so the next try is made
    // at the full minute. The full minutes before it, 10:06 and 10:07, add no line of their own:
    // the trouble is told when it begins and when it is over.
    fake::AtLocal("2026-12-22 10:07:30", [] { fake::SetRequestsAvailable(true); });
    RequestId id = 0;
    AskAt("2026-12-22 10:08:10", RequestFor(EntryKind::TableLine, 1, "0 8 * * job"), &id);
    RunUntil("", "0 8 * * job\n", "2026-12-22 10:08:20");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "22.12.2026 10:05:30 Vesk service has being started.",
                              "22.12.2026 10:05:30 Requests to start an entry now (VeskNT -run) cannot be taken: "
                              "access denied (5).",
                              "22.12.2026 10:08:00 Requests to start an entry now (VeskNT -run) can be taken again.",
                              "22.12.2026 10:08:10 Line 1 of the table is started now, as alice (uid 1000, pid 4242) "
                              "asked.",
                              "22.12.2026 10:08:10 Try to run task \"job\" - success.",
                              "22.12.2026 10:08:20 Vesk service has beeing stopped."}));
    // One successful start of listening in the whole run; the tries that failed before it are not
    // counted.
    EXPECT_EQ(fake::ListenCount(), 1);
}

TEST_F(RunNowTest, OnlyTheRunThatHoldsTheLockListens)
{
    // Another run holds the lock from the outset, so Run returns at once and no stop needs to be
    // queued. A second listener on the same directory could otherwise take requests meant for the
    // run that does the work.
    fake::HoldDirectoryLock(kDirectory);
    fake::SetFile(kTable, "* * * * job\n");
    EXPECT_EQ(Run(), RunEnd::AlreadyRunning);
    EXPECT_EQ(fake::ListenCount(), 0);
    EXPECT_FALSE(fake::Listening());
}

}  // namespace
