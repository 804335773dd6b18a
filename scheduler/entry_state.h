// What each entry last did, for the state file, the status and the metrics:
// its last start, its last outcome and its failures in a row, kept on the
// scheduler's thread as starts, skips, failed starts and ends are known.
//
// A table line is known by its text and which occurrence of that text it is
// in the table (the first, the second, ...), so that an edited line starts
// afresh and two equal lines keep states of their own; a key of the startup
// list by its number and its value. Equal lines are due at the same ticks,
// so a scan counts a line's occurrence among the lines due before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "scheduler/iso_time.h"

// What came of an entry last, as the status names it.
enum class LastOutcome : uint8_t { None, Exited, Signal, TimeLimit, Skipped, StartFailed };
// "exited", "signal", "time_limit", "skipped", "start_failed"; "" for None.
const char* OutcomeWord(LastOutcome outcome);
// The outcome of `word`; false for a word that is none of them.
bool OutcomeOfWord(const char* word, LastOutcome* outcome);

// What the fleet decided at a fleet line's last due minute: it ran on this
// host (this host won the minute's claim), on another host (`host` holds the
// claim), or nowhere (the store could not be asked, for `why`).
enum class FleetDecision : uint8_t { None, RanHere, RanElsewhere, NotRun };
// "ran_here", "ran_elsewhere", "not_run"; "" for None.
const char* FleetDecisionWord(FleetDecision decision);
// The decision of `word`; false for a word that is none of them.
bool FleetDecisionOfWord(const char* word, FleetDecision* decision);

struct EntryState {
    StateTime lastStart;  // the last start tried, one that failed too
    StateTime lastEnd;    // the end of the last run that ended
    LastOutcome outcome = LastOutcome::None;
    StateTime outcomeAt;  // when it came: the end, the skip or the failed start
    // Of the last run that ended: its exit code, or the signal that ended it.
    bool hasExitCode = false;
    uint32_t exitCode = 0;
    uint32_t signal = 0;
    std::string signalName;
    int64_t runMilliseconds = -1;  // -1: none ended
    std::string error;             // why the last start failed
    uint32_t failuresInARow = 0;   // since the last run that exited with 0
    uint32_t running = 0;          // its jobs that run now, watched by this run
    // At its last catch-up (CatchUpHours): how many of its due minutes were
    // missed, and the first of them; 0 and unset before any.
    uint32_t missedRuns = 0;
    StateTime missedSince;
    // A fleet line's: the fleet's decision at its last due minute, which
    // minute that was, and the host that held it or why it ran nowhere.
    FleetDecision fleetDecision = FleetDecision::None;
    StateTime fleetMinute;
    std::string fleetHost;
    std::string fleetWhy;
    // This run's counts, for the metrics; no file keeps them.
    uint64_t runs = 0;
    uint64_t failures = 0;
    uint64_t timeLimitEnds = 0;
    uint64_t overlapSkips = 0;
};

// Which entry a state is of: a table line (its text, and its occurrence
// from 0) or key Run`number` of the startup list (its value). The view
// looks a state up without a copy of the text.
struct EntryKeyView {
    EntryKind kind = EntryKind::TableLine;
    uint32_t number = 0;  // the occurrence of a table line; K of RunK
    std::string_view text;
};
struct EntryKey {
    EntryKind kind = EntryKind::TableLine;
    uint32_t number = 0;
    std::string text;
    EntryKeyView View() const { return {kind, number, text}; }
};

// The key of `entry`'s state: a table line's by its text and `occurrence`,
// a key of the startup list's by its number and value, a fleet line's by its
// text.
inline EntryKeyView StateKeyOf(const EntryRef& entry, std::string_view text, uint32_t occurrence)
{
    return {entry.kind, entry.kind == EntryKind::TableLine ? occurrence : entry.number, text};
}

// Every state forgotten, and the counts of the run.
void ForgetEntryStates();

// A new scan: the occurrences of its due lines are counted afresh.
void BeginScanOfEntries();
// The occurrence of a due line of this scan among the due lines before it
// with the same text.
uint32_t DueOccurrence(std::string_view text);

// The state of an entry, made when it has none.
EntryState& StateOf(const EntryKeyView& key);
// The state of an entry, or null when it has none.
const EntryState* FindState(const EntryKeyView& key);

// The startup list as the settings hold it: key `number` with `value`, or
// none ("") once its value is empty or missing. A changed value starts
// afresh.
void KeepStartupEntry(uint32_t number, std::string_view value);

// Keeps only the states of lines that the table at `content` holds (as
// many occurrences of each text as it holds), once it has been read.
void KeepOnlyLinesOf(const char* content, size_t length);

// The events of an entry, each as its time comes.
// `watched`: its end will be noted, and it runs until then.
void NoteStart(const EntryKeyView& key, const StateTime& at, bool watched);
void NoteFailedStart(const EntryKeyView& key, const StateTime& at, const char* reason);
void NoteSkip(const EntryKeyView& key, const StateTime& at);
// A catch-up of `missed` due minutes, the first at `since`, before its start.
void NoteMissed(const EntryKeyView& key, uint32_t missed, const StateTime& since);
struct JobEnd {
    bool signaled;
    uint32_t code;  // the exit code, or the signal's number
    const char* signalName;
    int64_t milliseconds;
    bool timedOut;  // ended at its time limit
};
void NoteEnd(const EntryKeyView& key, const StateTime& at, const JobEnd& end);

// What the fleet decided for a fleet line at its due minute `minute`:
// `detail` is the host that holds the claim (RanElsewhere), or why the store
// could not be asked (NotRun). A start by hand decides nothing.
void NoteFleetDecision(const EntryKeyView& key, const StateTime& minute, FleetDecision decision,
                       std::string_view detail);

// Keeps only the states of fleet lines that the fleet table at `content`
// holds, once it has been read; a line whose job runs keeps its state until
// the job ends.
void KeepOnlyFleetLinesOf(const char* content, size_t length);

// Changes since the run began: each note, start or end, changes the count,
// so that a writer knows whether it has something new to write.
uint64_t EntryStatesVersion();
void NoteEntryStatesChanged();

// Every state, the startup list's in the order of their numbers, then the
// table lines' by text and occurrence, then the fleet lines' by text.
void ForEachEntryState(const std::function<void(const EntryKey&, const EntryState&)>& visit);

// The counts of the whole run, every entry's together.
struct RunTotals {
    uint64_t runs = 0;
    uint64_t failures = 0;
    uint64_t timeLimitEnds = 0;
    uint64_t overlapSkips = 0;
};
const RunTotals& EntryTotals();
