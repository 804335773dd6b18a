// Scan throughput: ScanScheduleTable over the benchmarks' mix of 1,000 to
// 100,000 lines, one line in 100 due, and over the realistic table of 10,000
// and 100,000 entries, none due, as ANSI and as UTF-16; launches counted
// rather than performed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/platform_bench.h"
#include "bench/realistic_table.h"
#include "bench/table_generator.h"
#include "scheduler/table_scan.h"
#include "scheduler/tick_minutes.h"

namespace {

std::tm BenchTick()
{
    std::tm tick{};
    tick.tm_min = 7;
    tick.tm_hour = 10;
    tick.tm_mday = 22;
    tick.tm_wday = 2;
    return tick;
}

void ScanTable(benchmark::State& state, const std::tm& tick)
{
    long launchesBefore = bench::gLaunches;
    long allocationsBefore = bench::gAllocations;
    for (auto _ : state) {
        ScanScheduleTable("VeskNT.tab", &tick);
    }
    double scans = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench::gTable.size()));
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["ns_per_line"] = benchmark::Counter(scans * static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["launches"] = static_cast<double>(bench::gLaunches - launchesBefore) / scans;
    state.counters["allocs_per_scan"] = static_cast<double>(bench::gAllocations - allocationsBefore) / scans;
}

void BM_ScanScheduleTable(benchmark::State& state)
{
    bench::gTable = MakeTable(static_cast<int>(state.range(0)), 100);
    ScanTable(state, BenchTick());
}
BENCHMARK(BM_ScanScheduleTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The realistic table: 51 bytes a line, nothing due.
void BM_ScanRealisticTable(benchmark::State& state)
{
    bench::gTable = realistic::MakeTable(static_cast<int>(state.range(0)), BenchTick());
    ScanTable(state, BenchTick());
}
BENCHMARK(BM_ScanRealisticTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same table as Windows PowerShell writes it, UTF-16 LE after its
// byte-order mark, which each tick puts into the code page (UTF-8 here)
// before the scan.
void BM_ScanRealisticUtf16Table(benchmark::State& state)
{
    std::string table = realistic::MakeTable(static_cast<int>(state.range(0)), BenchTick());
    bench::gTable = "\xFF\xFE";
    for (char byte : table) {
        bench::gTable += byte;
        bench::gTable += '\0';
    }
    ScanTable(state, BenchTick());
}
BENCHMARK(BM_ScanRealisticUtf16Table)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole tick with the daylight-saving rule, in a zone that has it
// (Europe/Berlin, set by main): the tick's minute described (its local time,
// whether it lies in a repeated hour, the minutes skipped before it) and the
// scan. Beside BM_ScanRealisticTable in one run, it shows what the rule adds.
void BM_TickWithTheRule(benchmark::State& state)
{
    bench::gTable = realistic::MakeTable(static_cast<int>(state.range(0)), BenchTick());
    const int64_t minute = 1797934020 / 60;  // 2026-12-22 10:07 UTC, 11:07 in Berlin
    for (auto _ : state) {
        TickMinutes tick = DescribeMinute(minute);
        tick.time = BenchTick();  // the table's due times are made for this local time
        ScanScheduleTable("VeskNT.tab", tick);
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TickWithTheRule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
