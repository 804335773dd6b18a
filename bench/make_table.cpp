// Writes a realistic schedule table to standard output.
//   make_table LINES DUE_EVERY      (DUE_EVERY 0: no line is due)
#include <cstdio>
#include <cstdlib>

#include "bench/table_generator.h"

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    std::string table = MakeTable(std::atoi(argv[1]), std::atoi(argv[2]));
    std::fwrite(table.data(), 1, table.size(), stdout);
    return 0;
}
