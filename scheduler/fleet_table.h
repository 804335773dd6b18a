// The fleet table: lines in the table's syntax, each of which runs on one
// host of the fleet at each minute it is due. At each tick, after the
// ordinary table's starts, the lines due are handed to the worker thread,
// which claims each due minute's key in the store (scheduler/fleet_key.h)
// under one lease for the minute, within the store's time for each call;
// the scheduler's thread then starts the lines this host has won through the
// one door, as a table line, and logs those held by another host and those
// that run nowhere because the store could not be asked. The ordinary
// table never waits on the store.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"
#include "scheduler/due_minutes.h"
#include "scheduler/fleet_settings.h"
#include "scheduler/tick_minutes.h"

// The fleet for the run, from the settings in force; off, nothing of it
// runs and the store's library is never loaded.
void BeginFleet(const FleetSettings& settings);
bool FleetOn();

// The fleet table at `path`, opened to be read as a tick reads it (a table
// held by another process tried again for a moment) and judged by the rule
// of the table; kNoFile when it is not there, or may not or cannot be used,
// which is said once (guarded_files.h).
FileHandle OpenFleetTable(const char* path);

// Reads the fleet table at `path` at `tick` (its own minute: the minutes a
// tick stands for beside it, skipped going forward, are not claimed), and
// hands its due lines to the worker. Nothing when the fleet is off.
void ScanFleetTable(const char* path, const TickMinutes& tick);

// After the missed minutes' table lines (scheduler/catch_up.h): each fleet
// line due in `missed`, and not in `tick` (the tick's own minute) when there
// is one, claims the last missed minute it was due at, so that of the hosts
// that catch it up one runs it, once; the one that wins starts it as it
// is won, after a line saying how often it was missed and since when. Keys
// are kept an hour and CatchUpHours beyond their minutes, so that a host that
// catches up later finds them.
void CatchUpFleetTable(const char* path, const DueWindow& missed, const DueWindow* tick);

// On the scheduler's thread, at every turn of its loop: what the claims
// handed back, each line started, or its line of the log written, and the
// fleet's decision noted in the line's state.
void StartFleetRuns();

// At the stop: the claims under way waited for, the others dropped, and
// what was won and not yet started not started.
void EndFleet();
