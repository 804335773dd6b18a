// A job that records the moment it ends: waits DELAY_MS, then writes the
// wall-clock time, in nanoseconds since 1970, to DIR/LABEL as the last thing
// it does before it exits.
//   record_end DIR LABEL DELAY_MS
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wall_clock.h"

#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char* argv[])
{
    if (argc < 4) {
        return 2;
    }
    int delay = std::atoi(argv[3]);
#ifdef _WIN32
    Sleep(static_cast<DWORD>(delay));
#else
    usleep(static_cast<useconds_t>(delay) * 1000);
#endif
    std::string path = std::string(argv[1]) + "/" + argv[2];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 1;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(NowNanoseconds()));
    std::fclose(out);
    return 0;
}
