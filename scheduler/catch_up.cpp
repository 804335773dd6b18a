/*
 * Runs table lines once for minutes that went by without a tick. A start of the scheduler or a
 * late tick gives a range of UTC minutes, which CatchUp clips to the hours allowed, turns into a
 * window and matches with the lines of the table; those found go to a queue in memory with
 * staggered start times. StartCatchUpsDue empties the queue from the front as those times come,
 * PauseBeforeCatchUp shortens the caller's wait to meet them, and DropCatchUps gives up the rest.
 * BeginCatchUp has to come first, since hours of 0 turn all of it off.
 */
#include "scheduler/catch_up.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/civil_time.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_state.h"
#include "scheduler/fleet_table.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/state_keeping.h"
#include "scheduler/table_scan.h"

namespace {

// A line to run once for its missed minutes, as the table held it then.
struct CaughtUpRun {
    uint32_t number;
    // A copy, as is the command, so that a waiting run does not depend on the table's content once
    // the read is over.
    std::string text;  // the line's, which its state is kept by
    uint32_t occurrence;
    std::string command;
    uint32_t missed;
    int64_t firstLocal;  // the first missed due minute, local
    int64_t firstUtc;
    // 0 until CatchUp spreads the runs out.
    int64_t at;  // when it starts, on the elapsed clock
};

uint32_t gHours = 0;
// Start times never fall from front to back, as CatchUp appends behind the last one, so looking at
// the front is enough to know whether anything is due.
std::deque<CaughtUpRun> gQueue;

// What a read of the table looks for: the lines due in `missed`, less those
// due in `tick` when there is one.
struct CatchUpScan {
    const DueWindow* missed;
    const DueWindow* tick;
    std::vector<CaughtUpRun> runs;
};

void CollectMissedLines(const char* content, size_t length, void* context)
{
    CatchUpScan& scan = *static_cast<CatchUpScan*>(context);
    // Lines of one text are due alike, so each is counted among the lines of
    // its text found here, as a scan counts it among its due lines.
    std::map<std::string_view, uint32_t> occurrences;
    ForEachNumberedTableLine(content, length, [&](uint32_t number, const char* start, size_t lineLength) {
        char command[kCommandSize];
        EntryValues values;
        if (!ReadEntryValues(start, lineLength, &values, command)) {
            return;
        }
        DueCount due = CountDue(values, *scan.missed);
        // A line due in the tick's own minute is left out whole, however often it was missed, or
        // it would run twice in a row.
        if (due.count == 0 || (scan.tick != nullptr && CountDue(values, *scan.tick).count != 0)) {
            return;
        }
        const std::string_view text(start, lineLength);
        // The count starts at 0 for a new text: two equal lines become occurrences 0 and 1, which
        // keeps their states apart.
        scan.runs.push_back(
            {number, std::string(text), occurrences[text]++, command, due.count, due.firstLocal, due.firstUtc, 0});
    });
}

void SayMissedMinutes(int64_t from, int64_t to, MissedBecause because, size_t runs, int64_t gapMs)
{
    char first[24];
    char last[24];
    FormatLogMinute(from + OffsetAtMinute(from), first);
    // `to` is not included, so the last minute named is the one before it. Each end gets its own
    // offset, since the clocks may have changed in between.
    FormatLogMinute(to - 1 + OffsetAtMinute(to - 1), last);
    char message[sizeof kLogMissedMinutes + 2 * 24 + 128];
    if (runs == 0) {
        std::snprintf(message, sizeof message, kLogMissedNoneDue, first, last, MissedBecauseText(because));
    } else {
        std::snprintf(message, sizeof message, kLogMissedMinutes, first, last, MissedBecauseText(because),
                      static_cast<unsigned>(runs), static_cast<unsigned>(gapMs));
    }
    WriteLog(message);
}

// Reads the table for the lines due in [from, to) and queues them, the first
// to start at once, after any still queued at the same pace.
void CatchUp(const char* tablePath, const char* fleetPath, int64_t from, int64_t to, MissedBecause because,
             const DueWindow* tick)
{
    int64_t reached = from;
    if (!ClipMissedMinutes(from, to, &reached)) {
        return;
    }
    DueWindow missed;
    MissedWindow(reached, to, &missed);
    CatchUpScan scan{&missed, tick, {}};
    ReadScheduleTable(tablePath, CollectMissedLines, &scan);
    int64_t gap = kCatchUpGapMs;
    // With many runs the gap shrinks to fit the span: 11 runs have 10 gaps, each a tenth of the
    // span. A single run has none, and the size test also keeps the division from being one by
    // zero.
    if (scan.runs.size() > 1 && static_cast<int64_t>(scan.runs.size() - 1) * gap > kCatchUpSpanMs) {
        gap = kCatchUpSpanMs / static_cast<int64_t>(scan.runs.size() - 1);
    }
    SayMissedMinutes(reached, to, because, scan.runs.size(), gap);
    int64_t at = PlatformElapsedMilliseconds();
    // Runs of an earlier catch-up may still wait. The new ones line up one gap behind the last of
    // them, which keeps the queue in order of time.
    if (!gQueue.empty() && gQueue.back().at + gap > at) {
        at = gQueue.back().at + gap;
    }
    for (CaughtUpRun& run : scan.runs) {
        run.at = at;
        at += gap;
        gQueue.push_back(std::move(run));
    }
    // With an empty queue before, the first run is due already and starts here, ahead of the
    // fleet's lines, instead of waiting for the next poll.
    StartCatchUpsDue();
    CatchUpFleetTable(fleetPath, missed, tick);
}

}  // namespace

void BeginCatchUp(uint32_t hours)
{
    gHours = hours;
    // Runs left from an earlier run of the scheduler must not start under the new setting.
    gQueue.clear();
}

uint32_t CatchUpHours()
{
    return gHours;
}

const char* MissedBecauseText(MissedBecause because)
{
    switch (because) {
    case MissedBecause::NotRunning:
        return kLogMissedNotRunning;
    case MissedBecause::Slept:
        return kLogMissedSlept;
    case MissedBecause::ClockSetForward:
        return kLogMissedClockSetForward;
    case MissedBecause::Busy:
        return kLogMissedBusy;
    }
    return "";
}

void FormatLogMinute(int64_t localMinute, char (&text)[24])
{
    std::tm time = BreakDownMinute(localMinute);
    std::snprintf(text, sizeof text, kLogMinuteFormat, static_cast<unsigned>(time.tm_mday),
                  static_cast<unsigned>(time.tm_mon + 1), static_cast<unsigned>(time.tm_year + 1900),
                  static_cast<unsigned>(time.tm_hour), static_cast<unsigned>(time.tm_min));
}

bool ClipMissedMinutes(int64_t from, int64_t to, int64_t* reachedFrom)
{
    if (gHours == 0 || from >= to) {
        return false;
    }
    // With 2 hours and `to` at 1000 the reach begins at 880: a `from` of 500 becomes 880, with a
    // line in the log, while 900 stays as it is.
    int64_t reach = to - static_cast<int64_t>(gHours) * 60;
    if (from < reach) {
        char first[24];
        FormatLogMinute(reach + OffsetAtMinute(reach), first);
        char message[sizeof kLogMissedBeyondReach + 24 + 16];
        std::snprintf(message, sizeof message, kLogMissedBeyondReach, first, static_cast<unsigned>(gHours));
        WriteLog(message);
        from = reach;
    }
    *reachedFrom = from;
    return true;
}

void MissedWindow(int64_t from, int64_t to, DueWindow* window)
{
    AddUtcMinutes(from, to, window);
}

void CatchUpAtStart(const char* tablePath, const char* fleetPath, int64_t startMinute)
{
    if (gHours == 0) {
        return;
    }
    int64_t lastUp = 0;
    // Without a last minute on record the length of the gap is unknown, so nothing is run, and the
    // log says so.
    if (!LastRunUpTo(&lastUp)) {
        WriteLog(kLogMissedUnknown);
        return;
    }
    // Both ends move by one: last up at 100 and started in 105, the minutes missed are 101 to 105.
    // There is no tick whose lines would have to be left out.
    CatchUp(tablePath, fleetPath, lastUp + 1, startMinute + 1, MissedBecause::NotRunning, nullptr);
}

void CatchUpAtTick(const char* tablePath, const char* fleetPath, const TickMinutes& tick, MissedBecause because)
{
    if (gHours == 0 || tick.missedFrom >= tick.minute) {
        return;
    }
    DueWindow own;
    AddUtcMinutes(tick.minute, tick.minute + 1, &own);
    CatchUp(tablePath, fleetPath, tick.missedFrom, tick.minute, because, &own);
}

void StartCatchUpsDue()
{
    // The clock is read anew for each run, so a late poll starts everything overdue in one go, in
    // the order of the queue.
    while (!gQueue.empty() && gQueue.front().at <= PlatformElapsedMilliseconds()) {
        CaughtUpRun run = std::move(gQueue.front());
        gQueue.pop_front();
        char since[24];
        FormatLogMinute(run.firstLocal, since);
        char message[sizeof kLogCaughtUp + kCommandSize + 48];
        std::snprintf(message, sizeof message, kLogCaughtUp, run.command.c_str(), static_cast<unsigned>(run.missed),
                      since);
        WriteLog(message);
        // The origin only views the text, so `run` has to live until LaunchAndReport returns. The
        // line's number names the entry, while its text and occurrence find its state.
        StartOrigin origin{{EntryKind::TableLine, run.number}, run.text, run.occurrence};
        // Noted before the launch, so the missed minutes are kept even when the start is then
        // skipped or fails. The state counts in seconds, hence the 60.
        NoteMissed({EntryKind::TableLine, run.occurrence, run.text}, run.missed,
                   {run.firstUtc * 60, OffsetAtMinute(run.firstUtc), true});
        LaunchAndReport(run.command.c_str(), origin);
    }
}

uint32_t PauseBeforeCatchUp(uint32_t pause)
{
    if (gQueue.empty()) {
        return pause;
    }
    // Overdue runs give a pause of 0. The result fits 32 bits, as it is returned only when it is
    // below `pause`.
    int64_t until = gQueue.front().at - PlatformElapsedMilliseconds();
    if (until <= 0) {
        return 0;
    }
    return until < pause ? static_cast<uint32_t>(until) : pause;
}

void DropCatchUps()
{
    if (gQueue.empty()) {
        return;
    }
    char message[sizeof kLogCatchUpsDropped + 16];
    std::snprintf(message, sizeof message, kLogCatchUpsDropped, static_cast<unsigned>(gQueue.size()));
    WriteLog(message);
    gQueue.clear();
}
