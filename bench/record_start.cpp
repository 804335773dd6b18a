// Records the moment its process began: writes the wall-clock time, in
// nanoseconds since 1970, as the first thing it does, to DIR/LABEL.
//   record_start DIR LABEL
#ifdef _WIN32
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetSystemTimePreciseAsFileTime
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
int64_t NowNanoseconds()
{
#ifdef _WIN32
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>(ticks.QuadPart - 116444736000000000ULL) * 100;
#else
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}
}  // namespace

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
    return 0;
}
