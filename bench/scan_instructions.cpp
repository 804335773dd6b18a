// One tick's scan of a realistic table of LINES entries, none due, on the
// benchmark's platform, for callgrind to count the instructions of:
//   valgrind --tool=callgrind --toggle-collect=MeasuredScan bench/scan_instructions LINES [changed|prepared]
//   valgrind --tool=callgrind --toggle-collect=MeasuredTick bench/scan_instructions LINES rule
//   valgrind --tool=callgrind --toggle-collect=MeasuredTick bench/scan_instructions LINES catch-up
// The first counts the scan alone. Two scans of the same table run uncounted
// first, so that the count is of a tick like every later one. With `changed`
// they are of another table of as many lines, so that the count is of the
// first tick that meets a table whose lines are all new (read as they lie);
// with `prepared` only one runs, so that the count is of the second tick over
// the same table, which prepares its lines.
// The second counts a whole tick with the daylight-saving rule in a zone
// that has it (Europe/Berlin): the tick's minute described, then the scan.
// The third the same with missed minutes caught up (CatchUpHours=24), as the
// run's loop does it at a tick that missed none: the scan, the look for
// missed minutes, the minute done and noted as one the run is up for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/platform_bench.h"
#include "bench/realistic_table.h"
#include "scheduler/catch_up.h"
#include "scheduler/state_keeping.h"
#include "scheduler/table_scan.h"
#include "scheduler/tick_minutes.h"

namespace {
bool gCatchUp = false;
}  // namespace

[[gnu::noinline]] void MeasuredScan(const std::tm* tick)
{
    ScanScheduleTable("VeskNT.tab", tick);
}

[[gnu::noinline]] void MeasuredTick(const std::tm* time)
{
    TickMinutes tick = DescribeMinute(1797934020 / 60);  // 2026-12-22 10:07 UTC
    tick.time = *time;  // the table's due times are made for the benchmark's local time
    ScanScheduleTable("VeskNT.tab", tick);
    if (gCatchUp) {
        CatchUpAtTick("VeskNT.tab", "", tick, MissedBecause::Busy);
        TickDone(tick);
        NoteMinuteUp(tick.minute);
    }
}

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    std::tm tick{};  // the benchmark platform's clock: Tuesday the 22nd, 10:07
    tick.tm_min = 7;
    tick.tm_hour = 10;
    tick.tm_mday = 22;
    tick.tm_wday = 2;
    const bool changed = argc > 2 && std::strcmp(argv[2], "changed") == 0;
    const bool prepared = argc > 2 && std::strcmp(argv[2], "prepared") == 0;
    gCatchUp = argc > 2 && std::strcmp(argv[2], "catch-up") == 0;
    bool rule = gCatchUp || (argc > 2 && std::strcmp(argv[2], "rule") == 0);
    if (gCatchUp) {
        BeginCatchUp(24);
    }
    if (rule) {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    bench::gTable = realistic::MakeTable(std::atoi(argv[1]), tick, changed ? 52 : 51);
    ScanScheduleTable("VeskNT.tab", &tick);
    if (!prepared) {
        ScanScheduleTable("VeskNT.tab", &tick);
    }
    bench::gTable = realistic::MakeTable(std::atoi(argv[1]), tick);
    if (rule) {
        MeasuredTick(&tick);
    } else {
        MeasuredScan(&tick);
    }
    std::printf("lines=%d bytes=%zu launches=%ld log_bytes=%ld\n", std::atoi(argv[1]), bench::gTable.size(),
                bench::gLaunches, bench::gLogBytes);
    return bench::gLaunches == 0 && bench::gLogBytes == 0 ? 0 : 1;
}
