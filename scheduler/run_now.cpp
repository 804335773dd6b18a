#include "scheduler/run_now.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/command_launch.h"
#include "scheduler/fleet_table.h"
#include "scheduler/guarded_files.h"
#include "scheduler/job_supervision.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_request.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/startup_list.h"
#include "scheduler/table_entries.h"
#include "scheduler/table_scan.h"
#include "scheduler/table_text.h"

namespace {

// Whether requests cannot be taken, as the log last said.
bool gUnavailableSaid = false;
// The connection that waits for each job's end.
std::unordered_map<JobId, RequestId> gWaiting;
// While a start for one who waits is under way, the outcomes taken meanwhile:
// a job that ends at once may end before its start has been answered.
bool gInStart = false;
std::vector<std::pair<JobOutcome, bool>> gEndedInStart;

using WhoText = char[sizeof kLogAskerWithUid + sizeof RequestCaller::account + 24];

void DescribeCaller(const RequestCaller& caller, WhoText& who)
{
    if (caller.hasUid) {
        std::snprintf(who, sizeof who, kLogAskerWithUid, caller.account, caller.uid, caller.pid);
    } else {
        std::snprintf(who, sizeof who, kLogAsker, caller.account, caller.pid);
    }
}

void Send(RequestId id, const RunAnswer& answer)
{
    char message[kRequestMessageSize];
    size_t length = MakeRunAnswer(answer, message, sizeof message);
    if (length > 0) {
        PlatformAnswerRequest(id, message, length);
    }
}

RunAnswer AnswerOf(RunAnswerKind kind, const char* text = "")
{
    RunAnswer answer{};
    answer.kind = kind;
    std::snprintf(answer.text, sizeof answer.text, "%s", text);
    return answer;
}

// The last answer of a request, and the end of its connection.
void Finish(RequestId id, const RunAnswer& answer)
{
    Send(id, answer);
    PlatformEndRequest(id);
}

void AnswerEnd(RequestId id, const JobOutcome& outcome, bool timedOut)
{
    RunAnswer answer = AnswerOf(RunAnswerKind::Ended, outcome.output ? outcome.outputFile : "");
    answer.signaled = outcome.signaled;
    answer.timedOut = timedOut;
    answer.code = outcome.code;
    answer.milliseconds = outcome.milliseconds;
    std::snprintf(answer.signalName, sizeof answer.signalName, "%s", outcome.signaled ? outcome.signalName : "");
    Finish(id, answer);
}

// The outcome listener: the end of a job someone waits for.
void TakeOutcome(const JobOutcome& outcome, bool timedOut)
{
    if (gInStart) {
        gEndedInStart.push_back({outcome, timedOut});
    }
    auto waiting = gWaiting.find(outcome.id);
    if (waiting != gWaiting.end()) {
        RequestId id = waiting->second;
        gWaiting.erase(waiting);
        AnswerEnd(id, outcome, timedOut);
    }
}

void SayRefusal(const WhoText& who, const EntryRef& entry, const char* why)
{
    char target[32];
    std::snprintf(target, sizeof target,
                  entry.kind == EntryKind::StartupList ? kLogRequestKey
                  : entry.kind == EntryKind::FleetLine ? kLogRequestFleetLine
                                                       : kLogRequestLine,
                  entry.number);
    char message[sizeof kLogRequestRefused + sizeof who + sizeof target + 128];
    std::snprintf(message, sizeof message, kLogRequestRefused, who, target, why);
    WriteLog(message);
}

bool SameText(const RunRequest& request, const char* text, size_t length)
{
    size_t compared = length < kRunTextSize - 1 ? length : kRunTextSize - 1;
    return length == request.length && std::memcmp(text, request.text, compared) == 0;
}

// Starts the entry through the door and answers what came of it.
void StartAskedFor(RequestId id, const RunRequest& request, const char* command, std::string_view text,
                   uint32_t occurrence, const WhoText& who)
{
    StartReport report;
    gInStart = request.wait;
    gEndedInStart.clear();
    LaunchAndReport(command, {request.entry, text, occurrence, who}, &report);
    gInStart = false;
    switch (report.end) {
    case StartEnd::Skipped:
        Finish(id, AnswerOf(RunAnswerKind::Skipped, report.detail));
        return;
    case StartEnd::Failed: {
        RunAnswer answer = AnswerOf(RunAnswerKind::StartFailed, report.detail);
        answer.code = report.error;
        Finish(id, answer);
        return;
    }
    case StartEnd::Started:
        break;
    }
    RunAnswer started = AnswerOf(RunAnswerKind::Started, command);
    started.watched = request.wait && report.job != kNoJob;
    if (!started.watched) {
        Finish(id, started);
        return;
    }
    Send(id, started);
    for (const auto& [outcome, timedOut] : gEndedInStart) {
        if (outcome.id == report.job) {
            AnswerEnd(id, outcome, timedOut);
            gEndedInStart.clear();
            return;
        }
    }
    gEndedInStart.clear();
    gWaiting[report.job] = id;
}

// A line of the table (or of the fleet table), read anew; started while its
// text is the one asked. A fleet line starts on this host without a claim.
void StartTableLine(RequestId id, const RunRequest& request, const char* tablePath, const WhoText& who)
{
    const bool fleet = request.entry.kind == EntryKind::FleetLine;
    FileHandle table = fleet ? OpenFleetTable(tablePath) : OpenScheduleTable(tablePath);
    ContentBuffer content;
    ConvertedTable converted;
    const char* text = nullptr;
    size_t length = 0;
    uint64_t size = 0;
    // A table written in Unicode is read in the code page, as the scan reads
    // it; the fleet table byte for byte, as its scan reads it.
    TableContent read = TableContent::Unreadable;
    if (table != kNoFile && fleet) {
        read = ReadTableContent(table, &content, &length, &size);
        text = read == TableContent::Read ? content.data : nullptr;
    } else if (table != kNoFile) {
        read = ReadTableText(table, &content, &converted, &text, &length, &size);
    }
    if (read == TableContent::Unreadable && table != kNoFile) {
        NoteTableUnreadable(tablePath, PlatformLastError(), fleet ? GuardedFile::FleetTable : GuardedFile::Table);
    }
    const char* line = nullptr;
    size_t lineLength = 0;
    std::vector<TableEntry> entries;
    if (text != nullptr) {
        ListTableEntries(text, length, &entries);
    }
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const TableEntry& listed) { return listed.line == request.entry.number; });
    if (text == nullptr) {
        SayRefusal(who, request.entry, fleet ? kLogRequestFleetTableUnread : kLogRequestTableUnread);
        Finish(id, AnswerOf(RunAnswerKind::TableUnreadable));
    } else if (!FindNumberedTableLine(text, length, request.entry.number, &line, &lineLength)) {
        SayRefusal(who, request.entry, fleet ? kLogRequestNoSuchFleetLine : kLogRequestNoSuchLine);
        Finish(id, AnswerOf(RunAnswerKind::NoSuchEntry));
    } else if (!SameText(request, line, lineLength)) {
        SayRefusal(who, request.entry, kLogRequestLineChanged);
        Finish(id, AnswerOf(RunAnswerKind::Changed));
    } else if (entry == entries.end()) {
        SayRefusal(who, request.entry, kLogRequestNotAnEntry);
        Finish(id, AnswerOf(RunAnswerKind::NotAnEntry));
    } else {
        // The table stays open until its command is started, as in a scan.
        // Its state is the line's, known by its text and its occurrence among
        // the lines of that text.
        StartAskedFor(id, request, entry->command.c_str(), entry->text, entry->occurrence, who);
    }
    ReleaseContentBuffer(&content);
    ReleaseConvertedTable(&converted);
    if (table != kNoFile) {
        PlatformCloseFile(table);
    }
}

// A key of the startup list, as the run read it at its start: the settings
// count from a start of the scheduler on, a start asked for too.
void StartStartupKey(RequestId id, const RunRequest& request, const WhoText& who)
{
    const char* value = StartupValueRead(request.entry.number);
    if (value == nullptr) {
        SayRefusal(who, request.entry, kLogRequestNoSuchKey);
        Finish(id, AnswerOf(RunAnswerKind::NoSuchEntry));
    } else if (!SameText(request, value, std::strlen(value))) {
        SayRefusal(who, request.entry, kLogRequestKeyChanged);
        Finish(id, AnswerOf(RunAnswerKind::Changed));
    } else {
        StartAskedFor(id, request, value, value, 0, who);
    }
}

void Serve(const Request& request, const char* tablePath, const char* fleetTablePath)
{
    WhoText who;
    DescribeCaller(request.caller, who);
    char message[sizeof kLogRequestNotAllowed + sizeof who];
    if (!request.caller.mayAsk) {
        std::snprintf(message, sizeof message, kLogRequestNotAllowed, who);
        WriteLog(message);
        Finish(request.id, AnswerOf(RunAnswerKind::NotAllowed));
        return;
    }
    RunRequest asked;
    if (!ParseRunRequest(request.message, request.length, &asked)) {
        std::snprintf(message, sizeof message, kLogRequestNotUnderstood, who);
        WriteLog(message);
        Finish(request.id, AnswerOf(RunAnswerKind::NotUnderstood));
        return;
    }
    if (asked.entry.kind == EntryKind::StartupList) {
        StartStartupKey(request.id, asked, who);
    } else {
        StartTableLine(request.id, asked, asked.entry.kind == EntryKind::FleetLine ? fleetTablePath : tablePath, who);
    }
}

// Said once when requests cannot be taken, and once when they can again.
// A folder that is gone says nothing of its own: the requests come back with
// it, as its table does.
void SayListening(bool listening, uint32_t error)
{
    if (!listening && PlatformErrorMeansMissing(error)) {
        return;
    }
    if (!listening && !gUnavailableSaid) {
        char reason[256];
        PlatformDescribeError(error, reason, sizeof reason);
        char message[sizeof kLogRequestsUnavailable + sizeof reason];
        std::snprintf(message, sizeof message, kLogRequestsUnavailable, reason);
        WriteLog(message);
    } else if (listening && gUnavailableSaid) {
        WriteLog(kLogRequestsAvailable);
    }
    gUnavailableSaid = !listening;
}

}  // namespace

void BeginRunRequests()
{
    gUnavailableSaid = false;
    gWaiting.clear();
    ListenToOutcomes(TakeOutcome);
    bool listening = PlatformListenForRequests(ProgramFolder());
    SayListening(listening, listening ? 0 : PlatformLastError());
}

void KeepRunRequests()
{
    bool listening = PlatformKeepListening(ProgramFolder());
    SayListening(listening, listening ? 0 : PlatformLastError());
}

void ServeRunRequests(const char* tablePath, const char* fleetTablePath)
{
    Request request;
    while (PlatformTakeRequest(&request)) {
        Serve(request, tablePath, fleetTablePath);
    }
}

void EndRunRequests()
{
    for (const auto& [job, id] : gWaiting) {
        Finish(id, AnswerOf(RunAnswerKind::Stopped));
    }
    gWaiting.clear();
    ListenToOutcomes(nullptr);
    PlatformStopListening();
}
