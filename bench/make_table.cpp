// Writes a schedule table to standard output.
//   make_table LINES DUE_EVERY      the benchmarks' mix (DUE_EVERY 0: no line is due)
//   make_table realistic LINES MINUTE HOUR DAY WEEKDAY [MINUTE HOUR DAY WEEKDAY]...
//                                   realistic entries, none due at any of those minutes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/realistic_table.h"
#include "bench/table_generator.h"

int main(int argc, char* argv[])
{
    std::string table;
    if (argc >= 7 && (argc - 3) % 4 == 0 && std::strcmp(argv[1], "realistic") == 0) {
        std::vector<std::tm> avoid;
        for (int i = 3; i < argc; i += 4) {
            std::tm tick{};
            tick.tm_min = std::atoi(argv[i]);
            tick.tm_hour = std::atoi(argv[i + 1]);
            tick.tm_mday = std::atoi(argv[i + 2]);
            tick.tm_wday = std::atoi(argv[i + 3]);
            avoid.push_back(tick);
        }
        table = realistic::MakeTable(std::atoi(argv[2]), avoid);
    } else if (argc == 3) {
        table = MakeTable(std::atoi(argv[1]), std::atoi(argv[2]));
    } else {
        return 2;
    }
    std::fwrite(table.data(), 1, table.size(), stdout);
    return 0;
}
