// Missed minutes caught up (CatchUpHours): minutes that no tick stood for,
// because the scheduler was not running, the machine slept, the clock was
// set forward or the scheduler could not look at the clock in time. Each
// table line that was due at least once in them, no further back than the
// hours the setting names, runs once, however many times it was due: in
// table order, its starts spread over the first seconds rather than all at
// once (kCatchUpGapMs apart, all within kCatchUpSpanMs), each through the
// one door and so under the overlap policy, after a line that says how
// many times it was missed and since when. The lines are judged by their
// text as the table holds it now, and their states keep the catch-up. The
// startup list is never caught up; fleet lines are (scheduler/fleet_table.h).
#pragma once

#include <cstdint>

#include "scheduler/due_minutes.h"
#include "scheduler/tick_minutes.h"

enum class MissedBecause : uint8_t { NotRunning, Slept, ClockSetForward, Busy };

// The run's setting: 0 for none.
void BeginCatchUp(uint32_t hours);
uint32_t CatchUpHours();

// The missed UTC minutes from `from` up to `to`, not included, clipped to
// the hours the setting reaches back from `to`; false, with a line in the
// log, when none are left. `*reachedFrom` gets the first one kept.
bool ClipMissedMinutes(int64_t from, int64_t to, int64_t* reachedFrom);

// At the start of a run: the minutes since the last one the last run was up
// for, up to the start's own minute included (no tick stands for it).
// The fleet table's lines at `fleetPath` are caught up after the table's.
void CatchUpAtStart(const char* tablePath, const char* fleetPath, int64_t startMinute);

// After the scan of a tick with missed minutes: the lines due in them, but
// not those the tick has run at its own minute anyway.
void CatchUpAtTick(const char* tablePath, const char* fleetPath, const TickMinutes& tick, MissedBecause because);

// The missed minutes as a window of due minutes, and the window of the
// tick's own minute (with the minutes the clocks skipped into it); the fleet
// claims its caught-up lines by them too.
void MissedWindow(int64_t from, int64_t to, DueWindow* window);

// At each poll: the caught-up starts whose time has come.
void StartCatchUpsDue();
// The pause that ends in time for the next caught-up start, at most `pause`.
uint32_t PauseBeforeCatchUp(uint32_t pause);
// At the stop: those not yet started are dropped, which the log says.
void DropCatchUps();

// A local minute as the log names it ("22.12.2026 10:06").
void FormatLogMinute(int64_t localMinute, char (&text)[24]);
// Why minutes were missed, as the log says it.
const char* MissedBecauseText(MissedBecause because);
