// VeskNT -run on the command's side, against a server the test scripts: what
// it reads and sends, what it says of each answer, and its exit status.
#include "framework/run_command.h"

#include <string>
#include <vector>

#include "scheduler/run_request.h"
#include "scheduler_fixture.h"
#include "unicode_text.h"

namespace {

// A test puts the table or the settings into the fake file system, scripts the scheduler's side
// with Serving and calls RunCommand. It then compares the exit status and the printed text, and
// reads the request back through Sent or checks that none went out.
class RunCommandTest : public SchedulerTest {
protected:
    // Builds one answer as the bytes that go over the connection, by the same MakeRunAnswer that
    // the protocol header offers, so the command has to parse a real message. The defaults suit
    // answers that carry nothing but their kind; `watched` must be set on a Started answer if the
    // command is to wait for the end.
    static std::string Answer(RunAnswerKind kind, const char* text = "", uint32_t code = 0, bool watched = false,
                              bool signaled = false, const char* signalName = "", bool timedOut = false)
    {
        RunAnswer answer{};
        answer.kind = kind;
        answer.code = code;
        answer.watched = watched;
        answer.signaled = signaled;
        answer.timedOut = timedOut;
        // Fixed, so that the texts expected of an ended job can say "after 1.234 s".
        answer.milliseconds = 1234;
        std::snprintf(answer.signalName, sizeof answer.signalName, "%s", signalName);
        std::snprintf(answer.text, sizeof answer.text, "%s", text);
        char message[kRequestMessageSize];
        // The value returned by MakeRunAnswer is the message's length; the string is built from it
        // and not up to the first NUL, so the message is kept whole whatever bytes it holds.
        return std::string(message, MakeRunAnswer(answer, message, sizeof message));
    }

    // The scheduler answers every request with `answers`.
    static void Serving(std::vector<std::string> answers)
    {
        // The list is captured by value because the fake calls the function later, when the
        // parameter is gone. Several answers come in order for one request, as a start and then an
        // end; an empty list stands for a connection that ends without an answer.
        fake::SetRequestServer(ConnectResult::Connected, RequestServer{},
                               [answers](const std::string&) { return answers; });
    }

    // Runs -run with `arguments`; its exit status, what it printed in `out`.
    static int RunCommand(std::vector<std::string> arguments, std::string* out)
    {
        // RunEntryNow takes argv-style pointers to writable characters. They point into the
        // strings of `arguments`, a copy owned by this call, so that vector must not grow or be
        // changed until the command has returned.
        std::vector<char*> pointers;
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        ::testing::internal::CaptureStdout();
        // Only the words after -run are passed, without the program's name, and no null pointer
        // closes the array: the count alone bounds it. It is 0 when no entry is named.
        int status = RunEntryNow(static_cast<int>(pointers.size()), pointers.data());
        *out = ::testing::internal::GetCapturedStdout();
        return status;
    }

    // The one request sent, parsed back with the protocol's own ParseRunRequest. It fails the test
    // if there was none or more than one, so a test that runs the command twice has to reset the
    // fake in between.
    static RunRequest Sent()
    {
        // Zeroed, so that the caller compares defined values even when nothing was sent.
        RunRequest request{};
        EXPECT_EQ(fake::RequestsSent().size(), 1u);
        // An ASSERT cannot be used in a function that returns a value, and the EXPECT above goes
        // on after a failure; without this check back() would be called on an empty list.
        if (!fake::RequestsSent().empty()) {
            const std::string& message = fake::RequestsSent().back();
            EXPECT_TRUE(ParseRunRequest(message.data(), message.size(), &request));
        }
        return request;
    }
};

TEST_F(RunCommandTest, ItSendsTheLineAsItReadsItAndSaysWhatStarted)
{
    fake::SetFile(kTable, "# nightly\r\n0 8 * * \"cmd /c backup\"\r\n");
    Serving({Answer(RunAnswerKind::Started, "cmd /c backup")});
    std::string out;
    EXPECT_EQ(RunCommand({"2"}, &out), 0);
    EXPECT_EQ(out, "Started line 2 of C:\\Vesk\\VeskNT.tab: \"cmd /c backup\".\n");
    RunRequest request = Sent();
    EXPECT_EQ(request.entry.kind, EntryKind::TableLine);
    EXPECT_EQ(request.entry.number, 2u);
    EXPECT_FALSE(request.wait);
    // The text is taken by its length, not up to a NUL. It is the whole line, times and quotes
    // included, which lets the scheduler see whether it reads the same line under that number.
    EXPECT_EQ(std::string(request.text, request.length), "0 8 * * \"cmd /c backup\"");
}

TEST_F(RunCommandTest, ALineOfATableWrittenInUnicodeIsSentInTheCodePageAsTheSchedulerReadsIt)
{
    // The file holds U+00E9 as two bytes; the request below must carry it as the single byte E9.
    fake::SetFile(kTable, Utf16Le(u"# nightly\r\n0 8 * * \"caf\u00E9 /b\"\r\n"));
    Serving({Answer(RunAnswerKind::Started, "caf\xE9 /b")});
    std::string out;
    EXPECT_EQ(RunCommand({"2"}, &out), 0);
    RunRequest request = Sent();
    EXPECT_EQ(request.entry.number, 2u);
    EXPECT_EQ(std::string(request.text, request.length), "0 8 * * \"caf\xE9 /b\"");
}

// A fleet line is read from the fleet table byte for byte, as its scan
// reads it, and the start it answers runs on this host.
TEST_F(RunCommandTest, AFleetLineIsSentFromTheFleetTableAndSaidToRunHere)
{
    fake::SetFile(kTable, "0 8 * * local.cmd\n0 9 * * other.cmd\n");
    // The byte E9 before a dot is no valid UTF-8, so an attempt to decode the line on the way
    // would show in the text sent.
    fake::SetFile("C:\\Vesk\\VeskNT.fleet.tab", "# fleet\r\n0 3 * * \"caf\xE9.cmd\"\r\n");
    Serving({Answer(RunAnswerKind::Started, "caf\xE9.cmd")});
    std::string out;
    EXPECT_EQ(RunCommand({"f2"}, &out), 0);
    EXPECT_EQ(out, "Started line 2 of C:\\Vesk\\VeskNT.fleet.tab: \"caf\xE9.cmd\".\n"
                   "It runs on this host, without a claim of the fleet.\n");
    RunRequest request = Sent();
    EXPECT_EQ(request.entry.kind, EntryKind::FleetLine);
    EXPECT_EQ(request.entry.number, 2u);
    EXPECT_EQ(std::string(request.text, request.length), "0 3 * * \"caf\xE9.cmd\"");

    // Starts afresh: the request recorded above has to be gone for the check at the end, and the
    // fleet table now has one line only.
    fake::Reset("2026-12-22 10:05:30");
    fake::SetFile("C:\\Vesk\\VeskNT.fleet.tab", "# fleet\n");
    // The letter before the number counts in either case: f2 above, F2 here.
    EXPECT_EQ(RunCommand({"F2"}, &out), kRunExitNoSuchEntry);
    EXPECT_EQ(out, "C:\\Vesk\\VeskNT.fleet.tab has no line 2, so nothing was asked.\n");
    EXPECT_TRUE(fake::RequestsSent().empty());
}

TEST_F(RunCommandTest, AKeySendsItsValueAsTheSettingsReaderGivesIt)
{
    // Section and key are written in another case than the command names them, and still match.
    // The quotes enclose only the first word, so they belong to the value and are sent; the blanks
    // around the value are not.
    fake::SetFile(kSettings, "[startup]\r\nrun3 = \"boot\" -x \r\n");
    // The start says that the job is watched, so the command waits for the second answer and takes
    // its exit status, 0, from there.
    Serving({Answer(RunAnswerKind::Started, "boot\" -x", 0, true), Answer(RunAnswerKind::Ended, "", 0)});
    std::string out;
    EXPECT_EQ(RunCommand({"Run3", "-wait"}, &out), 0);
    RunRequest request = Sent();
    EXPECT_EQ(request.entry.kind, EntryKind::StartupList);
    EXPECT_EQ(request.entry.number, 3u);
    EXPECT_TRUE(request.wait);
    EXPECT_EQ(std::string(request.text, request.length), "\"boot\" -x");
}

TEST_F(RunCommandTest, WhatCannotBeAskedIsSaidAndNothingIsSent)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    // The four rows with wrong arguments share this text: they differ in what is wrong, not in
    // what is said.
    const std::string usage =
        "-run needs a line of the table as VeskNT -check numbers them, F and a line of the fleet table, or a key Run0 "
        "to Run31 of the startup list, and takes -wait after it: VeskNT -run 12, VeskNT -run F3, VeskNT -run Run3 "
        "-wait\n";
    // The first four rows fail on their arguments alone. The last two are well formed and fail on
    // the files: the table below has two lines, so 3 is one too many, and the settings have Run3
    // but no Run4.
    const Case cases[] = {
        {"no entry", {}, kRunExitUsage, usage},
        {"no number", {"twelve"}, kRunExitUsage, usage},
        {"another word after it", {"2", "-later"}, kRunExitUsage, usage},
        {"more after -wait", {"2", "-wait", "x"}, kRunExitUsage, usage},
        {"a line beyond the table",
         {"3"},
         kRunExitNoSuchEntry,
         "C:\\Vesk\\VeskNT.tab has no line 3, so nothing was asked.\n"},
        {"a key without a value",
         {"Run4"},
         kRunExitNoSuchEntry,
         "C:\\Vesk\\VeskNT.ini has no value for Run4 in section Startup, so nothing was asked.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a fresh fake, so that no file or request of the row before counts
        // in this one.
        fake::Reset("2026-12-22 10:05:30");
        fake::SetFile(kTable, "# nightly\n0 8 * * job\n");
        fake::SetFile(kSettings, "[Startup]\nRun3=boot\n");
        // A scheduler that would start the job is there, so an empty list of requests means that
        // the command itself held back, not that it had nobody to ask.
        Serving({Answer(RunAnswerKind::Started, "job")});
        std::string out;
        EXPECT_EQ(RunCommand(c.arguments, &out), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(fake::RequestsSent().empty());
    }
}

TEST_F(RunCommandTest, ATableItCannotReadIsSaidAndNothingIsAsked)
{
    std::string out;
    // No table was put into the fake file system, so reading it fails with error 2, and the
    // command ends before it has a line to send.
    EXPECT_EQ(RunCommand({"1"}, &out), kRunExitUnreadable);
    EXPECT_EQ(out, "C:\\Vesk\\VeskNT.tab cannot be read (not there (2)), so nothing was asked.\n");
    EXPECT_TRUE(fake::RequestsSent().empty());
}

TEST_F(RunCommandTest, WhatItMeetsInsteadOfTheSchedulerIsSaidAndNothingIsSent)
{
    struct Case {
        const char* name;
        ConnectResult result;
        int status;
        std::string out;
        // A default member at the end lets the rows leave it out. The one row that sets 0 stands
        // for something that no process serves; the command then words its message without a
        // process number or program.
        uint32_t pid = 77;
    };
    // The command can tell these apart before it sends anything: the result of connecting alone
    // picks the exit status, and for NotTheScheduler the process number picks between two texts
    // under the same status.
    const Case cases[] = {
        {"nothing listens", ConnectResult::NoScheduler, kRunExitNoScheduler,
         "No scheduler runs from C:\\Vesk\\, so nothing was started.\n"},
        {"the endpoint lets this account not in", ConnectResult::NotAllowed, kRunExitNotAllowed,
         "The scheduler that runs from C:\\Vesk\\ takes requests only from the system (natively root), the "
         "administrators from an elevated console, and the account it runs as; this account may not ask, so nothing "
         "was started.\n"},
        {"another process serves it", ConnectResult::NotTheScheduler, kRunExitNotTheScheduler,
         "What answers requests for C:\\Vesk\\ is not its scheduler but process 77 of CORP\\mallory "
         "(C:\\Users\\mallory\\squat.exe), so nothing was sent to it.\n"},
        {"something that no process serves in the socket's place", ConnectResult::NotTheScheduler,
         kRunExitNotTheScheduler,
         "What lies in place of the scheduler's socket in C:\\Vesk\\ is no socket but something of CORP\\mallory, "
         "so nothing was sent to it.\n",
         0},
        {"it cannot be reached", ConnectResult::Failed, kRunExitNoAnswer,
         "The scheduler that runs from C:\\Vesk\\ cannot be reached (access denied (5)).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        fake::SetFile(kTable, "0 8 * * job\n");
        // Filled in for each row, though only the texts for NotTheScheduler name the account, and
        // only the one with a process number names the program too.
        RequestServer server{};
        server.pid = c.pid;
        std::snprintf(server.account, sizeof server.account, "CORP\\mallory");
        std::snprintf(server.image, sizeof server.image, "C:\\Users\\mallory\\squat.exe");
        // It would answer with a start if it were asked, so a command that sent its request
        // regardless would be caught by the list of requests and by its output.
        fake::SetRequestServer(c.result, server, [](const std::string&) {
            return std::vector<std::string>{Answer(RunAnswerKind::Started, "job")};
        });
        std::string out;
        EXPECT_EQ(RunCommand({"1"}, &out), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(fake::RequestsSent().empty());
    }
}

TEST_F(RunCommandTest, EachAnswerIsSaidAndGivesItsExitStatus)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> answers;
        int status;
        std::string out;
    };
    // What is printed once a start is answered. Rows that go on to wait add their text to it,
    // because this line is out before the end is known.
    const std::string started = "Started line 1 of C:\\Vesk\\VeskNT.tab: \"job\".\n";
    // A job's own exit code is passed on, so 3 gives 3; a signal gives 128 and its number, 128 +
    // 15 = 143 for SIGTERM. NoSuchEntry and Changed are worded by the kind of entry, since the
    // table is read again while the scheduler runs but the settings only at its start. A message
    // that cannot be parsed, or an Ended where a Started belongs, counts as NotUnderstood. Without
    // -wait the command returns 0 after the start; with it, a start that is not watched or a
    // connection that ends early gives kRunExitNoAnswer.
    const Case cases[] = {
        {"skipped",
         {"1"},
         {Answer(RunAnswerKind::Skipped, "22.12.2026 10:06:00")},
         kRunExitSkipped,
         "Did not start line 1 of C:\\Vesk\\VeskNT.tab: its job still runs since 22.12.2026 10:06:00, and "
         "Overlap=skip starts no second one beside it.\n"},
        {"failed",
         {"1"},
         {Answer(RunAnswerKind::StartFailed, "not there (2)", 2)},
         kRunExitStartFailed,
         "Could not start line 1 of C:\\Vesk\\VeskNT.tab: not there (2)\n"},
        {"no such line now",
         {"1"},
         {Answer(RunAnswerKind::NoSuchEntry)},
         kRunExitNoSuchEntry,
         "The table that the scheduler reads now has no line 1 of C:\\Vesk\\VeskNT.tab, so nothing was started.\n"},
        {"no such key at the start",
         {"Run0"},
         {Answer(RunAnswerKind::NoSuchEntry)},
         kRunExitNoSuchEntry,
         "The startup list that the scheduler read at its start has no Run0 of C:\\Vesk\\VeskNT.ini (it reads the "
         "settings only then), so nothing was started.\n"},
        {"not an entry",
         {"1"},
         {Answer(RunAnswerKind::NotAnEntry)},
         kRunExitNotAnEntry,
         "The scheduler reads line 1 of C:\\Vesk\\VeskNT.tab as no entry (VeskNT -check says why), so nothing was "
         "started.\n"},
        {"a line changed",
         {"1"},
         {Answer(RunAnswerKind::Changed)},
         kRunExitChanged,
         "The scheduler reads line 1 of C:\\Vesk\\VeskNT.tab otherwise now: it changed as it was asked for, so "
         "nothing was started. Ask again.\n"},
        {"a key changed",
         {"Run0"},
         {Answer(RunAnswerKind::Changed)},
         kRunExitChanged,
         "The scheduler read Run0 of C:\\Vesk\\VeskNT.ini otherwise at its start, when it reads the settings: "
         "restart it for this value to count. Nothing was started.\n"},
        {"refused",
         {"1"},
         {Answer(RunAnswerKind::NotAllowed)},
         kRunExitNotAllowed,
         "The scheduler that runs from C:\\Vesk\\ takes requests only from the system (natively root), the "
         "administrators from an elevated console, and the account it runs as; this account may not ask, so nothing "
         "was started.\n"},
        {"the table unread",
         {"1"},
         {Answer(RunAnswerKind::TableUnreadable)},
         kRunExitUnreadable,
         "The scheduler does not read its table now (its log says why), so nothing was started.\n"},
        {"stopped",
         {"1"},
         {Answer(RunAnswerKind::Stopped)},
         kRunExitNoAnswer,
         "The scheduler stopped before it answered; a job it started runs on.\n"},
        {"not understood",
         {"1"},
         {Answer(RunAnswerKind::NotUnderstood)},
         kRunExitNoAnswer,
         "The scheduler that runs from C:\\Vesk\\ does not read this request (is it another version of VeskNT?); "
         "nothing was started.\n"},
        {"an answer that is none",
         {"1"},
         {"HTTP/1.0 200 OK\r\n"},
         kRunExitNoAnswer,
         "The scheduler that runs from C:\\Vesk\\ does not read this request (is it another version of VeskNT?); "
         "nothing was started.\n"},
        {"an end where a start belongs",
         {"1"},
         {Answer(RunAnswerKind::Ended)},
         kRunExitNoAnswer,
         "The scheduler that runs from C:\\Vesk\\ does not read this request (is it another version of VeskNT?); "
         "nothing was started.\n"},
        {"no answer", {"1"}, {}, kRunExitNoAnswer, "The scheduler ended the request without an answer.\n"},
        {"started, not waited for", {"1"}, {Answer(RunAnswerKind::Started, "job", 0, true)}, 0, started},
        {"started and ended with 3",
         {"1", "-wait"},
         {Answer(RunAnswerKind::Started, "job", 0, true), Answer(RunAnswerKind::Ended, "", 3)},
         3,
         started + "It ended with exit code 3 after 1.234 s.\n"},
        {"ended with a code of the system and output",
         {"1", "/WAIT"},
         {Answer(RunAnswerKind::Started, "job", 0, true),
          Answer(RunAnswerKind::Ended, "C:\\Vesk\\Output\\20261222-1005-line1.txt", 0xC0000005u)},
         static_cast<int>(0xC0000005u),
         started + "It ended with exit code 3221225477 (0xC0000005) after 1.234 s; its output is in "
                   "\"C:\\Vesk\\Output\\20261222-1005-line1.txt\".\n"},
        {"ended by a signal at its time limit",
         {"1", "-wait"},
         {Answer(RunAnswerKind::Started, "job", 0, true),
          Answer(RunAnswerKind::Ended, "", 15, false, true, "SIGTERM", true)},
         143,
         started + "It reached its time limit and was ended: It was ended by signal 15 (SIGTERM) after 1.234 s; the "
                   "exit status is 143, 128 and the signal.\n"},
        {"started, but not watched",
         {"1", "-wait"},
         {Answer(RunAnswerKind::Started, "job", 0, false)},
         kRunExitNoAnswer,
         started + "Its end cannot be waited for: the system could not watch the job, which runs on.\n"},
        {"the scheduler stopped before the end",
         {"1", "-wait"},
         {Answer(RunAnswerKind::Started, "job", 0, true), Answer(RunAnswerKind::Stopped)},
         kRunExitNoAnswer,
         started + "The scheduler stopped before it answered; a job it started runs on.\n"},
        {"the connection ended before the end",
         {"1", "-wait"},
         {Answer(RunAnswerKind::Started, "job", 0, true)},
         kRunExitNoAnswer,
         started + "The scheduler ended the request without an answer.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset("2026-12-22 10:05:30");
        fake::SetFile(kTable, "0 8 * * job\n");
        // Needed for the rows that name Run0: without a value the command would end with
        // kRunExitNoSuchEntry by itself, the same status as one of those rows but with another
        // text.
        fake::SetFile(kSettings, "[Startup]\nRun0=job\n");
        Serving(c.answers);
        std::string out;
        // For 0xC0000005 the status is compared as an int, where the same 32 bits read as
        // -1073741819, while the text gives the code unsigned, as 3221225477.
        EXPECT_EQ(RunCommand(c.arguments, &out), c.status);
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
