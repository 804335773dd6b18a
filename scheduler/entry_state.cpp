/*
 * Keeps in memory what became of each entry's runs: startup entries by number and value, table
 * lines by text and occurrence, fleet lines by text alone. A scan first calls BeginScanOfEntries,
 * then DueOccurrence numbers equal lines, and that number in a key leads StateOf to the state
 * which the Note functions update. The KeepOnly functions drop lines that left their table, but
 * not while a job of theirs runs. Changes advance one version number, by which a reader can tell
 * that its copy is out of date. Nothing here locks, so calls must not overlap.
 */
#include "scheduler/entry_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

namespace {

// Indexed by the enum's numeric value, so the words must stay in the order of LastOutcome; the
// lookup by word starts at 1 and never yields entry 0.
constexpr const char* kOutcomeWords[] = {"", "exited", "signal", "time_limit", "skipped", "start_failed"};
constexpr const char* kFleetDecisionWords[] = {"", "ran_here", "ran_elsewhere", "not_run"};

// Lines are looked up by a view of the table's text, without a copy.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view one, std::string_view other) const { return one == other; }
};

// The lines of one text: a state for each occurrence, and how many of them
// the scan under way has found due so far.
struct LineGroup {
    // The scan that dueSoFar belongs to. A group left over from an earlier scan is reset when it
    // is next met, so starting a scan need not walk the map.
    uint64_t scan = 0;
    uint32_t dueSoFar = 0;
    uint32_t seen = 0;  // in the table, while it is being pruned
    std::vector<EntryState> occurrences;
};

struct StartupEntry {
    bool present = false;
    std::string value;
    EntryState state;
};

std::unordered_map<std::string, LineGroup, TextHash, TextEqual> gLines;
StartupEntry gStartup[kStartupKeyCount];
// The fleet table's lines by their text, kept apart from the table's: a
// fleet line's run is not the table's. Equal fleet lines claim the same key,
// so one state serves them.
std::unordered_map<std::string, EntryState, TextHash, TextEqual> gFleetLines;
uint64_t gScan = 0;
uint64_t gVersion = 0;
RunTotals gTotals;

// A job ended by its time limit is a failure even if it then exited with code 0.
bool CountsAsFailure(const JobEnd& end)
{
    return end.timedOut || end.signaled || end.code != 0;
}

}  // namespace

const char* OutcomeWord(LastOutcome outcome)
{
    return kOutcomeWords[static_cast<size_t>(outcome)];
}

bool OutcomeOfWord(const char* word, LastOutcome* outcome)
{
    for (size_t i = 1; i < std::size(kOutcomeWords); ++i) {
        if (std::strcmp(word, kOutcomeWords[i]) == 0) {
            *outcome = static_cast<LastOutcome>(i);
            return true;
        }
    }
    return false;
}

const char* FleetDecisionWord(FleetDecision decision)
{
    return kFleetDecisionWords[static_cast<size_t>(decision)];
}

bool FleetDecisionOfWord(const char* word, FleetDecision* decision)
{
    for (size_t i = 1; i < std::size(kFleetDecisionWords); ++i) {
        if (std::strcmp(word, kFleetDecisionWords[i]) == 0) {
            *decision = static_cast<FleetDecision>(i);
            return true;
        }
    }
    return false;
}

void ForgetEntryStates()
{
    // The version goes on counting instead of returning to 0, since a reader holding an old number
    // could otherwise take the emptied states for the ones it knows.
    gLines.clear();
    gFleetLines.clear();
    for (StartupEntry& entry : gStartup) {
        entry = StartupEntry{};
    }
    gTotals = RunTotals{};
    ++gVersion;
}

void BeginScanOfEntries()
{
    ++gScan;
}

// Numbers equal due lines in the order the scan meets them: a text found due twice gets 0, then 1,
// and 0 again after the next BeginScanOfEntries. Only the group is made here; the state itself
// appears when StateOf is asked for that number.
uint32_t DueOccurrence(std::string_view text)
{
    auto found = gLines.find(text);
    if (found == gLines.end()) {
        found = gLines.emplace(std::string(text), LineGroup{}).first;
    }
    LineGroup& group = found->second;
    if (group.scan != gScan) {
        group.scan = gScan;
        group.dueSoFar = 0;
    }
    return group.dueSoFar++;
}

// Finds or creates the state, without advancing the version: that is left to whoever changes it.
// The reference must not be kept, because a higher occurrence of the same text can move the
// vector's elements and pruning can remove them.
EntryState& StateOf(const EntryKeyView& key)
{
    if (key.kind == EntryKind::FleetLine) {
        auto found = gFleetLines.find(key.text);
        return found != gFleetLines.end() ? found->second
                                          : gFleetLines.emplace(std::string(key.text), EntryState{}).first->second;
    }
    if (key.kind == EntryKind::StartupList) {
        StartupEntry& entry = gStartup[key.number % kStartupKeyCount];
        // Another value under the same number is another entry, so its history starts empty.
        if (!entry.present || entry.value != key.text) {
            entry = StartupEntry{true, std::string(key.text), {}};
        }
        return entry.state;
    }
    auto found = gLines.find(key.text);
    if (found == gLines.end()) {
        found = gLines.emplace(std::string(key.text), LineGroup{}).first;
    }
    std::vector<EntryState>& occurrences = found->second.occurrences;
    if (occurrences.size() <= key.number) {
        occurrences.resize(key.number + 1);
    }
    return occurrences[key.number];
}

// Looks up like StateOf but creates nothing, so asking about an unknown entry leaves no trace.
const EntryState* FindState(const EntryKeyView& key)
{
    if (key.kind == EntryKind::FleetLine) {
        auto found = gFleetLines.find(key.text);
        return found != gFleetLines.end() ? &found->second : nullptr;
    }
    if (key.kind == EntryKind::StartupList) {
        const StartupEntry& entry = gStartup[key.number % kStartupKeyCount];
        // The remainder above only keeps the index within the array; a number out of range still
        // finds nothing.
        return key.number < kStartupKeyCount && entry.present && entry.value == key.text ? &entry.state : nullptr;
    }
    auto found = gLines.find(key.text);
    if (found == gLines.end() || found->second.occurrences.size() <= key.number) {
        return nullptr;
    }
    return &found->second.occurrences[key.number];
}

// An empty value drops the entry, an equal one keeps its history, a different one starts anew. The
// version moves only when something changed, so repeating the call with the same settings costs
// readers nothing.
void KeepStartupEntry(uint32_t number, std::string_view value)
{
    if (number >= kStartupKeyCount) {
        return;
    }
    StartupEntry& entry = gStartup[number];
    if (value.empty()) {
        if (entry.present) {
            entry = StartupEntry{};
            ++gVersion;
        }
    } else if (!entry.present || entry.value != value) {
        entry = StartupEntry{true, std::string(value), {}};
        ++gVersion;
    }
}

// Counts how often each known text stands in the table, then trims surplus states. It must not run
// in the middle of a scan: a group without states is erased along with its due count, and
// numbering would restart at 0.
void KeepOnlyLinesOf(const char* content, size_t length)
{
    if (gLines.empty()) {
        return;
    }
    for (auto& [text, group] : gLines) {
        group.seen = 0;
    }
    ForEachNumberedTableLine(content, length, [](uint32_t, const char* start, size_t lineLength) {
        if (lineLength <= kMaxLineLength) {
            auto found = gLines.find(std::string_view(start, lineLength));
            if (found != gLines.end()) {
                ++found->second.seen;
            }
        }
    });
    for (auto group = gLines.begin(); group != gLines.end();) {
        std::vector<EntryState>& occurrences = group->second.occurrences;
        // A state of a job that still runs stays until it ends.
        size_t kept = occurrences.size();
        // Trimmed from the end only, as a state's index is its occurrence number. With three
        // states, one line left in the table and occurrence 1 running, occurrence 2 goes and both
        // 0 and 1 stay.
        while (kept > group->second.seen && occurrences[kept - 1].running == 0) {
            --kept;
        }
        if (kept != occurrences.size()) {
            occurrences.resize(kept);
            ++gVersion;
        }
        if (kept == 0) {
            group = gLines.erase(group);
        } else {
            ++group;
        }
    }
}

// Only a watched start raises the running count, because that count shields the state from pruning
// until NoteEnd lowers it.
void NoteStart(const EntryKeyView& key, const StateTime& at, bool watched)
{
    EntryState& state = StateOf(key);
    state.lastStart = at;
    state.running += watched ? 1 : 0;
    ++state.runs;
    ++gTotals.runs;
    ++gVersion;
}

// Counts as a failure but not as a run, and leaves the running count alone, since no job exists
// whose end could lower it.
void NoteFailedStart(const EntryKeyView& key, const StateTime& at, const char* reason)
{
    EntryState& state = StateOf(key);
    state.lastStart = at;
    state.outcome = LastOutcome::StartFailed;
    state.outcomeAt = at;
    state.error = reason;
    ++state.failuresInARow;
    ++state.failures;
    ++gTotals.failures;
    ++gVersion;
}

// A skip replaces the last outcome but neither lengthens nor breaks the row of failures.
void NoteSkip(const EntryKeyView& key, const StateTime& at)
{
    EntryState& state = StateOf(key);
    state.outcome = LastOutcome::Skipped;
    state.outcomeAt = at;
    ++state.overlapSkips;
    ++gTotals.overlapSkips;
    ++gVersion;
}

void NoteMissed(const EntryKeyView& key, uint32_t missed, const StateTime& since)
{
    EntryState& state = StateOf(key);
    state.missedRuns = missed;
    state.missedSince = since;
    ++gVersion;
}

void NoteEnd(const EntryKeyView& key, const StateTime& at, const JobEnd& end)
{
    EntryState& state = StateOf(key);
    state.lastEnd = at;
    state.outcomeAt = at;
    // The time limit takes precedence over the signal. A job stopped at its limit by signal 9 has
    // the outcome TimeLimit, no exit code and signal 9, and counts as one failure.
    state.outcome = end.timedOut ? LastOutcome::TimeLimit : end.signaled ? LastOutcome::Signal : LastOutcome::Exited;
    state.hasExitCode = !end.signaled;
    state.exitCode = end.signaled ? 0 : end.code;
    state.signal = end.signaled ? end.code : 0;
    state.signalName = end.signaled && end.signalName != nullptr ? end.signalName : "";
    state.runMilliseconds = end.milliseconds < 0 ? 0 : end.milliseconds;
    state.error.clear();
    // The count may already be 0, as after an unwatched start or when ForgetEntryStates ran while
    // the job did.
    if (state.running > 0) {
        --state.running;
    }
    if (end.timedOut) {
        ++state.timeLimitEnds;
        ++gTotals.timeLimitEnds;
    }
    if (CountsAsFailure(end)) {
        ++state.failuresInARow;
        ++state.failures;
        ++gTotals.failures;
    } else {
        state.failuresInARow = 0;
    }
    ++gVersion;
}

// The detail is a host or a reason depending on the decision. Both fields are written each time,
// so that nothing from an earlier minute remains beside the new decision.
void NoteFleetDecision(const EntryKeyView& key, const StateTime& minute, FleetDecision decision,
                       std::string_view detail)
{
    EntryState& state = StateOf(key);
    state.fleetDecision = decision;
    state.fleetMinute = minute;
    state.fleetHost = decision == FleetDecision::RanElsewhere ? detail : std::string_view();
    state.fleetWhy = decision == FleetDecision::NotRun ? detail : std::string_view();
    ++gVersion;
}

void KeepOnlyFleetLinesOf(const char* content, size_t length)
{
    if (gFleetLines.empty()) {
        return;
    }
    // These views point into the table's content, which must stay in place until the loop below is
    // done.
    std::unordered_set<std::string_view> held;
    ForEachNumberedTableLine(content, length,
                             [&](uint32_t, const char* start, size_t lineLength) { held.emplace(start, lineLength); });
    for (auto line = gFleetLines.begin(); line != gFleetLines.end();) {
        if (line->second.running == 0 && held.find(line->first) == held.end()) {
            line = gFleetLines.erase(line);
            ++gVersion;
        } else {
            ++line;
        }
    }
}

uint64_t EntryStatesVersion()
{
    return gVersion;
}

void NoteEntryStatesChanged()
{
    ++gVersion;
}

// Visits startup entries by number, then table lines by text and occurrence, then fleet lines by
// text. Sorting makes the order repeatable, which the hash maps do not promise. One key object is
// reused for the visits, so a visitor must copy what it keeps, and it must not add or remove
// states.
void ForEachEntryState(const std::function<void(const EntryKey&, const EntryState&)>& visit)
{
    EntryKey key;
    key.kind = EntryKind::StartupList;
    for (uint32_t number = 0; number < kStartupKeyCount; ++number) {
        if (gStartup[number].present) {
            key.number = number;
            key.text = gStartup[number].value;
            visit(key, gStartup[number].state);
        }
    }
    std::vector<const std::pair<const std::string, LineGroup>*> groups;
    groups.reserve(gLines.size());
    for (const auto& group : gLines) {
        groups.push_back(&group);
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto* one, const auto* other) { return one->first < other->first; });
    key.kind = EntryKind::TableLine;
    for (const auto* group : groups) {
        key.text = group->first;
        for (uint32_t occurrence = 0; occurrence < group->second.occurrences.size(); ++occurrence) {
            key.number = occurrence;
            visit(key, group->second.occurrences[occurrence]);
        }
    }
    std::vector<const std::pair<const std::string, EntryState>*> fleetLines;
    fleetLines.reserve(gFleetLines.size());
    for (const auto& line : gFleetLines) {
        fleetLines.push_back(&line);
    }
    std::sort(fleetLines.begin(), fleetLines.end(),
              [](const auto* one, const auto* other) { return one->first < other->first; });
    key.kind = EntryKind::FleetLine;
    key.number = 0;
    for (const auto* line : fleetLines) {
        key.text = line->first;
        visit(key, line->second);
    }
}

const RunTotals& EntryTotals()
{
    return gTotals;
}
