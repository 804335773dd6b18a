// The JSON of VeskNT -status, through nlohmann's library, whose templates
// are compiled in this file and no other of the check's.
#include <nlohmann/json.hpp>

#include "check/status_report.h"
#include "scheduler/kept_files.h"

namespace {

using Json = nlohmann::json;

// An unset time becomes JSON null, so a reader can tell "never" from a real instant. The library
// copies the characters into a string of its own on return, so the local buffer may end with the
// call.
Json TimeJson(const StateTime& time)
{
    if (!time.set) {
        return nullptr;
    }
    char text[kIsoTimeSize];
    FormatIsoTime(time, text);
    return text;
}

// Serves all three lists. Every key from "command" to "next_due" is present in each entry, with
// null where there is nothing to tell; only the keys that name the entry, and the fleet's own,
// differ by kind.
Json EntryJson(const Status& status, const StatusEntry& entry)
{
    const EntryState& state = entry.state;
    Json json = Json::object();
    if (entry.startup) {
        // Startup entry 3 is named "Run3" and has no schedule; the other entries are named by
        // their line number.
        json["key"] = "Run" + std::to_string(entry.number);
    } else {
        json["line"] = entry.number;
        json["schedule"] = entry.schedule;
    }
    // The library takes strings as UTF-8, so text held in the system's code page is converted
    // before it goes in.
    json["command"] = SystemTextAsUtf8(entry.command);
    json["last_start"] = TimeJson(state.lastStart);
    json["last_end"] = TimeJson(state.lastEnd);
    // The flag is tested and not the code, since 0 is a real exit code and must not turn into
    // null. Both arms are wrapped in Json because a conditional needs one common type.
    json["last_exit_code"] = state.hasExitCode ? Json(state.exitCode) : Json(nullptr);
    json["last_outcome"] = state.outcome == LastOutcome::None ? Json(nullptr) : Json(OutcomeWord(state.outcome));
    json["last_outcome_at"] = TimeJson(state.outcomeAt);
    // A negative duration stands for none and gives null; 0 is a run too short to measure, and
    // 1500 gives 1.5.
    json["last_run_seconds"] =
        state.runMilliseconds >= 0 ? Json(static_cast<double>(state.runMilliseconds) / 1000.0) : Json(nullptr);
    json["last_signal"] = state.signal != 0 ? Json(state.signal) : Json(nullptr);
    json["last_error"] = state.error.empty() ? Json(nullptr) : Json(SystemTextAsUtf8(state.error));
    json["failures_in_a_row"] = state.failuresInARow;
    json["missed_runs"] = state.missedRuns;
    json["missed_since"] = TimeJson(state.missedSince);
    // Once the scheduler's stop is on record no job counts as running here, though the text report
    // still tells how many ran on at the stop.
    json["running"] = status.record.stopped.set ? 0u : state.running;
    json["next_due"] = entry.startup || !entry.due ? Json(nullptr) : TimeJson(LocalStateTime(entry.nextDue));
    if (entry.fleet) {
        // What the fleet decided at the line's last due minute; -run takes
        // the line as F<n>.
        json["run"] = "F" + std::to_string(entry.number);
        bool decided = state.fleetDecision != FleetDecision::None;
        // Each inner pair begins with a string, which is what makes the library build an object
        // from the braces and not an array of arrays.
        json["fleet"] = {{"decision", decided ? Json(FleetDecisionWord(state.fleetDecision)) : Json(nullptr)},
                         {"due_minute", TimeJson(state.fleetMinute)},
                         {"host", state.fleetHost.empty() ? Json(nullptr) : Json(SystemTextAsUtf8(state.fleetHost))},
                         {"why", state.fleetWhy.empty() ? Json(nullptr) : Json(SystemTextAsUtf8(state.fleetWhy))}};
    }
    return json;
}

}  // namespace

std::string StatusJson(const Status& status)
{
    // Made an array from the start: a plain Json is null, and an empty table would otherwise be
    // written as null and not as [].
    Json lines = Json::array();
    for (const StatusEntry& entry : status.lines) {
        lines.push_back(EntryJson(status, entry));
    }
    Json startup = Json::array();
    for (const StatusEntry& entry : status.startup) {
        startup.push_back(EntryJson(status, entry));
    }
    Json fleet = Json::array();
    for (const StatusEntry& entry : status.fleet) {
        fleet.push_back(EntryJson(status, entry));
    }
    Json json = Json::object();
    json["table"] = SystemTextAsUtf8(status.table);
    json["table_read"] = status.tableRead;
    json["table_refused"] = !status.tableRefusal.empty();
    json["at"] = TimeJson(LocalStateTime(status.now));
    const SchedulerRecord& record = status.record;
    bool taken = status.stateRead == StateRead::Taken;
    // A state file that is not there is "none"; Unusable and NotAFile both fall under "unusable".
    json["state"] = taken ? "kept" : status.stateRead == StateRead::Missing ? "none" : "unusable";
    // The record's times are given only when the state file was taken. The spread and catch-up
    // values come from the settings, so they are given whatever became of the state.
    json["scheduler"] = {{"started", taken ? TimeJson(record.started) : Json(nullptr)},
                         {"stopped", taken ? TimeJson(record.stopped) : Json(nullptr)},
                         {"state_written", taken ? TimeJson(record.written) : Json(nullptr)},
                         {"up_to", taken ? TimeJson(record.upTo) : Json(nullptr)},
                         {"spread_seconds", status.spreadSeconds},
                         {"spread_offset_ms", status.spreadNamed ? Json(status.spreadOffsetMs) : Json(nullptr)},
                         {"catch_up_hours", status.catchUpHours}};
    json["lines"] = std::move(lines);
    json["startup"] = std::move(startup);
    json["fleet_table"] = SystemTextAsUtf8(status.fleetTable);
    json["fleet_on"] = status.fleetOn;
    json["fleet_table_refused"] = !status.fleetTableRefusal.empty();
    json["fleet_lines"] = std::move(fleet);
    // ASCII alone, every other character escaped, so that the console's
    // code page changes nothing of it.
    return json.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}
