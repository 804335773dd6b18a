/*
 * Asks the running scheduler to start one entry now, and turns its answers into console messages
 * and an exit status. RunEntryNow checks the arguments and holds the program folder while Ask
 * works. Ask reads the entry's text from its file, connects, and sends the text along with the
 * entry's number. SayAnswers then takes the first answer and, when the request waits, a second one
 * that tells how the job ended. A failure is printed where it is found, and the functions above it
 * only pass its status on.
 */
#include "framework/run_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command_words.h"
#include "framework/messages.h"
#include "framework/service_names.h"
#include "platform/platform.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_files.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_request.h"
#include "scheduler/settings_file.h"
#include "scheduler/startup_list.h"
#include "scheduler/table_scan.h"
#include "scheduler/table_text.h"

namespace {

// The system's reason for the last failure, as the console shows it.
std::string Reason(uint32_t code)
{
    char reason[256];
    PlatformDescribeError(code, reason, sizeof reason);
    // The returned string owns a copy, since `reason` ends with this call. Callers use its c_str()
    // within the same printf statement, while the temporary still lives.
    return reason;
}

// The entry's text as this command reads it, into `request`; 0 when it was
// read, else the exit status, its message printed. A line of the fleet
// table is read byte for byte, as the fleet's scan reads it.
int ReadTableLine(const ProgramFiles& files, RunRequest* request)
{
    const bool fleet = request->entry.kind == EntryKind::FleetLine;
    const char* path = fleet ? files.fleetTable : files.table;
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(path, FileUse::Table, &verdict);
    if (file == kNoFile) {
        std::printf(kConsoleRunCannotRead, path, Reason(verdict.error).c_str());
        return kRunExitUnreadable;
    }
    ContentBuffer content;
    ConvertedTable converted;
    // Null stands for a table that was not read: the checks below rely on it, so `text` may be set
    // only after a successful read.
    const char* text = nullptr;
    size_t length = 0;
    uint64_t size = 0;
    // A table written in Unicode is read in the code page, as the scheduler reads it.
    TableContent read = fleet ? ReadTableContent(file, &content, &length, &size)
                              : ReadTableText(file, &content, &converted, &text, &length, &size);
    // Taken before the file is closed, because closing it may replace the last error.
    uint32_t error = PlatformLastError();
    PlatformCloseFile(file);
    if (fleet && read == TableContent::Read) {
        text = content.data;
    }
    const char* line = nullptr;
    size_t lineLength = 0;
    int status = 0;
    // Tested before the null check, so that a table that is too large gets its own message and not
    // the system's reason for some failure.
    if (read == TableContent::TooLarge) {
        std::printf(kConsoleRunTooLarge, path);
        status = kRunExitUnreadable;
    } else if (text == nullptr) {
        std::printf(kConsoleRunCannotRead, path, Reason(error).c_str());
        status = kRunExitUnreadable;
    } else if (!FindNumberedTableLine(text, length, request->entry.number, &line, &lineLength)) {
        std::printf(kConsoleRunNoSuchLine, path, request->entry.number);
        status = kRunExitNoSuchEntry;
    } else {
        // The length is that of the whole line, even where the text below is cut to kRunTextSize -
        // 1 characters. A length above that limit therefore shows that the text is not complete.
        request->length = static_cast<uint32_t>(lineLength);
        size_t kept = lineLength < kRunTextSize - 1 ? lineLength : kRunTextSize - 1;
        std::memcpy(request->text, line, kept);
        request->text[kept] = '\0';
    }
    // `line` points into one of these two buffers, so they are released only after the copy into
    // the request. Every outcome since the read comes through here.
    ReleaseContentBuffer(&content);
    ReleaseConvertedTable(&converted);
    return status;
}

// Does for a startup key what ReadTableLine does for a line of a table: fills in the request's
// text and length and returns 0, or prints the message and returns the exit status.
int ReadStartupKey(const ProgramFiles& files, RunRequest* request)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(files.settings, FileUse::Settings, &verdict);
    // A missing settings file is no failure at this point and goes on without a handle; another
    // error ends the command here.
    if (file == kNoFile && !PlatformErrorMeansMissing(verdict.error)) {
        std::printf(kConsoleRunCannotRead, files.settings, Reason(verdict.error).c_str());
        return kRunExitUnreadable;
    }
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(file, files.settings, &settings, &size)) {
        std::printf(kConsoleRunTooLarge, files.settings);
        return kRunExitUnreadable;
    }
    StartupKey key;
    StartupValue value;
    bool found = ReadStartupValue(settings, static_cast<int>(request->entry.number), key, value);
    PlatformCloseSettings(settings);
    if (!found) {
        std::printf(kConsoleRunNoSuchKey, files.settings, request->entry.number);
        return kRunExitNoSuchEntry;
    }
    // Cuts a value that is too long, while the length below stays that of the whole value, as for
    // a table line.
    std::snprintf(request->text, sizeof request->text, "%s", value);
    request->length = static_cast<uint32_t>(std::strlen(value));
    return 0;
}

// What the end of a job makes of the exit status, said first.
int SayEnd(const RunAnswer& end)
{
    char seconds[32];
    // A negative time counts as 0, so that neither part below can be negative. 12345 milliseconds
    // are split into 12 and 345.
    int64_t milliseconds = end.milliseconds < 0 ? 0 : end.milliseconds;
    std::snprintf(seconds, sizeof seconds, kLogRunSeconds, milliseconds / 1000, static_cast<int>(milliseconds % 1000));
    // Sized for the format and the longest text together, so nothing is cut. It stays empty when
    // the answer names no output, and then adds nothing to the messages below.
    char output[sizeof kConsoleRunOutputAt + sizeof end.text] = "";
    if (end.text[0] != '\0') {
        std::snprintf(output, sizeof output, kConsoleRunOutputAt, end.text);
    }
    if (end.timedOut) {
        std::printf("%s", kConsoleRunTimedOut);
    }
    if (end.signaled) {
        // Follows the shells' custom for a job ended by a signal: signal 9 gives the exit status
        // 137.
        int status = 128 + static_cast<int>(end.code);
        std::printf(kConsoleRunEndedBySignal, end.code, end.signalName, seconds, output, status);
        return status;
    }
    char code[32];
    // The code is passed twice to serve both formats; printf ignores arguments that a format does
    // not use.
    std::snprintf(code, sizeof code, end.code >= kLogExitCodeHexFrom ? kLogExitCodeWithHex : kLogExitCode, end.code,
                  end.code);
    std::printf(kConsoleRunEnded, code, seconds, output);
    return static_cast<int>(end.code);
}

// What the first answer says, and the exit status it gives; with a watched
// start of -wait, the end's.
int SayAnswers(RequestConnection connection, const RunRequest& request, const ProgramFiles& files,
               const char* entryName)
{
    char message[kRequestMessageSize];
    size_t length = 0;
    RunAnswer answer;
    if (!PlatformReceiveAnswer(connection, message, sizeof message, &length)) {
        std::printf("%s", kConsoleRunNoAnswer);
        return kRunExitNoAnswer;
    }
    if (!ParseRunAnswer(message, length, &answer)) {
        std::printf(kConsoleRunNotUnderstood, files.directory);
        return kRunExitNoAnswer;
    }
    bool key = request.entry.kind == EntryKind::StartupList;
    bool fleet = request.entry.kind == EntryKind::FleetLine;
    switch (answer.kind) {
    // The one answer that leaves the switch and goes on to the waiting below; the others return
    // their own status at once.
    case RunAnswerKind::Started:
        std::printf(kConsoleRunStarted, entryName, answer.text);
        if (fleet) {
            std::printf("%s", kConsoleRunFleetLineHere);
        }
        break;
    case RunAnswerKind::Skipped:
        std::printf(kConsoleRunSkipped, entryName, answer.text);
        return kRunExitSkipped;
    case RunAnswerKind::StartFailed:
        std::printf(kConsoleRunStartFailed, entryName, answer.text);
        return kRunExitStartFailed;
    case RunAnswerKind::NoSuchEntry:
        std::printf(key     ? kConsoleRunNoSuchKeyNow
                    : fleet ? kConsoleRunNoSuchFleetLineNow
                            : kConsoleRunNoSuchLineNow,
                    entryName);
        return kRunExitNoSuchEntry;
    case RunAnswerKind::NotAnEntry:
        std::printf(kConsoleRunNotAnEntry, entryName);
        return kRunExitNotAnEntry;
    case RunAnswerKind::Changed:
        std::printf(key ? kConsoleRunKeyChanged : kConsoleRunLineChanged, entryName);
        return kRunExitChanged;
    case RunAnswerKind::NotAllowed:
        std::printf(kConsoleRunNotAllowed, files.directory);
        return kRunExitNotAllowed;
    case RunAnswerKind::TableUnreadable:
        std::printf("%s", fleet ? kConsoleRunFleetTableUnread : kConsoleRunTableUnread);
        return kRunExitUnreadable;
    case RunAnswerKind::Stopped:
        std::printf("%s", kConsoleRunStopped);
        return kRunExitNoAnswer;
    // The end of a job makes no sense as the first answer, before its start was told, so it is
    // treated like an answer that could not be read.
    case RunAnswerKind::Ended:
    case RunAnswerKind::NotUnderstood:
        std::printf(kConsoleRunNotUnderstood, files.directory);
        return kRunExitNoAnswer;
    }
    if (!request.wait) {
        return 0;
    }
    // The job has started, but its end will not be told, so the command does not wait for a second
    // answer and cannot give the job's status.
    if (!answer.watched) {
        std::printf("%s", kConsoleRunUnwatched);
        return kRunExitNoAnswer;
    }
    RunAnswer end;
    if (!PlatformReceiveAnswer(connection, message, sizeof message, &length)) {
        std::printf("%s", kConsoleRunNoAnswer);
        return kRunExitNoAnswer;
    }
    // Only an end or a stop of the scheduler fits here; a second Started, for example, is refused
    // even though it parses.
    if (!ParseRunAnswer(message, length, &end) ||
        (end.kind != RunAnswerKind::Ended && end.kind != RunAnswerKind::Stopped)) {
        std::printf(kConsoleRunNotUnderstood, files.directory);
        return kRunExitNoAnswer;
    }
    if (end.kind == RunAnswerKind::Stopped) {
        std::printf("%s", kConsoleRunStopped);
        return kRunExitNoAnswer;
    }
    return SayEnd(end);
}

// Takes the request from the file to the scheduler and returns the exit status. The entry is read
// before connecting, so a wrong number is reported even when no scheduler runs.
int Ask(const ProgramFiles& files, RunRequest* request)
{
    int status =
        request->entry.kind == EntryKind::StartupList ? ReadStartupKey(files, request) : ReadTableLine(files, request);
    if (status != 0) {
        return status;
    }
    char entryName[sizeof kRunLineName + kPathSize + 16];
    const bool key = request->entry.kind == EntryKind::StartupList;
    const char* file = key                                           ? files.settings
                       : request->entry.kind == EntryKind::FleetLine ? files.fleetTable
                                                                     : files.table;
    std::snprintf(entryName, sizeof entryName, key ? kRunKeyName : kRunLineName, request->entry.number, file);
    RequestServer server;
    ConnectResult result;
    RequestConnection connection = PlatformConnectToScheduler(ProgramFolder(), &server, &result);
    // Kept at once, since later calls, printing among them, may change the last error before the
    // Failed case shows it.
    uint32_t error = PlatformLastError();
    switch (result) {
    case ConnectResult::Connected:
        break;
    case ConnectResult::NoScheduler:
        std::printf(kConsoleRunNoScheduler, files.directory);
        return kRunExitNoScheduler;
    case ConnectResult::NotAllowed:
        std::printf(kConsoleRunNotAllowed, files.directory);
        return kRunExitNotAllowed;
    case ConnectResult::NotTheScheduler:
        // Without a process number there is no process or image to show, so this message names the
        // account alone.
        if (server.pid == 0) {
            std::printf(kConsoleRunNotAnEndpoint, files.directory, server.account);
        } else {
            std::printf(kConsoleRunNotTheScheduler, files.directory, server.pid, server.account, server.image);
        }
        return kRunExitNotTheScheduler;
    case ConnectResult::Failed:
        std::printf(kConsoleRunUnreachable, files.directory, Reason(error).c_str());
        return kRunExitNoAnswer;
    }
    char message[kRequestMessageSize];
    size_t length = MakeRunRequest(*request, message, sizeof message);
    // A length of 0 means that no message was made, and then nothing is sent.
    if (length == 0 || !PlatformSendRequest(connection, message, length)) {
        error = PlatformLastError();
        PlatformCloseConnection(connection);
        std::printf(kConsoleRunUnreachable, files.directory, Reason(error).c_str());
        return kRunExitNoAnswer;
    }
    status = SayAnswers(connection, *request, files, entryName);
    // SayAnswers returns from many places and leaves the connection open, so it is closed here,
    // once for all of them.
    PlatformCloseConnection(connection);
    return status;
}

}  // namespace

// Takes the entry's target and, optionally, the word for waiting; returns the exit status of the
// command.
int RunEntryNow(int count, char* arguments[])
{
    RunRequest request{};
    // The count is tested before each argument is read, so neither is touched when it is not
    // there. An unknown second word or a third argument leads to the usage text.
    bool understood = count >= 1 && ParseRunTarget(arguments[0], &request.entry) &&
                      (count == 1 || (count == 2 && SelectsCommandWord(arguments[1], kWordWait)));
    if (!understood) {
        std::printf(kConsoleRunUsage, kServiceName, kServiceName, kServiceName);
        std::fflush(stdout);
        return kRunExitUsage;
    }
    // A second argument has passed the check above as the word for waiting, so the count alone
    // decides.
    request.wait = count == 2;
    ProgramFiles files;
    int status = 0;
    if (!ResolveProgramFiles(&files)) {
        std::printf(kConsoleDirectoryTooLong, static_cast<int>(kPathSize - 1));
        status = kRunExitNoScheduler;
    } else if (!HoldProgramFolder(files.directory)) {
        std::printf(kConsoleRunFolderUnusable, files.directory, Reason(PlatformLastError()).c_str());
        status = kRunExitNoScheduler;
    } else {
        // Needs the folder held above, because Ask connects by way of ProgramFolder(). With
        // waiting, the folder stays held until the last answer has come or failed.
        status = Ask(files, &request);
        ReleaseProgramFolder();
    }
    // Output to a file or pipe is buffered, so it is pushed out here before the caller goes on
    // with the status.
    std::fflush(stdout);
    return status;
}
