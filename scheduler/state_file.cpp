// The reading of the state file, through nlohmann's library, whose
// templates are compiled in this file and no other of the scheduler's; the
// writing is state_encoding.cpp's.
#include "scheduler/state_file.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "scheduler/scheduler_limits.h"

namespace {

using Json = nlohmann::json;

// The characters of the values U+0000 to U+00FF as the system's bytes.
bool TextAsBytes(const std::string& text, std::string* bytes)
{
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // ASCII bytes are the same in UTF-8 and in the system's bytes, so they pass unchanged.
        if (byte < 0x80) {
            *bytes += static_cast<char>(byte);
            continue;
        }
        // Only the two-byte forms of U+0080 to U+00FF.
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // The lead byte carries the top two bits of the value and the next byte the low six: 0xC3
        // 0xA9 gives 0xC0 | 0x29, the byte 0xE9. Any other lead byte means a character above
        // U+00FF, which no single byte can hold. A lead byte at the very end of the text gets 0 as
        // its `next` and is refused here too.
        if ((byte != 0xC2 && byte != 0xC3) || (next & 0xC0) != 0x80) {
            return false;
        }
        *bytes += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        ++i;
    }
    return true;
}

// The readers of one member each: true when it is absent or of its kind and
// range, and then taken; false for anything else.
const Json* Member(const Json& object, const char* name)
{
    // A member that is null counts as absent, so "exit_code": null reads like no exit code at all.
    // The pointer leads into the parsed document and is good only while that lives.
    auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

bool ReadTime(const Json& object, const char* name, StateTime* time)
{
    const Json* member = Member(object, name);
    if (member == nullptr) {
        *time = StateTime{};
        return true;
    }
    // The kind must be tested first, because get_ref throws when the value is not a string.
    return member->is_string() && ParseIsoTime(member->get_ref<const std::string&>().c_str(), time);
}

bool ReadNumber(const Json& object, const char* name, uint64_t most, uint64_t* value, bool* present)
{
    const Json* member = Member(object, name);
    *present = member != nullptr;
    if (member == nullptr) {
        return true;
    }
    // The parser keeps whole numbers from 0 up as unsigned, so -1, 2.5 and 1.0 are all refused
    // here. The bound `most` is what makes the callers' narrowing casts lossless. When the member
    // is absent `value` keeps what it held, so callers must look at `present` before using it.
    if (!member->is_number_unsigned() || member->get<uint64_t>() > most) {
        return false;
    }
    *value = member->get<uint64_t>();
    return true;
}

bool ReadText(const Json& object, const char* name, size_t longest, std::string* value)
{
    const Json* member = Member(object, name);
    // Cleared before the member is looked at, so an absent text reads as an empty one.
    value->clear();
    if (member == nullptr) {
        return true;
    }
    // The length is measured after the decoding, in the system's bytes: fifteen characters of the
    // value 0xE9 take thirty bytes in the file and still fit a limit of 15.
    return member->is_string() && TextAsBytes(member->get_ref<const std::string&>(), value) && value->size() <= longest;
}

bool ReadState(const Json& json, EntryState* state)
{
    if (!json.is_object()) {
        return false;
    }
    *state = EntryState{};
    uint64_t number = 0;
    bool present = false;
    if (!ReadTime(json, "last_start", &state->lastStart) || !ReadTime(json, "last_end", &state->lastEnd) ||
        !ReadTime(json, "outcome_at", &state->outcomeAt) || !ReadTime(json, "missed_since", &state->missedSince)) {
        return false;
    }
    // An absent outcome leaves the one a fresh EntryState has, while a word OutcomeOfWord does not
    // know makes the whole state unreadable.
    if (const Json* outcome = Member(json, "last_outcome")) {
        if (!outcome->is_string() || !OutcomeOfWord(outcome->get_ref<const std::string&>().c_str(), &state->outcome)) {
            return false;
        }
    }
    if (!ReadNumber(json, "exit_code", UINT32_MAX, &number, &present)) {
        return false;
    }
    // 0 is a real exit code, so its presence is kept apart from its value.
    state->hasExitCode = present;
    state->exitCode = present ? static_cast<uint32_t>(number) : 0;
    if (!ReadNumber(json, "signal", UINT32_MAX, &number, &present)) {
        return false;
    }
    state->signal = present ? static_cast<uint32_t>(number) : 0;
    if (!ReadNumber(json, "run_ms", INT64_MAX, &number, &present)) {
        return false;
    }
    // -1 stands for no run time, since 0 ms may be a real one. The bound INT64_MAX keeps the cast
    // from ever yielding a negative number, so -1 cannot come from the file.
    state->runMilliseconds = present ? static_cast<int64_t>(number) : -1;
    if (!ReadNumber(json, "failures_in_a_row", UINT32_MAX, &number, &present)) {
        return false;
    }
    state->failuresInARow = present ? static_cast<uint32_t>(number) : 0;
    if (!ReadNumber(json, "running", UINT32_MAX, &number, &present)) {
        return false;
    }
    state->running = present ? static_cast<uint32_t>(number) : 0;
    // Absent from the files of runs before catch-up.
    if (!ReadNumber(json, "missed_runs", UINT32_MAX, &number, &present)) {
        return false;
    }
    state->missedRuns = present ? static_cast<uint32_t>(number) : 0;
    return ReadText(json, "signal_name", 15, &state->signalName) &&
           ReadText(json, "error", kLogMessageSize, &state->error);
}

// A fleet line's decision, absent before the fleet first decided for it.
bool ReadFleetDecision(const Json& item, EntryState* state)
{
    const Json* fleet = Member(item, "fleet");
    if (fleet == nullptr) {
        return true;
    }
    // Once "fleet" is there it must be an object with a known decision; its minute, host and
    // reason may still be absent.
    const Json* decision = fleet->is_object() ? Member(*fleet, "decision") : nullptr;
    return decision != nullptr && decision->is_string() &&
           FleetDecisionOfWord(decision->get_ref<const std::string&>().c_str(), &state->fleetDecision) &&
           ReadTime(*fleet, "minute", &state->fleetMinute) &&
           ReadText(*fleet, "host", kLogMessageSize, &state->fleetHost) &&
           ReadText(*fleet, "why", kStoreFailureTextSize, &state->fleetWhy);
}

// The entries of one list: the startup list's by key and value, the table's
// by text and occurrence, the fleet table's by text alone.
bool ReadEntries(const Json& list, EntryKind kind, StoredStates* states)
{
    // On a failure `states` may already hold the items before the bad one, so the caller passes a
    // list it can throw away.
    if (!list.is_array()) {
        return false;
    }
    for (const Json& item : list) {
        if (!item.is_object()) {
            return false;
        }
        EntryKey key;
        key.kind = kind;
        uint64_t number = 0;
        bool present = false;
        const char* numberName = kind == EntryKind::StartupList ? "key" : "occurrence";
        const char* textName = kind == EntryKind::StartupList ? "value" : "text";
        // Startup keys count from 0, so the highest one allowed is one less than their number.
        uint64_t most = kind == EntryKind::StartupList ? kStartupKeyCount - 1 : UINT32_MAX;
        // ReadNumber accepts an absent member, but here the number is part of the entry's identity
        // and has to be present. A fleet line is known by its text alone and keeps the number 0.
        if (kind != EntryKind::FleetLine && (!ReadNumber(item, numberName, most, &number, &present) || !present)) {
            return false;
        }
        // The test for an empty text also catches a missing one, which ReadText lets through.
        if (!ReadText(item, textName, kMaxLineLength, &key.text) || key.text.empty()) {
            return false;
        }
        key.number = static_cast<uint32_t>(number);
        EntryState state;
        const Json* json = Member(item, "state");
        // ReadState resets the whole EntryState before filling it, so the fleet's decision must be
        // read after it or it would be wiped out.
        if (json == nullptr || !ReadState(*json, &state) ||
            (kind == EntryKind::FleetLine && !ReadFleetDecision(item, &state))) {
            return false;
        }
        // Keys are not compared with one another: two items with the same key both go into the
        // list, in the order of the file.
        states->emplace_back(std::move(key), std::move(state));
    }
    return true;
}

}  // namespace

StateFileRead DecodeStateFile(const std::string& text, SchedulerRecord* record, StoredStates* states,
                              long long* version)
{
    // With exceptions switched off, a text that does not parse gives a discarded value instead of
    // a throw.
    Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded()) {
        return StateFileRead::NotJson;
    }
    // The mark is tested before anything else, so that another program's JSON is told as Foreign
    // and not as a damaged state file.
    const Json* mark = file.is_object() ? Member(file, "file") : nullptr;
    if (mark == nullptr || !mark->is_string() || mark->get_ref<const std::string&>() != kStateFileMark) {
        return StateFileRead::Foreign;
    }
    const Json* number = Member(file, "version");
    if (number == nullptr || !number->is_number_integer()) {
        return StateFileRead::Invalid;
    }
    // Settled before the other members are read, since another version may give them another
    // shape. A negative version also ends here, while a fraction or a string is Invalid above.
    if (number->get<long long>() != kStateFileVersion) {
        *version = number->get<long long>();
        return StateFileRead::UnknownVersion;
    }
    // Everything is read into these two first, so that a fault found late, even in the last fleet
    // line, leaves the caller's record and states untouched.
    SchedulerRecord read;
    StoredStates taken;
    const Json* scheduler = Member(file, "scheduler");
    const Json* startup = Member(file, "startup");
    const Json* lines = Member(file, "lines");
    // The four times may be absent, but the "scheduler" object and both lists must be there, if
    // only as empty lists.
    if (scheduler == nullptr || !scheduler->is_object() || !ReadTime(*scheduler, "started", &read.started) ||
        !ReadTime(*scheduler, "stopped", &read.stopped) || !ReadTime(*scheduler, "written", &read.written) ||
        !ReadTime(*scheduler, "up_to", &read.upTo) || startup == nullptr || lines == nullptr ||
        !ReadEntries(*startup, EntryKind::StartupList, &taken) || !ReadEntries(*lines, EntryKind::TableLine, &taken)) {
        return StateFileRead::Invalid;
    }
    // A file of a run before the fleet's lines were kept has none.
    const Json* fleetLines = Member(file, "fleet_lines");
    if (fleetLines != nullptr && !ReadEntries(*fleetLines, EntryKind::FleetLine, &taken)) {
        return StateFileRead::Invalid;
    }
    *record = read;
    *states = std::move(taken);
    return StateFileRead::Taken;
}
