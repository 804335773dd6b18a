/*
 * Gathers the tables, the settings and the stored state into one Status, then prints it as text or
 * as the JSON of StatusJson. GatherStatus reads the state file first and indexes it, and each
 * entry read afterwards looks up its state there and takes a copy, so the Status no longer needs
 * the index once it is filled. The settings come before the fleet table, because they decide
 * whether its lines can be due. RunStatus holds the program folder while the files are read, lets
 * it go before printing, and turns the result into the exit code.
 */
#include "check/status_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "check/check_messages.h"
#include "check/check_state.h"
#include "check/next_due.h"
#include "check/report_text.h"
#include "check/trust_report.h"
#include "platform/platform.h"
#include "scheduler/field_expression.h"
#include "scheduler/fleet_settings.h"
#include "scheduler/job_settings.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/settings_file.h"
#include "scheduler/startup_list.h"
#include "scheduler/table_entries.h"
#include "scheduler/table_scan.h"
#include "scheduler/table_text.h"

namespace {

struct TimeFieldRange {
    int low;
    int high;
};
// Row i bounds entry.fields[i], so the order must stay that of the fields in a table line;
// ShownEntry also counts on index 1 being the hour.
constexpr TimeFieldRange kFieldRanges[kTimeFieldCount] = {{0, 59}, {0, 23}, {1, 31}, {0, 6}};

using StateIndex = std::map<std::tuple<int, uint32_t, std::string>, const EntryState*>;

// All three parts of the key must match, so an entry whose text was edited finds nothing and is
// shown as never started. The pointer leads into the states that GatherStatus holds and is good
// only while they live.
const EntryState* Lookup(const StateIndex& index, EntryKind kind, uint32_t number, const std::string& text)
{
    auto found = index.find({static_cast<int>(kind), number, text});
    return found != index.end() ? found->second : nullptr;
}

// Whether the scheduler refuses the file that `verdict` was given for, as it
// judges the table before it reads it.
bool Refused(const TrustVerdict& verdict)
{
    // Trust::Unopened is left out on purpose of the list: a file that is missing or could not be
    // opened has no refusal text, and the caller sees only that it was not read.
    return verdict.trust == Trust::Untrusted || verdict.trust == Trust::NotAFile || verdict.trust == Trust::Unreadable;
}

// The entries of the table (or the fleet table) at `path`, judged as the
// scan judges it: a table the scheduler refuses is reported as refused in
// `*refusal`, and none of its lines is listed. The table is read in the code
// page where `inCodePage`, as the scan reads it; the fleet table byte for
// byte, as its scan reads it. False when it could not be read; `*missing`
// when it is not there.
bool ListGuardedTable(const char* path, bool inCodePage, std::string* refusal, std::vector<TableEntry>* entries,
                      bool* missing)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(path, FileUse::Table, &verdict);
    *missing = verdict.trust == Trust::Unopened && PlatformErrorMeansMissing(verdict.error);
    // The caption follows the kind of table, so that the refusal names the one it is about.
    if (Refused(verdict)) {
        *refusal = RefusalText(verdict, inCodePage ? kCheckThisTable : kCheckThisFleetTable);
    }
    // A refused file may still have been opened, so the handle is closed here before leaving.
    // Callers get false both for a refusal and for a failed open, and tell them apart by whether
    // `*refusal` is empty.
    if (file == kNoFile || !refusal->empty()) {
        if (file != kNoFile) {
            PlatformCloseFile(file);
        }
        return false;
    }
    ContentBuffer content;
    ConvertedTable converted;
    const char* text = nullptr;
    size_t length = 0;
    uint64_t size = 0;
    // Only the code page reading sets `text`; the other leaves it null, which is why the listing
    // below takes content.data in that case.
    TableContent read = inCodePage ? ReadTableText(file, &content, &converted, &text, &length, &size)
                                   : ReadTableContent(file, &content, &length, &size);
    PlatformCloseFile(file);
    if (read == TableContent::Read) {
        ListTableEntries(inCodePage ? text : content.data, length, entries);
    }
    // Let go only after the listing, which reads out of these buffers. Both are released whichever
    // way the table was read and also when reading failed.
    ReleaseConvertedTable(&converted);
    ReleaseContentBuffer(&content);
    return read == TableContent::Read;
}

// An entry of the table or the fleet table, with its state and when it is
// due next; `due` false: never.
StatusEntry ShownEntry(const TableEntry& entry, const EntryState* state, const DueCalendar& calendar, time_t now,
                       bool due)
{
    StatusEntry shown;
    shown.number = entry.line;
    shown.schedule = ScheduleText(entry);
    shown.command = entry.command;
    // With no stored state the entry keeps the default one, which the report words as never
    // started and no outcome.
    if (state != nullptr) {
        shown.state = *state;
    }
    FieldValues values[kTimeFieldCount];
    bool valid = true;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        // ExpandField stands before `valid` in the condition so that it runs for every field, even
        // after one has failed; one bad field makes the whole line invalid.
        valid = ExpandField(entry.fields[i], kFieldRanges[i].low, kFieldRanges[i].high, &values[i]) && valid;
    }
    // As the daylight-saving rule starts it: a line of fixed hours once.
    bool fixedHours = FieldHasFixedValues(entry.fields[1]);
    // NextDueTimes is reached only with a line that may be due and whose fields all expanded, so
    // it never sees half-filled values. One time is asked for, and any result but 1 means that the
    // line is shown as not due.
    shown.due = due && valid && NextDueTimes(calendar, values, fixedHours, now, &shown.nextDue, 1) == 1;
    return shown;
}

// A line's state is looked up by its occurrence and text, while the number shown is entry.line.
// When the table was refused or unreadable `entries` is empty and the loop adds nothing.
void ReadTable(const char* path, const StateIndex& index, const DueCalendar& calendar, Status* status)
{
    std::vector<TableEntry> entries;
    bool missing = false;
    status->tableRead = ListGuardedTable(path, true, &status->tableRefusal, &entries, &missing);
    for (const TableEntry& entry : entries) {
        status->lines.push_back(ShownEntry(entry, Lookup(index, EntryKind::TableLine, entry.occurrence, entry.text),
                                           calendar, status->now, true));
    }
}

// The fleet table's lines, due only while the fleet is on. A fleet line's
// state is known by its text alone.
void ReadFleetTable(const char* path, const StateIndex& index, const DueCalendar& calendar, Status* status)
{
    std::vector<TableEntry> entries;
    status->fleetTableRead =
        ListGuardedTable(path, false, &status->fleetTableRefusal, &entries, &status->fleetTableMissing);
    for (const TableEntry& entry : entries) {
        StatusEntry shown = ShownEntry(entry, Lookup(index, EntryKind::FleetLine, 0, entry.text), calendar, status->now,
                                       status->fleetOn);
        shown.fleet = true;
        status->fleet.push_back(std::move(shown));
    }
}

// Fills more than the startup list: the spread, the catch-up hours and whether the fleet is on are
// also taken from the settings here. If the settings cannot be opened, Status keeps its defaults,
// which are no spread, no catch-up, no startup entries and the fleet off.
void ReadStartupList(const char* path, const StateIndex& index, Status* status)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(path, FileUse::Settings, &verdict);
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(file, path, &settings, &size)) {
        return;
    }
    // The host's minutes as the run reads them.
    JobSettings jobs = ReadJobSettings(settings);
    status->spreadSeconds = jobs.spreadSeconds;
    status->catchUpHours = jobs.catchUpHours;
    char name[256];
    // The name is asked for only when a spread is set, so spreadNamed false with a spread other
    // than 0 means that the machine's name could not be had. PrintStatus tells the three cases
    // apart that way.
    status->spreadNamed = jobs.spreadSeconds != 0 && PlatformMachineName(name, sizeof name);
    status->spreadOffsetMs = status->spreadNamed ? SpreadOffsetMs(name, jobs.spreadSeconds) : 0;
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        // A key without a value is passed over and does not end the list: with Run0 and Run2 set,
        // both are shown under their own numbers.
        if (!ReadStartupValue(settings, number, key, value)) {
            continue;
        }
        StatusEntry shown;
        shown.startup = true;
        shown.number = static_cast<uint32_t>(number);
        shown.command = value;
        // Found by number and command together, so a command moved to another key, or changed
        // under the same one, starts without a state.
        if (const EntryState* state = Lookup(index, EntryKind::StartupList, shown.number, shown.command)) {
            shown.state = *state;
        }
        status->startup.push_back(std::move(shown));
    }
    FleetSettings fleet;
    FleetSettingProblem problem;
    // Any answer but On counts as off. The problem found is not passed on, and the settings stay
    // open until this last read is done.
    status->fleetOn = ReadFleetSettings(settings, path, &fleet, &problem) == FleetSettingsRead::On;
    PlatformCloseSettings(settings);
}

std::string Iso(const StateTime& time)
{
    char text[kIsoTimeSize];
    FormatIsoTime(time, text);
    return text;
}

// Whole seconds and a remainder padded to three digits: 12345 gives "12.345" and 5 gives "0.005".
// Integer arithmetic keeps the figure free of rounding.
std::string RunSeconds(int64_t milliseconds)
{
    return Format("%lld.%03d", static_cast<long long>(milliseconds / 1000), static_cast<int>(milliseconds % 1000));
}

// An outcome of None leaves the switch and gets the text for no outcome. Exits, signals and time
// limits are dated by the end of the run; a skip or a failed start had no run to end, so it is
// dated by outcomeAt.
std::string OutcomeText(Check* check, const EntryState& state)
{
    switch (state.outcome) {
    case LastOutcome::None:
        break;
    case LastOutcome::Exited:
        return Format(kStatusExited, Format("%" PRIu32, state.exitCode).c_str(),
                      RunSeconds(state.runMilliseconds).c_str(), Iso(state.lastEnd).c_str());
    case LastOutcome::Signal:
        return Format(kStatusSignal, static_cast<unsigned>(state.signal), state.signalName.c_str(),
                      RunSeconds(state.runMilliseconds).c_str(), Iso(state.lastEnd).c_str());
    case LastOutcome::TimeLimit: {
        // A job stopped at its time limit ended either with an exit code or by a signal, and
        // hasExitCode tells which of the two fields holds something.
        std::string how = state.hasExitCode ? Format(kStatusTimeLimitCode, Format("%" PRIu32, state.exitCode).c_str())
                                            : Format(kStatusTimeLimitSignal, static_cast<unsigned>(state.signal),
                                                     state.signalName.c_str());
        return Format(kStatusTimeLimit, how.c_str(), RunSeconds(state.runMilliseconds).c_str(),
                      Iso(state.lastEnd).c_str());
    }
    case LastOutcome::Skipped:
        return Format(kStatusSkipped, Iso(state.outcomeAt).c_str());
    case LastOutcome::StartFailed:
        return Format(kStatusStartFailed, Iso(state.outcomeAt).c_str(), Shown(check, state.error).c_str());
    }
    return kStatusNoOutcome;
}

// The minute printed is the due minute that was decided on, not the time of the decision's
// writing. A line not yet decided gets the same text as an entry without an outcome.
std::string FleetDecisionText(Check* check, const EntryState& state)
{
    switch (state.fleetDecision) {
    case FleetDecision::None:
        break;
    case FleetDecision::RanHere:
        return Format(kStatusFleetRanHere, Iso(state.fleetMinute).c_str());
    case FleetDecision::RanElsewhere:
        return Format(kStatusFleetRanElsewhere, Shown(check, state.fleetHost, true).c_str(),
                      Iso(state.fleetMinute).c_str());
    case FleetDecision::NotRun:
        return Format(kStatusFleetNotRun, Iso(state.fleetMinute).c_str(), Shown(check, state.fleetWhy).c_str());
    }
    return kStatusNoOutcome;
}

void PrintEntry(Check* check, const Status& status, const StatusEntry& entry)
{
    if (entry.fleet) {
        std::printf(kStatusFleetLine, static_cast<unsigned>(entry.number), entry.schedule.c_str(),
                    Shown(check, entry.command, true).c_str());
    } else if (entry.startup) {
        std::printf(kStatusStartupEntry, static_cast<unsigned>(entry.number),
                    Shown(check, entry.command, true).c_str());
    } else {
        std::printf(kStatusLine, static_cast<unsigned>(entry.number), entry.schedule.c_str(),
                    Shown(check, entry.command, true).c_str());
    }
    const EntryState& state = entry.state;
    std::printf(kStatusLastStart, state.lastStart.set ? Iso(state.lastStart).c_str() : kStatusNever);
    std::printf(kStatusLastOutcome, OutcomeText(check, state).c_str());
    if (state.running > 0) {
        // The stored count means two things: jobs running now, or, once a stop is on record, jobs
        // that ran on when the scheduler stopped.
        std::printf(status.record.stopped.set ? kStatusRanOnAtStop : kStatusRunningJobs,
                    static_cast<unsigned>(state.running));
    }
    std::printf(kStatusFailures, static_cast<unsigned>(state.failuresInARow));
    if (state.missedRuns != 0) {
        std::printf(kStatusMissed, static_cast<unsigned>(state.missedRuns),
                    state.missedSince.set ? Iso(state.missedSince).c_str() : kStatusNever);
    }
    if (entry.fleet) {
        std::printf(kStatusFleetDecision, FleetDecisionText(check, state).c_str());
    }
    if (entry.startup) {
        std::printf(kStatusNextDue, kStatusAtStart);
    } else if (entry.fleet && !status.fleetOn) {
        // Tested before `due`, which is false for every fleet line while the fleet is off;
        // otherwise such a line would read as one whose schedule never comes.
        std::printf(kStatusNextDue, kStatusNeverWhileFleetOff);
    } else {
        std::printf(kStatusNextDue, entry.due ? TimeText(entry.nextDue).c_str() : kStatusNeverDue);
    }
}

void PrintStatus(const Status& status)
{
    Check check;
    check.showsHighBytes = PlatformConsoleShowsHighBytes();
    std::printf(kStatusHeader, status.table.c_str(), status.settings.c_str(), TimeText(status.now).c_str());
    const SchedulerRecord& record = status.record;
    switch (status.stateRead) {
    case StateRead::Missing:
        std::printf(kStatusNoState, status.stateFile.c_str());
        break;
    case StateRead::Unusable:
        std::printf(kStatusStateUnusable, status.stateFile.c_str(), status.stateWhy.c_str());
        break;
    case StateRead::NotAFile:
        std::printf(kStatusStateNotAFile, status.stateFile.c_str(), FoundText(status.stateFound));
        break;
    case StateRead::Taken:
        // Without a stop on record the scheduler is reported as running, and the time the record
        // was last written is printed beside it.
        if (record.stopped.set) {
            std::printf(kStatusStopped, Iso(record.started).c_str(), Iso(record.stopped).c_str());
        } else {
            std::printf(kStatusRunning, Iso(record.started).c_str(), Iso(record.written).c_str());
        }
        break;
    }
    if (status.spreadSeconds == 0) {
        std::printf(kStatusSpreadOff);
    } else if (!status.spreadNamed) {
        std::printf(kStatusSpreadNoName, static_cast<unsigned>(status.spreadSeconds));
    } else {
        // The offset is split into seconds and thousandths: 12345 ms is passed as 12 and 345.
        std::printf(kStatusSpreadOn, static_cast<unsigned>(status.spreadOffsetMs / 1000),
                    static_cast<unsigned>(status.spreadOffsetMs % 1000), static_cast<unsigned>(status.spreadSeconds));
    }
    if (status.catchUpHours != 0) {
        std::printf(kStatusCatchUpOn, static_cast<unsigned>(status.catchUpHours));
    } else {
        std::printf(kStatusCatchUpOff);
    }
    if (!status.tableRefusal.empty()) {
        // Printed through "%s" because the text is already composed, and a percent sign in it must
        // not be taken as a format. The refusal is tested first, since tableRead is false for a
        // refused table too.
        std::printf("%s", status.tableRefusal.c_str());
    } else if (!status.tableRead) {
        std::printf(kStatusTableUnreadable, status.table.c_str());
    }
    for (const StatusEntry& entry : status.lines) {
        PrintEntry(&check, status, entry);
    }
    for (const StatusEntry& entry : status.startup) {
        PrintEntry(&check, status, entry);
    }
    if (status.startup.empty()) {
        std::printf(kStatusNoStartup, status.settings.c_str());
    }
    // A fleet table that is not there is passed over in silence; only one refused or present but
    // unreadable is reported.
    if (!status.fleetTableRefusal.empty()) {
        std::printf("\n%s", status.fleetTableRefusal.c_str());
    } else if (!status.fleetTableRead && !status.fleetTableMissing) {
        std::printf(kStatusFleetTableUnreadable, status.fleetTable.c_str());
    }
    // Said once ahead of the lines, and only if there are lines that the switched-off fleet keeps
    // from running.
    if (!status.fleet.empty() && !status.fleetOn) {
        std::printf(kStatusFleetOff, status.settings.c_str(), status.fleetTable.c_str());
    }
    for (const StatusEntry& entry : status.fleet) {
        PrintEntry(&check, status, entry);
    }
}

}  // namespace

StateTime LocalStateTime(time_t time)
{
    std::tm local = *std::localtime(&time);
    std::tm utc = *std::gmtime(&time);
    // The two dates differ by at most one day, but tm_yday starts again at the new year, so the
    // years are compared first. At 23:30 UTC on 31 December with a local time of 00:30, days is 1
    // and the offset 1440 - 1380 + 0 = 60 minutes.
    int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    return {static_cast<int64_t>(time),
            days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min), true};
}

void GatherStatus(const ProgramFiles& files, Status* status)
{
    status->table = files.table;
    status->settings = files.settings;
    status->fleetTable = files.fleetTable;
    // No separator is put between the two, so the joined parts must bring it themselves.
    status->stateFile = std::string(files.directory) + kStateFileName;
    ClockReading now;
    PlatformReadClock(&now);
    // The clock is read once, so every entry's next due time is counted from the same instant as
    // the one in the header.
    status->now = static_cast<time_t>(now.utcSeconds);

    StoredStates states;
    TrustVerdict verdict;
    status->stateRead = ReadStateFile(status->stateFile.c_str(), &status->record, &states, &status->stateWhy, &verdict);
    status->stateFound = verdict.found;
    StateIndex index;
    for (const auto& [key, state] : states) {
        // The index holds pointers into `states`, which must stay unchanged and alive until the
        // three reads below are done.
        index[{static_cast<int>(key.kind), key.number, key.text}] = &state;
    }
    DueCalendar calendar;
    MakeDueCalendar(status->now, kDaysAhead + 1, &calendar);
    ReadTable(files.table, index, calendar, status);
    // Must come before ReadFleetTable, which uses the fleetOn set here; the other way round every
    // fleet line would be shown as not due.
    ReadStartupList(files.settings, index, status);
    ReadFleetTable(files.fleetTable, index, calendar, status);
}

int RunStatus(const ProgramFiles* files, bool json, const CheckedService* service)
{
    if (files == nullptr) {
        std::printf(kCheckDirectoryTooLong, static_cast<int>(kPathSize - 1));
        return 1;
    }
    // The program folder held as the scheduler holds it: every file is
    // opened by its name in it.
    HoldProgramFolder(files->directory);
    // Done before the first file is opened, since the verdicts on the files depend on which
    // account is counted.
    if (service != nullptr) {
        CountServiceAccount(*service);
    }
    Status status;
    GatherStatus(*files, &status);
    ReleaseProgramFolder();
    if (json) {
        // Written with fputs and not printf, as commands in the JSON may hold percent signs.
        std::fputs(StatusJson(status).c_str(), stdout);
    } else {
        PrintStatus(status);
    }
    std::fflush(stdout);
    bool unusable = status.stateRead == StateRead::Unusable || status.stateRead == StateRead::NotAFile;
    // A state file that is merely missing still gives 0. Trouble with the settings or the fleet
    // table is shown in the report but does not change the exit code.
    return !status.tableRead || unusable ? 1 : 0;
}
