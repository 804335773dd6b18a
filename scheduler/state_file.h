// The text of the state file, VeskNT.state: every entry's state and the
// scheduler's own record, as JSON, made and read here alone. Read whole and
// checked whole before anything of it is used: a text that is cut short,
// another program's, of a version this one does not know or holding one
// value of the wrong kind gives nothing at all.
//
// Version 1: an object with "file": "VeskNT state", "version": 1,
// "scheduler" (when this run started, when it stopped, when the file was
// written), "startup" (each key's number, value and state) and "lines"
// (each line's text, its occurrence and its state), and since the fleet's
// lines are kept "fleet_lines" (each fleet line's text, its state and what
// the fleet decided at its last due minute), which a file of an earlier run
// lacks and is read without. A reader of version 1
// passes over members it does not know, so that later versions may add
// some and stay readable: "up_to" in "scheduler" (the last minute the
// scheduler was up for) and "missed_runs" and "missed_since" in a state (its
// last catch-up) came so, and files without them are read as ever. Texts
// are the system's bytes, each written as the character of its value
// (U+0000 to U+00FF), so that any byte comes back as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scheduler/entry_state.h"
#include "scheduler/iso_time.h"

inline constexpr char kStateFileMark[] = "VeskNT state";
inline constexpr int kStateFileVersion = 1;

struct SchedulerRecord {
    StateTime started;  // this run, or the last one
    StateTime stopped;  // unset while it runs, or when it ended without its stop
    StateTime written;
    // The start of the last minute the scheduler was up for, its start
    // minute included; unset in the files of runs before it was kept.
    StateTime upTo;
};

// The whole file for the record and every state there is (ForEachEntryState).
std::string EncodeStateFile(const SchedulerRecord& record);

enum class StateFileRead {
    Taken,
    NotJson,         // cut short, or no JSON at all
    Foreign,         // JSON, but no state file of VeskNT's
    UnknownVersion,  // a state file of a version this one does not know
    Invalid,         // a value of the wrong kind or out of its range
};
using StoredStates = std::vector<std::pair<EntryKey, EntryState>>;
// Reads a whole file; only Taken fills `record` and `states`. `version`
// gets the version that an UnknownVersion names.
StateFileRead DecodeStateFile(const std::string& text, SchedulerRecord* record, StoredStates* states,
                              long long* version);
