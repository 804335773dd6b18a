// The cost of starting processes the way the scheduler does, through the
// platform layer, one after another: COUNT starts of record_start.
//   spawn_cost RECORD_START DIR COUNT [IDLE_SECONDS [unquoted]]
// With IDLE_SECONDS it sleeps that long first, as the scheduler sleeps until
// the minute begins: on this kind of machine a process that has just woken
// from seconds of sleep starts processes more slowly than one that has not.
// With `unquoted` the program is not quoted in the command lines, so that on
// Windows each start looks for every file the line could name first.
// Prints the time of the calls, the time from the first call until the last
// child has begun (what a burst of COUNT due entries is measured against),
// and the median delay from a call to the moment its child began; the
// children write DIR/0 .. DIR/COUNT-1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {
int64_t WallNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        return 2;
    }
    const std::string program = argv[1];
    const std::string directory = argv[2];
    const int count = std::atoi(argv[3]);
    if (argc > 4) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[4])));
    }
    const bool quoted = !(argc > 5 && std::string(argv[5]) == "unquoted");
    std::vector<int64_t> called(static_cast<size_t>(count));
    int64_t begin = WallNanoseconds();
    for (int i = 0; i < count; ++i) {
        std::string line = quoted ? "\"" + program + "\" \"" + directory + "\" " + std::to_string(i)
                                  : program + " " + directory + " " + std::to_string(i);
        called[static_cast<size_t>(i)] = WallNanoseconds();
        ProgramCandidates refused;
        StartedJob job;
        if (PlatformStartProcess(line.c_str(), Supervision::Unwatched, nullptr, &refused, &job) !=
            StartResult::Started) {
            std::printf("start %d failed\n", i);
            return 1;
        }
    }
    int64_t end = WallNanoseconds();

    std::vector<double> delays;
    long long lastBegun = 0;
    for (int i = 0; i < count; ++i) {
        std::string path = directory + "/" + std::to_string(i);
        long long started = 0;
        for (int tries = 0; tries < 3000; ++tries) {
            std::ifstream in(path);
            if (in >> started) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        delays.push_back(static_cast<double>(started - called[static_cast<size_t>(i)]) / 1e6);
        lastBegun = std::max(lastBegun, started);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("starts=%d calls_ms=%.1f all_begun_ms=%.1f child_begins_after_ms_median=%.3f\n", count,
                static_cast<double>(end - begin) / 1e6, static_cast<double>(lastBegun - begin) / 1e6,
                delays[delays.size() / 2]);
    return 0;
}
