// Records the moment its process began: writes the wall-clock time, in
// nanoseconds since 1970, as the first thing it does, to DIR/LABEL.
//   record_start DIR LABEL [EXIT_CODE]
// then writes a line to its output, for bursts whose output is kept, and
// exits with EXIT_CODE (0 when not given), for bursts of failing jobs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wall_clock.h"

int main(int argc, char* argv[])
{
    int64_t started = NowNanoseconds();
    if (argc < 3) {
        return 2;
    }
    std::string path = std::string(argv[1]) + "/" + argv[2];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 1;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(started));
    std::fclose(out);
    std::printf("started %s\n", argv[2]);
    return argc > 3 ? std::atoi(argv[3]) : 0;
}
