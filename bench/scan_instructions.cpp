// One tick's scan of a realistic table of LINES entries, none due, on the
// benchmark's platform, for callgrind to count the instructions of:
//   valgrind --tool=callgrind --toggle-collect=MeasuredScan bench/scan_instructions LINES
// A first scan runs uncounted, so that the count is of a tick like every
// later one.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/platform_bench.h"
#include "bench/realistic_table.h"
#include "scheduler/table_scan.h"

[[gnu::noinline]] void MeasuredScan(const std::tm* tick)
{
    ScanScheduleTable("VeskNT.tab", tick);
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
    bench::gTable = realistic::MakeTable(std::atoi(argv[1]), tick);
    ScanScheduleTable("VeskNT.tab", &tick);
    MeasuredScan(&tick);
    std::printf("lines=%d bytes=%zu launches=%ld log_bytes=%ld\n", std::atoi(argv[1]), bench::gTable.size(),
                bench::gLaunches, bench::gLogBytes);
    return bench::gLaunches == 0 && bench::gLogBytes == 0 ? 0 : 1;
}
