// VeskNT -status: every entry of the table and of the startup list with its
// schedule, its command, its last start and outcome, its failures in a row
// and when it is due next, from the table, the settings and the state file
// as they are, whether the scheduler runs or not. It changes nothing.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "check/account_report.h"
#include "scheduler/entry_state.h"
#include "scheduler/program_files.h"
#include "scheduler/state_file.h"
#include "scheduler/state_keeping.h"

struct StatusEntry {
    bool startup = false;
    bool fleet = false;    // a line of the fleet table
    uint32_t number = 0;   // the line's, or K of RunK
    std::string schedule;  // the four time fields; "" for the startup list
    std::string command;
    EntryState state;  // as the state file holds it; never for an entry it does not hold
    bool due = false;  // ... next at `nextDue`
    time_t nextDue = 0;
};

struct Status {
    std::string table;
    std::string settings;
    std::string stateFile;
    time_t now = 0;
    bool tableRead = false;
    std::string tableRefusal;  // the warning's line when the scheduler refuses the table, which is then not read
    StateRead stateRead = StateRead::Missing;
    std::string stateWhy;  // why it cannot be used
    NotAFile stateFound = NotAFile::None;
    SchedulerRecord record;
    std::vector<StatusEntry> lines;
    std::vector<StatusEntry> startup;
    // The settings' SpreadSeconds and this host's offset into each minute by
    // it (spreadNamed: the machine's name could be had), and CatchUpHours.
    uint32_t spreadSeconds = 0;
    bool spreadNamed = false;
    uint32_t spreadOffsetMs = 0;
    uint32_t catchUpHours = 0;
    // The fleet table's lines, due only while section Fleet holds.
    std::string fleetTable;
    bool fleetOn = false;
    bool fleetTableRead = false;
    bool fleetTableMissing = false;  // no fleet table, which is no fault
    std::string fleetTableRefusal;
    std::vector<StatusEntry> fleet;
};

// Gathers the status of the program's files.
void GatherStatus(const ProgramFiles& files, Status* status);

// Prints the status as text, or as JSON for scripts, on standard output.
// Returns 0, or 1 when the table cannot be read (or is refused) or the state
// file cannot be used; `files` is null when the program's files cannot be
// had. The table is judged as the service registered for this program
// judges it, where `service` names one, as the check judges it.
int RunStatus(const ProgramFiles* files, bool json, const CheckedService* service = nullptr);

// The JSON text of the status: an object whose "lines", "startup" and
// "fleet_lines" list the entries (status_json.cpp).
std::string StatusJson(const Status& status);

// An instant of the clock as the state keeps one: its UTC seconds and the
// local offset then.
StateTime LocalStateTime(time_t time);
