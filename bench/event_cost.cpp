// The cost of one job event as the scheduler writes it: natively a line to
// the system log, on Windows a warning event of the program's source.
//   event_cost COUNT [GAP_US]      prints "calls=N median_us=M mean_us=A"
// GAP_US apart, so that the receiver has gone back to sleep as it has
// between the starts of a burst (none by default).
// Run natively with a listener on /dev/log (bench/jobs gives it one), under
// Wine with the program's source registered or not: the call is the same.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "framework/service_status.h"
#else
#include "platform/system_log.h"
#endif

int main(int argc, char* argv[])
{
    int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    int gap = argc > 2 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        return 2;
    }
    const char* strings[] = {"C:\\Tools\\nightly.cmd", "exit code 3", "0.012"};
    std::vector<double> took;
    took.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (gap > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(gap));
        }
        auto begun = std::chrono::steady_clock::now();
#ifdef _WIN32
        WriteWarningEvent(101, strings, 3);
#else
        PlatformWriteSystemLog(false,
                               "Task \"/usr/local/bin/nightly\" failed: it ended with exit code 3 after 0.012 s.");
#endif
        took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begun).count());
    }
    double total = 0;
    for (double t : took) {
        total += t;
    }
    std::nth_element(took.begin(), took.begin() + count / 2, took.end());
    std::printf("calls=%d median_us=%.1f mean_us=%.1f\n", count, took[static_cast<size_t>(count / 2)], total / count);
    return 0;
}
