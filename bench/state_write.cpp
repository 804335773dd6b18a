// The text of a state file of 300 table lines and the startup list's 32
// keys, every one with a finished run: as the scheduler makes it, and the
// same file built as a tree of the JSON library's values and dumped, as the
// scheduler made it before it wrote the text itself. The file itself is not
// written: its write costs the same either way.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "scheduler/entry_state.h"
#include "scheduler/state_file.h"

namespace {

using Json = nlohmann::json;

constexpr int kLines = 300;

void NoteStates()
{
    ForgetEntryStates();
    for (int i = 0; i < kLines; ++i) {
        std::string text = std::to_string(i % 60) + " */2 * * \"C:\\Program Files\\Tools\\job.exe\" -n " +
                           std::to_string(i) + " >> \"C:\\logs\\job " + std::to_string(i) + ".txt\"";
        EntryKeyView key{EntryKind::TableLine, 0, text};
        NoteStart(key, {1798182780 + i, 60, true}, true);
        NoteEnd(key, {1798182790 + i, 60, true}, {false, static_cast<uint32_t>(i % 3), "", 10000 + i, false});
    }
    for (uint32_t k = 0; k < 32; ++k) {
        std::string value = "C:\\Tools\\boot" + std::to_string(k) + ".cmd";
        NoteStart({EntryKind::StartupList, k, value}, {1798182000, 60, true}, true);
    }
}

// The tree of values and its dump, member for member as the file holds them.
Json TimeValue(const StateTime& time)
{
    if (!time.set) {
        return nullptr;
    }
    char text[kIsoTimeSize];
    FormatIsoTime(time, text);
    return text;
}

Json StateValue(const EntryState& state)
{
    Json json = Json::object();
    json["last_start"] = TimeValue(state.lastStart);
    json["last_end"] = TimeValue(state.lastEnd);
    json["last_outcome"] = state.outcome == LastOutcome::None ? Json(nullptr) : Json(OutcomeWord(state.outcome));
    json["outcome_at"] = TimeValue(state.outcomeAt);
    json["exit_code"] = state.hasExitCode ? Json(state.exitCode) : Json(nullptr);
    json["signal"] = state.signal != 0 ? Json(state.signal) : Json(nullptr);
    json["signal_name"] = state.signalName.empty() ? Json(nullptr) : Json(state.signalName);
    json["run_ms"] = state.runMilliseconds >= 0 ? Json(state.runMilliseconds) : Json(nullptr);
    json["error"] = state.error.empty() ? Json(nullptr) : Json(state.error);
    json["failures_in_a_row"] = state.failuresInARow;
    json["running"] = state.running;
    return json;
}

std::string LibraryFile(const SchedulerRecord& record)
{
    Json startup = Json::array();
    Json lines = Json::array();
    ForEachEntryState([&](const EntryKey& key, const EntryState& state) {
        if (key.kind == EntryKind::StartupList) {
            startup.push_back({{"key", key.number}, {"value", key.text}, {"state", StateValue(state)}});
        } else {
            lines.push_back({{"text", key.text}, {"occurrence", key.number}, {"state", StateValue(state)}});
        }
    });
    Json file = Json::object();
    file["file"] = kStateFileMark;
    file["version"] = kStateFileVersion;
    file["scheduler"] = {{"started", TimeValue(record.started)},
                         {"stopped", TimeValue(record.stopped)},
                         {"written", TimeValue(record.written)}};
    file["startup"] = std::move(startup);
    file["lines"] = std::move(lines);
    return file.dump(1, ' ', true, Json::error_handler_t::replace) + "\n";
}

SchedulerRecord Record()
{
    SchedulerRecord record;
    record.started = {1798182000, 60, true};
    record.written = {1798183000, 60, true};
    return record;
}

void BM_StateFileWritten(benchmark::State& state)
{
    NoteStates();
    SchedulerRecord record = Record();
    size_t size = 0;
    for (auto _ : state) {
        std::string text = EncodeStateFile(record);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_StateFileWritten)->Unit(benchmark::kMicrosecond);

void BM_StateFileThroughTheLibrary(benchmark::State& state)
{
    NoteStates();
    SchedulerRecord record = Record();
    // Both make the same text, or the comparison says nothing.
    if (LibraryFile(record) != EncodeStateFile(record)) {
        state.SkipWithError("the two texts differ");
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        std::string text = LibraryFile(record);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_StateFileThroughTheLibrary)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
