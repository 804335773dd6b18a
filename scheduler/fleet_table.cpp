#include "scheduler/fleet_table.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/catch_up.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_state.h"
#include "scheduler/fleet_key.h"
#include "scheduler/fleet_store.h"
#include "scheduler/guarded_files.h"
#include "scheduler/job_supervision.h"
#include "scheduler/log_messages.h"
#include "scheduler/metrics_file.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/state_keeping.h"
#include "scheduler/table_scan.h"

namespace {

// A line due at a tick, as the scan found it.
struct FleetDue {
    uint32_t number;
    std::string text;  // the line's bytes, whose hash names its key
    std::string command;
    // Caught up: how often it was due in the missed minutes, the first of them.
    uint32_t missed = 0;
    int64_t missedSinceUtc = 0;
};

// One tick's lines, handed to the worker.
struct FleetBatch {
    int64_t minuteSeconds;  // the due minute, in UTC
    int32_t offsetMinutes;  // the local offset then, as the state gives the minute
    int64_t leaseSeconds;   // the rest of the minute and the time a late host may still find the key
    int64_t claimBy;        // the minute's end on the elapsed clock: no claim is begun after it
    std::vector<FleetDue> lines;
};

// What a claim came to, handed back to the scheduler's thread.
struct FleetOutcome {
    StateTime minute;  // the due minute claimed
    uint32_t number;
    std::string text;  // the line's, which its state is kept by
    std::string command;
    bool claimed;  // the store answered: won, or held by `holder`
    bool won;
    std::string holder;   // as the store holds it, sanitised before it is logged
    std::string why;      // when not claimed: why the store could not be asked
    uint32_t missed = 0;  // as its FleetDue
    int64_t missedSinceUtc = 0;
};

// The scheduler's thread alone.
bool gFleetOn = false;
std::string gPrefix;
ContentBuffer gFleetContent;

// The worker's alone, once the fleet is on.
FleetStore gStore;
std::string gHost;

// Between the two.
std::atomic<bool> gEnding{false};  // the run stops: no claim is begun any more
std::mutex gOutcomesLock;
std::vector<FleetOutcome> gOutcomes;

void CollectDueLine(const char* line, size_t length, const char* command, uint32_t number, void* context)
{
    static_cast<FleetBatch*>(context)->lines.push_back({number, std::string(line, length), command});
}

void HandBack(std::vector<FleetOutcome>&& outcomes)
{
    {
        std::lock_guard<std::mutex> held(gOutcomesLock);
        for (FleetOutcome& outcome : outcomes) {
            gOutcomes.push_back(std::move(outcome));
        }
    }
    PlatformWakePauseOnce();
}

StateTime MinuteOf(const FleetBatch& batch)
{
    return {batch.minuteSeconds, batch.offsetMinutes, true};
}

FleetOutcome NotClaimed(const FleetBatch& batch, const FleetDue& line, const char* why)
{
    return {MinuteOf(batch), line.number, line.text, line.command, false,
            false,           "",          why,       line.missed,  line.missedSinceUtc};
}

// On the worker: one lease for the minute, then each line's claim in the
// order of the table. A store that cannot be reached, or refuses this host,
// is not asked again within the minute: every line left runs nowhere, for
// the same reason, and the minute's claims end within the store's time. A
// store so slow that the minute ends first has the lines left run nowhere,
// so that no line starts in a minute it was not due; a stop drops them.
void ClaimBatch(void* context)
{
    FleetBatch* batch = static_cast<FleetBatch*>(context);
    StoreFailure failure;
    int64_t lease = 0;
    int64_t granted = 0;
    bool leased = GrantFleetLease(&gStore, batch->leaseSeconds, &lease, &granted, &failure);
    std::string down = leased ? "" : failure.text;
    std::vector<FleetOutcome> outcomes;
    for (const FleetDue& line : batch->lines) {
        if (gEnding.load()) {
            break;
        }
        if (down.empty() && PlatformElapsedMilliseconds() >= batch->claimBy) {
            down = kLogFleetMinuteOver;
        }
        if (!down.empty()) {
            outcomes.push_back(NotClaimed(*batch, line, down.c_str()));
            continue;
        }
        std::string key = MakeFleetKey(gPrefix, line.text.data(), line.text.size(), batch->minuteSeconds);
        FleetClaim claim;
        if (key.empty()) {
            outcomes.push_back(NotClaimed(*batch, line, kLogFleetMinuteUnnamed));
        } else if (!ClaimFleetKey(&gStore, key, gHost, lease, &claim, &failure)) {
            outcomes.push_back(NotClaimed(*batch, line, failure.text));
            if (failure.problem == StoreProblem::Unreachable || failure.problem == StoreProblem::Refused) {
                down = failure.text;
            }
        } else {
            outcomes.push_back({MinuteOf(*batch), line.number, line.text, line.command, true, claim.won, claim.holder,
                                "", line.missed, line.missedSinceUtc});
        }
        // Each line won starts as soon as it is won, not with the minute's last.
        if (down.empty()) {
            HandBack(std::move(outcomes));
            outcomes.clear();
        }
    }
    delete batch;
    if (!outcomes.empty()) {
        HandBack(std::move(outcomes));
    }
}

void DropBatch(void* context)
{
    delete static_cast<FleetBatch*>(context);
}

// The holder as the log may show it: printable ASCII alone, each other byte
// a "?", and no longer than a name of the settings may be.
std::string Sanitised(const std::string& holder)
{
    std::string shown;
    for (char c : holder) {
        if (shown.size() == kMaxFleetNameLength) {
            shown += "...";
            break;
        }
        shown += c >= ' ' && c <= '~' ? c : '?';
    }
    return shown;
}

void SayCaughtUp(const FleetOutcome& outcome)
{
    char since[24];
    FormatLogMinute(outcome.missedSinceUtc + OffsetAtMinute(outcome.missedSinceUtc), since);
    char message[sizeof kLogCaughtUp + kCommandSize + 48];
    std::snprintf(message, sizeof message, kLogCaughtUp, outcome.command.c_str(), static_cast<unsigned>(outcome.missed),
                  since);
    WriteLog(message);
    NoteMissed({EntryKind::FleetLine, 0, outcome.text}, outcome.missed,
               {outcome.missedSinceUtc * 60, OffsetAtMinute(outcome.missedSinceUtc), true});
}

// Hands a batch to the worker, or has its lines run nowhere when there is none.
void HandToWorker(FleetBatch* batch)
{
    if (!PlatformHandToWorker(ClaimBatch, batch)) {
        std::vector<FleetOutcome> outcomes;
        for (const FleetDue& line : batch->lines) {
            outcomes.push_back(NotClaimed(*batch, line, kLogFleetNoWorker));
        }
        delete batch;
        HandBack(std::move(outcomes));
    }
}

// How long a key of a minute is kept beyond it: long enough for a host whose
// clock is late, and for one that catches the minute up later.
int64_t KeyKeptSeconds()
{
    return kFleetKeyKeptSeconds + static_cast<int64_t>(CatchUpHours()) * 3600;
}

void ReportNotRun(const FleetOutcome& outcome)
{
    char message[sizeof kLogFleetTaskNotRun + kCommandSize + kStoreFailureTextSize];
    std::snprintf(message, sizeof message, kLogFleetTaskNotRun, outcome.command.c_str(), outcome.why.c_str());
    WriteLog(message);
    if (JobEventsAsked()) {
        char text[sizeof kEventTextFleetTaskNotRun + kCommandSize + kStoreFailureTextSize];
        std::snprintf(text, sizeof text, kEventTextFleetTaskNotRun, outcome.command.c_str(), outcome.why.c_str());
        ReportToHost({kEventFleetTaskNotRun, 0, {outcome.command.c_str(), outcome.why.c_str()}, 2, text});
    }
}

}  // namespace

void BeginFleet(const FleetSettings& settings)
{
    gFleetOn = settings.on;
    if (!gFleetOn) {
        return;
    }
    gEnding = false;
    gPrefix = settings.prefix;
    gHost = settings.host;
    OpenFleetStore(settings.store, &gStore);
    std::string members;
    for (const std::string& endpoint : settings.store.endpoints) {
        members += members.empty() ? endpoint : ", " + endpoint;
    }
    std::vector<char> message(sizeof kLogFleetOn + gHost.size() + gPrefix.size() + members.size());
    std::snprintf(message.data(), message.size(), kLogFleetOn, gHost.c_str(), gPrefix.c_str(), members.c_str());
    WriteLog(message.data());
}

bool FleetOn()
{
    return gFleetOn;
}

FileHandle OpenFleetTable(const char* path)
{
    // Opened and judged as the table is, a table held by another process
    // tried again for a moment.
    TrustVerdict verdict;
    FileHandle table = OpenFileOfPath(path, FileUse::Table, &verdict);
    for (int retry = 0; table == kNoFile && verdict.trust == Trust::Unopened && PlatformErrorMeansHeld(verdict.error) &&
                        retry < kTableHeldRetries;
         ++retry) {
        PlatformPause(kTableHeldRetryPauseMs);
        table = OpenFileOfPath(path, FileUse::Table, &verdict);
    }
    if (!MayUseFile(GuardedFile::FleetTable, path, verdict)) {
        if (table != kNoFile) {
            PlatformCloseFile(table);
        }
        return kNoFile;
    }
    return table;
}

void ScanFleetTable(const char* path, const TickMinutes& tick)
{
    if (!gFleetOn || path[0] == '\0') {
        return;
    }
    // Read byte for byte, as its lines' bytes name their keys, which must be
    // the same on every host, whatever its code page.
    FileHandle table = OpenFleetTable(path);
    if (table == kNoFile) {
        return;
    }
    ClockReading now;
    PlatformReadClock(&now);
    int64_t intoMinute = now.utcSeconds - tick.minute * 60;
    int64_t left = intoMinute >= 0 && intoMinute < 60 ? 60 - intoMinute : 0;
    FleetBatch* batch = new FleetBatch;
    batch->minuteSeconds = tick.minute * 60;
    batch->offsetMinutes = now.utcOffsetMinutes;
    batch->leaseSeconds = left + KeyKeptSeconds();
    batch->claimBy = PlatformElapsedMilliseconds() + left * 1000;
    size_t length = 0;
    uint64_t size = 0;
    bool read = false;
    switch (ReadTableContent(table, &gFleetContent, &length, &size)) {
    case TableContent::Read:
        read = true;
        NoteTableRead(path, GuardedFile::FleetTable);
        // In the second pass of a repeated hour a line of fixed hours has run
        // in the first, and claims nothing.
        ScanTableContent(gFleetContent.data, length, &tick.time,
                         tick.secondPass ? FixedHours::PassOver : FixedHours::Run, CollectDueLine, batch);
        break;
    case TableContent::TooLarge:
    case TableContent::Unreadable:
        NoteTableUnreadable(path, PlatformLastError(), GuardedFile::FleetTable);
        break;
    }
    PlatformCloseFile(table);
    if (batch->lines.empty()) {
        delete batch;
    } else {
        HandToWorker(batch);
        // The fake's worker has run already; a real one hands back later.
        StartFleetRuns();
    }
    // After the claims are handed on, which they must not hold back.
    if (read) {
        PruneFleetStatesWhenDue(gFleetContent.data, length);
        NoteFleetTableForMetrics(gFleetContent.data, length);
    }
}

void CatchUpFleetTable(const char* path, const DueWindow& missed, const DueWindow* tick)
{
    if (!gFleetOn || path[0] == '\0') {
        return;
    }
    FileHandle table = OpenFleetTable(path);
    if (table == kNoFile) {
        return;
    }
    // One batch for each last missed minute, in the order of the table.
    std::map<int64_t, FleetBatch*> batches;
    std::vector<FleetBatch*> order;
    size_t length = 0;
    uint64_t size = 0;
    if (ReadTableContent(table, &gFleetContent, &length, &size) == TableContent::Read) {
        NoteTableRead(path, GuardedFile::FleetTable);
        ForEachNumberedTableLine(
            gFleetContent.data, length, [&](uint32_t number, const char* start, size_t lineLength) {
                char command[kCommandSize];
                EntryValues values;
                if (!ReadEntryValues(start, lineLength, &values, command)) {
                    return;
                }
                DueCount due = CountDue(values, missed);
                if (due.count == 0 || (tick != nullptr && CountDue(values, *tick).count != 0)) {
                    return;
                }
                FleetBatch*& batch = batches[due.lastUtc];
                if (batch == nullptr) {
                    batch = new FleetBatch;
                    batch->minuteSeconds = due.lastUtc * 60;
                    batch->offsetMinutes = OffsetAtMinute(due.lastUtc);
                    batch->leaseSeconds = KeyKeptSeconds();
                    batch->claimBy = PlatformElapsedMilliseconds() + 60000;
                    order.push_back(batch);
                }
                batch->lines.push_back({number, std::string(start, lineLength), command, due.count, due.firstUtc});
            });
    } else {
        NoteTableUnreadable(path, PlatformLastError(), GuardedFile::FleetTable);
    }
    PlatformCloseFile(table);
    for (FleetBatch* batch : order) {
        HandToWorker(batch);
    }
    StartFleetRuns();
}

void StartFleetRuns()
{
    std::vector<FleetOutcome> outcomes;
    {
        std::lock_guard<std::mutex> held(gOutcomesLock);
        outcomes.swap(gOutcomes);
    }
    for (const FleetOutcome& outcome : outcomes) {
        const EntryRef entry{EntryKind::FleetLine, outcome.number};
        const EntryKeyView key = StateKeyOf(entry, outcome.text, 0);
        if (!outcome.claimed) {
            NoteFleetDecision(key, outcome.minute, FleetDecision::NotRun, outcome.why);
            ReportNotRun(outcome);
        } else if (outcome.won) {
            NoteFleetDecision(key, outcome.minute, FleetDecision::RanHere, "");
            if (outcome.missed != 0) {
                SayCaughtUp(outcome);
            }
            LaunchAndReport(outcome.command.c_str(), {entry, outcome.text});
        } else {
            std::string holder = Sanitised(outcome.holder);
            NoteFleetDecision(key, outcome.minute, FleetDecision::RanElsewhere, holder);
            char message[sizeof kLogFleetTaskHeld + kCommandSize + kMaxFleetNameLength + 8];
            std::snprintf(message, sizeof message, kLogFleetTaskHeld, outcome.command.c_str(), holder.c_str());
            WriteLog(message);
        }
    }
}

void EndFleet()
{
    if (!gFleetOn) {
        return;
    }
    gEnding = true;
    PlatformEndWorker(DropBatch);
    std::lock_guard<std::mutex> held(gOutcomesLock);
    gOutcomes.clear();
    gFleetOn = false;
}
