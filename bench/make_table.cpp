// Writes a schedule table to standard output.
//   make_table LINES DUE_EVERY      the benchmarks' mix (DUE_EVERY 0: no line is due)
//   make_table realistic LINES MINUTE HOUR DAY WEEKDAY
//                                   realistic entries, none due at that minute
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/realistic_table.h"
#include "bench/table_generator.h"

int main(int argc, char* argv[])
{
    std::string table;
    if (argc == 7 && std::strcmp(argv[1], "realistic") == 0) {
        std::tm avoid{};
        avoid.tm_min = std::atoi(argv[3]);
        avoid.tm_hour = std::atoi(argv[4]);
        avoid.tm_mday = std::atoi(argv[5]);
        avoid.tm_wday = std::atoi(argv[6]);
        table = realistic::MakeTable(std::atoi(argv[2]), avoid);
    } else if (argc == 3) {
        table = MakeTable(std::atoi(argv[1]), std::atoi(argv[2]));
    } else {
        return 2;
    }
    std::fwrite(table.data(), 1, table.size(), stdout);
    return 0;
}
