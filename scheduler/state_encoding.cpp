// The state file written by hand, without a tree of JSON values: a write in
// a burst or at every minute of a month of ticks costs a pass over the
// states, where the JSON library built and sorted an object for each value.
// The text is exactly the one the library's dump gave (one space a level,
// members by name in byte order, ASCII alone, every other character
// escaped), so that a file written by either reads the same; the reader
// stays on the library (state_file.cpp).
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "scheduler/state_file.h"

namespace {

constexpr int kDeepest = 8;

// The text being made and, for each object or list still open, whether it
// has a member yet, which decides its separator and its closing.
struct JsonText {
    std::string text;
    int depth = 0;
    bool hasMember[kDeepest] = {};
};

// The system's bytes as a JSON string of the characters of their values
// (U+0000 to U+00FF): the two quotes and the backslash escaped, the five
// controls with a short form by it, and every other control and every
// character from U+007F on as \u00xx.
void AppendString(std::string* text, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *text += '"';
    size_t plain = 0;  // the start of the run of bytes written as they are
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            continue;
        }
        text->append(bytes.data() + plain, i - plain);
        plain = i + 1;
        char escaped[6] = {'\\', 0, '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
        switch (byte) {
        case '"':
        case '\\':
            escaped[1] = static_cast<char>(byte);
            break;
        case '\b':
            escaped[1] = 'b';
            break;
        case '\t':
            escaped[1] = 't';
            break;
        case '\n':
            escaped[1] = 'n';
            break;
        case '\f':
            escaped[1] = 'f';
            break;
        case '\r':
            escaped[1] = 'r';
            break;
        default:
            escaped[1] = 'u';
            text->append(escaped, sizeof escaped);
            continue;
        }
        text->append(escaped, 2);
    }
    text->append(bytes.data() + plain, bytes.size() - plain);
    *text += '"';
}

// The start of the next value: the separator after the one before, its own
// line indented by its depth, and its name when it is a member of an object.
void Next(JsonText* json, const char* name)
{
    if (json->depth > 0) {
        json->text += json->hasMember[json->depth - 1] ? ",\n" : "\n";
        json->hasMember[json->depth - 1] = true;
        json->text.append(static_cast<size_t>(json->depth), ' ');
    }
    if (name != nullptr) {
        AppendString(&json->text, name);
        json->text += ": ";
    }
}

void Open(JsonText* json, const char* name, char bracket)
{
    Next(json, name);
    json->text += bracket;
    json->hasMember[json->depth] = false;
    ++json->depth;
}

// An empty object or list closes on its own line, as "{}" or "[]".
void Close(JsonText* json, char bracket)
{
    --json->depth;
    if (json->hasMember[json->depth]) {
        json->text += '\n';
        json->text.append(static_cast<size_t>(json->depth), ' ');
    }
    json->text += bracket;
}

void BeginObject(JsonText* json, const char* name = nullptr)
{
    Open(json, name, '{');
}
void EndObject(JsonText* json)
{
    Close(json, '}');
}
void BeginList(JsonText* json, const char* name)
{
    Open(json, name, '[');
}
void EndList(JsonText* json)
{
    Close(json, ']');
}

void Null(JsonText* json, const char* name)
{
    Next(json, name);
    json->text += "null";
}

void Text(JsonText* json, const char* name, std::string_view bytes)
{
    Next(json, name);
    AppendString(&json->text, bytes);
}

void Number(JsonText* json, const char* name, uint64_t value)
{
    Next(json, name);
    char digits[24];
    auto made = std::to_chars(digits, digits + sizeof digits, value);
    json->text.append(digits, made.ptr);
}

void TextOrNull(JsonText* json, const char* name, std::string_view bytes)
{
    if (bytes.empty()) {
        Null(json, name);
    } else {
        Text(json, name, bytes);
    }
}

void Time(JsonText* json, const char* name, const StateTime& time)
{
    if (!time.set) {
        Null(json, name);
        return;
    }
    char text[kIsoTimeSize];
    FormatIsoTime(time, text);
    Text(json, name, text);
}

// The members in byte order of their names, as the library sorted them.
void State(JsonText* json, const EntryState& state)
{
    BeginObject(json, "state");
    TextOrNull(json, "error", state.error);
    if (state.hasExitCode) {
        Number(json, "exit_code", state.exitCode);
    } else {
        Null(json, "exit_code");
    }
    Number(json, "failures_in_a_row", state.failuresInARow);
    Time(json, "last_end", state.lastEnd);
    TextOrNull(json, "last_outcome", OutcomeWord(state.outcome));
    Time(json, "last_start", state.lastStart);
    Number(json, "missed_runs", state.missedRuns);
    Time(json, "missed_since", state.missedSince);
    Time(json, "outcome_at", state.outcomeAt);
    if (state.runMilliseconds >= 0) {
        Number(json, "run_ms", static_cast<uint64_t>(state.runMilliseconds));
    } else {
        Null(json, "run_ms");
    }
    Number(json, "running", state.running);
    if (state.signal != 0) {
        Number(json, "signal", state.signal);
    } else {
        Null(json, "signal");
    }
    TextOrNull(json, "signal_name", state.signalName);
    EndObject(json);
}

// A state worth keeping: one that has seen anything.
bool HasHappened(const EntryState& state)
{
    return state.lastStart.set || state.outcome != LastOutcome::None || state.running != 0 || state.missedRuns != 0 ||
           state.fleetDecision != FleetDecision::None;
}

// What the fleet decided for a fleet line at its last due minute.
void Fleet(JsonText* json, const EntryState& state)
{
    BeginObject(json, "fleet");
    Text(json, "decision", FleetDecisionWord(state.fleetDecision));
    TextOrNull(json, "host", state.fleetHost);
    Time(json, "minute", state.fleetMinute);
    TextOrNull(json, "why", state.fleetWhy);
    EndObject(json);
}

// The entries of one kind, in the order ForEachEntryState gives them.
void Entries(JsonText* json, EntryKind kind)
{
    BeginList(json, kind == EntryKind::StartupList ? "startup"
                    : kind == EntryKind::FleetLine ? "fleet_lines"
                                                   : "lines");
    ForEachEntryState([&](const EntryKey& key, const EntryState& state) {
        if (key.kind != kind || !HasHappened(state)) {
            return;
        }
        BeginObject(json);
        if (kind == EntryKind::StartupList) {
            Number(json, "key", key.number);
            State(json, state);
            Text(json, "value", key.text);
        } else if (kind == EntryKind::FleetLine) {
            Fleet(json, state);
            State(json, state);
            Text(json, "text", key.text);
        } else {
            Number(json, "occurrence", key.number);
            State(json, state);
            Text(json, "text", key.text);
        }
        EndObject(json);
    });
    EndList(json);
}

}  // namespace

std::string EncodeStateFile(const SchedulerRecord& record)
{
    // Room for a file as large as the last, which the next one nearly always
    // is, so that the text is not moved as it grows.
    static size_t lastSize = 0;
    JsonText json;
    json.text.reserve(lastSize + lastSize / 8);
    BeginObject(&json);
    Text(&json, "file", kStateFileMark);
    Entries(&json, EntryKind::FleetLine);
    Entries(&json, EntryKind::TableLine);
    BeginObject(&json, "scheduler");
    Time(&json, "started", record.started);
    Time(&json, "stopped", record.stopped);
    Time(&json, "up_to", record.upTo);
    Time(&json, "written", record.written);
    EndObject(&json);
    Entries(&json, EntryKind::StartupList);
    Number(&json, "version", kStateFileVersion);
    EndObject(&json);
    json.text += '\n';
    lastSize = json.text.size();
    return std::move(json.text);
}
