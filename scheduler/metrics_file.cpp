/*
 * Keeps a metrics file in the Prometheus text format up to date. BeginMetrics turns it on when a
 * folder is set and lists the tables' entries; the note functions then replace those lists or the
 * last tick and raise gChanges. KeepMetricsWhenDue writes once gChanges or the version of the
 * entry states differs from the last successful write, no more often than the spacing allows, and
 * PauseBeforeMetricsWrite shortens a wait to match. MetricsText builds the content from its
 * arguments and the entry states, and EndMetrics writes a last time before it clears the lists.
 * The shared state is plain globals without a lock.
 */
#include "scheduler/metrics_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/entry_state.h"
#include "scheduler/fleet_table.h"
#include "scheduler/guarded_files.h"
#include "scheduler/job_output.h"
#include "scheduler/kept_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"
#include "scheduler/table_text.h"

namespace {

// True only between a BeginMetrics that found a folder and EndMetrics; while false, notes are
// dropped and no write is due.
bool gOn = false;
std::string gFolder;  // without its trailing separator
uint32_t gLimit = kDefaultMetricsLines;
StateTime gStarted;
StateTime gLastTick;
std::vector<TableEntry> gEntries;
std::string gEntriesRead;  // the content they were listed from
std::vector<TableEntry> gFleetEntries;
std::string gFleetEntriesRead;
uint64_t gChanges = 0;  // ticks and tables noted
// This and gWrittenChanges hold the two versions that the last successful write covered; a failed
// write leaves them, so the write stays due.
uint64_t gWrittenStates = 0;
uint64_t gWrittenChanges = 0;
// Set by the first attempt, even a failed one. While false, a write is due whatever the versions
// say, and gLastWrite means nothing.
bool gEverWritten = false;
// When the last attempt began, in milliseconds of PlatformElapsedMilliseconds.
int64_t gLastWrite = 0;
// True from a logged failure to the next success, so a lasting failure is logged once and its end
// once.
bool gWriteFailing = false;

// One metric's family: its name, help and type, then its samples.
struct Family {
    const char* name;
    const char* help;
    const char* type;
};
constexpr Family kStartTime{"vesknt_start_time_seconds",
                            "When this run of the scheduler started, in seconds since 1970-01-01 UTC.", "gauge"};
constexpr Family kLastTick{"vesknt_last_tick_time_seconds",
                           "The minute the scheduler last read its table for, in seconds since 1970-01-01 UTC; 0 "
                           "before the first.",
                           "gauge"};
// Counts the whole table, also the entries that the limit leaves without series.
constexpr Family kTableEntries{"vesknt_table_entries", "The entries of the schedule table, as last read.", "gauge"};
constexpr Family kUnlisted{"vesknt_entries_without_series",
                           "Entries beyond MetricsLines, which have no series of their own and count in the totals "
                           "alone.",
                           "gauge"};
constexpr Family kRuns{"vesknt_runs_total", "Jobs started by this run of the scheduler, every entry's together.",
                       "counter"};
constexpr Family kFailures{"vesknt_failures_total",
                           "Failures of this run's jobs, every entry's together: starts that failed, and jobs that "
                           "ended with an exit code other than 0, by a signal or at their time limit.",
                           "counter"};
constexpr Family kTimeLimitEnds{"vesknt_time_limit_ends_total",
                                "Jobs of this run ended at their time limit, every entry's together.", "counter"};
constexpr Family kOverlapSkips{"vesknt_overlap_skips_total",
                               "Starts of this run not made while the entry's job still ran (Overlap=skip), every "
                               "entry's together.",
                               "counter"};
constexpr Family kFleetTableEntries{"vesknt_fleet_table_entries",
                                    "The entries of the fleet table, as last read; 0 with the fleet off.", "gauge"};
constexpr Family kFleetDecision{"vesknt_fleet_entry_last_decision",
                                "What the fleet decided at the fleet line's last due minute: 1 for the decision "
                                "it made (ran_here, ran_elsewhere, or not_run where the store could not be asked), "
                                "0 for the others; 0 for all three before its first.",
                                "gauge"};
constexpr Family kFleetMinute{"vesknt_fleet_entry_last_due_time_seconds",
                              "The fleet line's last due minute that the fleet decided for, in seconds since "
                              "1970-01-01 UTC; 0 for none.",
                              "gauge"};
constexpr Family kEntryStart{"vesknt_entry_last_start_time_seconds",
                             "When the entry's last start was tried, in seconds since 1970-01-01 UTC; 0 for never.",
                             "gauge"};
constexpr Family kEntryEnd{"vesknt_entry_last_end_time_seconds",
                           "When the entry's last job ended, in seconds since 1970-01-01 UTC; 0 for never.", "gauge"};
// NaN rather than 0 for a missing code, since 0 would read as a job that succeeded.
constexpr Family kEntryExitCode{"vesknt_entry_last_exit_code",
                                "The exit code of the entry's last job that ended; NaN when none has, or it ended by "
                                "a signal.",
                                "gauge"};
constexpr Family kEntryRunTime{"vesknt_entry_last_run_seconds",
                               "How long the entry's last job that ended ran; NaN when none has.", "gauge"};
constexpr Family kEntryFailuresInARow{"vesknt_entry_failures_in_a_row",
                                      "The entry's failures since its last job that exited with 0.", "gauge"};
constexpr Family kEntryRuns{"vesknt_entry_runs_total", "Jobs of the entry started by this run of the scheduler.",
                            "counter"};
constexpr Family kEntryFailures{"vesknt_entry_failures_total", "Failures of the entry's jobs in this run.", "counter"};
constexpr Family kEntryTimeLimitEnds{"vesknt_entry_time_limit_ends_total",
                                     "The entry's jobs of this run ended at their time limit.", "counter"};
constexpr Family kEntryOverlapSkips{"vesknt_entry_overlap_skips_total",
                                    "The entry's starts of this run not made while its job still ran.", "counter"};

// The format wants these lines ahead of the family's samples. The help goes in unescaped, so a
// help text must hold no backslash or line feed.
void Head(std::string* text, const Family& family)
{
    *text += "# HELP ";
    *text += family.name;
    *text += ' ';
    *text += family.help;
    *text += "\n# TYPE ";
    *text += family.name;
    *text += ' ';
    *text += family.type;
    *text += '\n';
}

// `labels` is either empty or the complete set with its braces, and is written as it stands: its
// values must have been through LabelValue before.
void Sample(std::string* text, const Family& family, const std::string& labels, const char* value)
{
    *text += family.name;
    *text += labels;
    *text += ' ';
    *text += value;
    *text += '\n';
}

std::string Number(uint64_t value)
{
    // The largest 64-bit number has 20 digits, so 32 bytes always hold it and its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return text;
}

// A time that is not set gives 0, which the help texts explain as never, none or before the first.
std::string Seconds(const StateTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(time.set ? time.utc : 0));
    return text;
}

// A label's value as the format takes it: UTF-8, with the backslash, the
// quote and the line feed escaped.
std::string LabelValue(const std::string& text)
{
    std::string value;
    // Converted first and escaped after: in UTF-8 each byte of a character beyond ASCII is 0x80 or
    // above, so none can be mistaken for a backslash or quote. In some system code pages a
    // character's second byte can be a backslash.
    for (char c : SystemTextAsUtf8(text)) {
        if (c == '\\' || c == '"') {
            value += '\\';
            value += c;
        } else if (c == '\n') {
            value += "\\n";
        } else {
            value += c;
        }
    }
    return value;
}

// An entry with series of its own: its labels and its state (none before
// its first event).
struct Listed {
    std::string labels;
    // Borrowed, not owned, and used until MetricsText returns: no state may be moved or removed in
    // that time.
    const EntryState* state;
};

// Each family's samples over every listed entry.
void EntryFamily(std::string* text, const Family& family, const std::vector<Listed>& listed,
                 std::string (*value)(const EntryState&))
{
    // The format keeps a family's samples together under one head, so the outer order is by family
    // and the listed entries are gone through again for each.
    Head(text, family);
    // Stands in for an entry without a state, which so gets a sample in every family, with the
    // values of a default EntryState.
    static const EntryState kNever;
    for (const Listed& entry : listed) {
        Sample(text, family, entry.labels, value(entry.state != nullptr ? *entry.state : kNever).c_str());
    }
}

// The folder of the metrics, made when it is missing and used only when
// it passes the rule, as the output folder is, and held for one write.
FolderHandle PrepareMetricsFolder(const std::string& folder, char* reason, size_t size)
{
    TrustVerdict verdict;
    FolderHandle held = PlatformOpenOwnFolder(folder.c_str(), &verdict);
    if (held != kNoFolder) {
        // The caller takes over the open handle and has to close it.
        return held;
    }
    if (SayRefusedKeptFile(GuardedFile::MetricsFolder, folder.c_str(), verdict)) {
        reason[0] = '\0';  // said already
    } else {
        PlatformDescribeError(verdict.error, reason, size);
    }
    return kNoFolder;
}

void WriteMetrics()
{
    // Both versions are taken before the text is built. A change that came during the write would
    // then differ from them and leave another write due, instead of being counted as written.
    uint64_t states = EntryStatesVersion();
    uint64_t changes = gChanges;
    // Set before the attempt and whatever its outcome, so a folder that keeps failing is also
    // tried only once per spacing.
    gLastWrite = PlatformElapsedMilliseconds();
    gEverWritten = true;
    char reason[256] = "";
    FolderHandle folder = PrepareMetricsFolder(gFolder, reason, sizeof reason);
    // Without a folder the right side is not evaluated: no text is built, and `reason` stays as
    // PrepareMetricsFolder left it.
    bool written =
        folder != kNoFolder &&
        ReplaceWholeFile(folder, kMetricsFileName, kMetricsTemporaryName, FileUse::NewFileForGroup,
                         MetricsText(gStarted, gLastTick, gEntries, gLimit, gFleetEntries), reason, sizeof reason);
    if (folder != kNoFolder) {
        PlatformCloseFolder(folder);
    }
    char message[kLogMessageSize];
    if (written) {
        gWrittenStates = states;
        gWrittenChanges = changes;
        if (gWriteFailing) {
            std::snprintf(message, sizeof message, kLogMetricsWritable, gFolder.c_str());
            WriteLog(message);
            gWriteFailing = false;
        }
        return;
    }
    // An empty reason means that the refusal was logged already. gWriteFailing then stays false,
    // so the message that the folder is writable again only follows a logged
    // kLogMetricsUnwritable.
    if (!gWriteFailing && reason[0] != '\0') {
        std::snprintf(message, sizeof message, kLogMetricsUnwritable, gFolder.c_str(), reason);
        WriteLog(message);
        gWriteFailing = true;
    }
}

// The fleet table's entries, read byte for byte as the fleet's scan reads
// it, and passed over where the scan would not use it.
void ReadFleetTableForMetrics(const char* path)
{
    TrustVerdict verdict;
    FileHandle table = OpenFileOfPath(path, FileUse::Table, &verdict);
    if (table == kNoFile) {
        return;
    }
    ContentBuffer content;
    size_t length = 0;
    uint64_t size = 0;
    // An open handle is not enough: the verdict is checked as well before any content is read. In
    // each other case the entries stay as they were.
    if (verdict.trust == Trust::Trusted && ReadTableContent(table, &content, &length, &size) == TableContent::Read) {
        NoteFleetTableForMetrics(content.data, length);
    }
    ReleaseContentBuffer(&content);
    PlatformCloseFile(table);
}

// The versions are compared for difference, not order. Before the first attempt they count for
// nothing, so BeginMetrics need not reset them.
bool WriteDue()
{
    return gOn && (!gEverWritten || EntryStatesVersion() != gWrittenStates || gChanges != gWrittenChanges);
}

}  // namespace

// Lists startup entries first, then table lines, then fleet lines, all against the one `limit`, so
// fleet lines are the first to lose their series. With a limit of 0 only the families without
// labels are written.
std::string MetricsText(const StateTime& started, const StateTime& lastTick, const std::vector<TableEntry>& entries,
                        uint32_t limit, const std::vector<TableEntry>& fleetEntries)
{
    std::vector<Listed> listed;
    size_t all = 0;
    ForEachEntryState([&](const EntryKey& key, const EntryState& state) {
        if (key.kind != EntryKind::StartupList) {
            return;
        }
        // Counted before the limit is tested, so `all` also holds the entries that get no series.
        ++all;
        if (listed.size() < limit) {
            char line[16];
            // Gives labels such as Run3, which cannot meet the plain numbers of table lines or the
            // F numbers of fleet lines. Ten digits at most make 13 characters, within the 16
            // bytes.
            std::snprintf(line, sizeof line, "Run%u", static_cast<unsigned>(key.number));
            listed.push_back({std::string("{line=\"") + line + "\",command=\"" + LabelValue(key.text) + "\"}", &state});
        }
    });
    for (const TableEntry& entry : entries) {
        ++all;
        if (listed.size() < limit) {
            listed.push_back({"{line=\"" + Number(entry.line) + "\",command=\"" + LabelValue(entry.command) + "\"}",
                              FindState({EntryKind::TableLine, entry.occurrence, entry.text})});
        }
    }
    // Marks where the fleet lines begin in `listed`: the entries from this index on are fleet
    // lines, and the two fleet families below cover only those.
    size_t tableListed = listed.size();
    for (const TableEntry& entry : fleetEntries) {
        ++all;
        if (listed.size() < limit) {
            listed.push_back({"{line=\"F" + Number(entry.line) + "\",command=\"" + LabelValue(entry.command) + "\"}",
                              FindState(StateKeyOf({EntryKind::FleetLine, entry.line}, entry.text, 0))});
        }
    }
    std::string text;
    Head(&text, kStartTime);
    Sample(&text, kStartTime, "", Seconds(started).c_str());
    Head(&text, kLastTick);
    Sample(&text, kLastTick, "", Seconds(lastTick).c_str());
    Head(&text, kTableEntries);
    Sample(&text, kTableEntries, "", Number(entries.size()).c_str());
    Head(&text, kFleetTableEntries);
    Sample(&text, kFleetTableEntries, "", Number(fleetEntries.size()).c_str());
    Head(&text, kUnlisted);
    // With a limit of 100, 3 startup entries, 90 table lines and 10 fleet lines, 100 of 103 are
    // listed, 7 of them fleet lines, and this sample is 3. `all` grows with each entry listed, so
    // the difference cannot wrap.
    Sample(&text, kUnlisted, "", Number(all - listed.size()).c_str());
    // The totals come from the entry states' own count and not from a sum over `listed`, which
    // would miss the entries beyond the limit.
    const RunTotals& totals = EntryTotals();
    Head(&text, kRuns);
    Sample(&text, kRuns, "", Number(totals.runs).c_str());
    Head(&text, kFailures);
    Sample(&text, kFailures, "", Number(totals.failures).c_str());
    Head(&text, kTimeLimitEnds);
    Sample(&text, kTimeLimitEnds, "", Number(totals.timeLimitEnds).c_str());
    Head(&text, kOverlapSkips);
    Sample(&text, kOverlapSkips, "", Number(totals.overlapSkips).c_str());
    // Without listed entries the families below would be heads with no samples, so they are left
    // out.
    if (listed.empty()) {
        return text;
    }
    EntryFamily(&text, kEntryStart, listed, [](const EntryState& state) { return Seconds(state.lastStart); });
    EntryFamily(&text, kEntryEnd, listed, [](const EntryState& state) { return Seconds(state.lastEnd); });
    EntryFamily(&text, kEntryExitCode, listed, [](const EntryState& state) {
        return state.hasExitCode ? Number(state.exitCode) : std::string("NaN");
    });
    EntryFamily(&text, kEntryRunTime, listed, [](const EntryState& state) {
        // A negative run time marks that no job has ended; it must be caught before the division
        // below.
        if (state.runMilliseconds < 0) {
            return std::string("NaN");
        }
        char seconds[32];
        // The remainder is padded to three digits: 65043 ms gives 65.043, where an unpadded 43
        // would read as 65.43.
        std::snprintf(seconds, sizeof seconds, "%lld.%03d", static_cast<long long>(state.runMilliseconds / 1000),
                      static_cast<int>(state.runMilliseconds % 1000));
        return std::string(seconds);
    });
    EntryFamily(&text, kEntryFailuresInARow, listed,
                [](const EntryState& state) { return Number(state.failuresInARow); });
    EntryFamily(&text, kEntryRuns, listed, [](const EntryState& state) { return Number(state.runs); });
    EntryFamily(&text, kEntryFailures, listed, [](const EntryState& state) { return Number(state.failures); });
    EntryFamily(&text, kEntryTimeLimitEnds, listed,
                [](const EntryState& state) { return Number(state.timeLimitEnds); });
    EntryFamily(&text, kEntryOverlapSkips, listed, [](const EntryState& state) { return Number(state.overlapSkips); });
    // No fleet line was listed, because there is none or because the limit was used up before
    // them.
    if (listed.size() == tableListed) {
        return text;
    }
    // The fleet lines' decisions, as a set of states: one series for each.
    static const EntryState kNever;
    Head(&text, kFleetDecision);
    for (size_t i = tableListed; i < listed.size(); ++i) {
        const EntryState& state = listed[i].state != nullptr ? *listed[i].state : kNever;
        std::string labels = listed[i].labels;
        labels.pop_back();  // its closing brace, for one label more
        // All three series are written each time, so when a decision changes, the former one drops
        // to 0 instead of vanishing. At most one of them is 1.
        for (FleetDecision decision : {FleetDecision::RanHere, FleetDecision::RanElsewhere, FleetDecision::NotRun}) {
            Sample(&text, kFleetDecision, labels + ",decision=\"" + FleetDecisionWord(decision) + "\"}",
                   state.fleetDecision == decision ? "1" : "0");
        }
    }
    Head(&text, kFleetMinute);
    for (size_t i = tableListed; i < listed.size(); ++i) {
        const EntryState& state = listed[i].state != nullptr ? *listed[i].state : kNever;
        Sample(&text, kFleetMinute, listed[i].labels, Seconds(state.fleetMinute).c_str());
    }
    return text;
}

// Clears what an earlier run of the metrics left before it looks at the setting, so an empty
// folder leaves them off with no entries held.
void BeginMetrics(const JobSettings& settings, const char* tablePath, const char* fleetTablePath)
{
    gOn = false;
    gEntries.clear();
    gEntriesRead.clear();
    gFleetEntries.clear();
    gFleetEntriesRead.clear();
    gLastTick = StateTime{};
    gEverWritten = false;
    gWriteFailing = false;
    gFolder = FolderOfSetting(settings.metrics);
    if (gFolder.empty()) {
        return;
    }
    // Must come before the tables are read: the note functions called below drop their content
    // while gOn is false.
    gOn = true;
    gLimit = settings.metricsLines;
    gStarted = StateTimeNow();
    // Every entry's series from the first file on: the table is read for
    // them now, as the scan will read it, and passed over where the scan
    // would not use it (the scan says why).
    if (fleetTablePath[0] != '\0' && FleetOn()) {
        // Comes before the main table, since a main table that cannot be opened ends this function
        // early.
        ReadFleetTableForMetrics(fleetTablePath);
    }
    TrustVerdict verdict;
    FileHandle table = OpenFileOfPath(tablePath, FileUse::Table, &verdict);
    if (table == kNoFile) {
        return;
    }
    if (verdict.trust == Trust::Trusted) {
        ContentBuffer content;
        ConvertedTable converted;
        const char* text = nullptr;
        size_t length = 0;
        uint64_t size = 0;
        if (ReadTableText(table, &content, &converted, &text, &length, &size) == TableContent::Read) {
            NoteTableForMetrics(text, length);
        }
        // Released only after the note, which still reads `text`.
        ReleaseConvertedTable(&converted);
        ReleaseContentBuffer(&content);
    }
    PlatformCloseFile(table);
}

void NoteTickForMetrics(const StateTime& tick)
{
    if (gOn) {
        gLastTick = tick;
        // Each tick counts as a change, even one equal to the last, so each makes a write due.
        ++gChanges;
    }
}

void NoteTableForMetrics(const char* content, size_t length)
{
    // Content equal byte for byte raises no change and so makes no write due. The lengths are
    // compared first, as memcmp reads `length` bytes from both sides.
    if (!gOn || (gEntriesRead.size() == length && std::memcmp(gEntriesRead.data(), content, length) == 0)) {
        return;  // the table as it was: its entries as they were
    }
    gEntriesRead.assign(content, length);
    ListTableEntries(content, length, &gEntries);
    ++gChanges;
}

// Works as NoteTableForMetrics does, with a list and a copy of its own; both raise the same
// gChanges.
void NoteFleetTableForMetrics(const char* content, size_t length)
{
    if (!gOn || (gFleetEntriesRead.size() == length && std::memcmp(gFleetEntriesRead.data(), content, length) == 0)) {
        return;
    }
    gFleetEntriesRead.assign(content, length);
    ListTableEntries(content, length, &gFleetEntries);
    ++gChanges;
}

void NoteTableMissingForMetrics()
{
    if (gOn && !gEntries.empty()) {
        gEntries.clear();
        // The copy has to go with the entries: if the same table came back, it would compare equal
        // and the list would stay empty.
        gEntriesRead.clear();
        ++gChanges;
    }
}

// The first write is made at once; later changes gather until the spacing since the last attempt
// is over and then go out in one write.
void KeepMetricsWhenDue()
{
    if (WriteDue() && (!gEverWritten || PlatformElapsedMilliseconds() - gLastWrite >= kMetricsWriteSpacingMs)) {
        WriteMetrics();
    }
}

// Returns the wait, in milliseconds, cut down so that it ends when a due write may be made. With
// no write due, or before the first attempt, which needs no spacing, `pause` comes back unchanged.
uint32_t PauseBeforeMetricsWrite(uint32_t pause)
{
    if (!WriteDue() || !gEverWritten) {
        return pause;
    }
    // Were the spacing 10000, the last attempt at 50000 and the time now 57000, `until` would be
    // 3000: a pause of 60000 becomes 3000, and one of 1000 stays.
    int64_t until = gLastWrite + kMetricsWriteSpacingMs - PlatformElapsedMilliseconds();
    // Caught here because a negative value would become a huge pause in the cast below.
    if (until <= 0) {
        return 0;
    }
    return until < pause ? static_cast<uint32_t>(until) : pause;
}

void EndMetrics()
{
    if (gOn) {
        // Written whether or not a write is due and without regard to the spacing, so that the
        // last changes reach the file. The lists are cleared only afterwards, as the text is built
        // from them.
        WriteMetrics();
    }
    gOn = false;
    gEntries.clear();
    gEntriesRead.clear();
    gFleetEntries.clear();
    gFleetEntriesRead.clear();
}
