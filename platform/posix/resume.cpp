// Resumes seen by the clocks: CLOCK_BOOTTIME goes on counting through a
// suspend, CLOCK_MONOTONIC stops. Runs on the scheduler's thread.
#include "platform/resume.h"

#include <time.h>

#include "platform/posix/internal.h"

namespace {

bool gLooked = false;
long long gBootAhead = 0;  // CLOCK_BOOTTIME less CLOCK_MONOTONIC at the last look, in ms

bool BootTimeAhead(long long* milliseconds)
{
    timespec boot{};
    timespec monotonic{};
    if (clock_gettime(CLOCK_MONOTONIC, &monotonic) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return false;
    }
    *milliseconds = (static_cast<long long>(boot.tv_sec) - monotonic.tv_sec) * 1000 +
                    (static_cast<long long>(boot.tv_nsec) - monotonic.tv_nsec) / 1000000;
    return true;
}

}  // namespace

bool PlatformResumedSinceLastLook()
{
    long long ahead = 0;
    if (!BootTimeAhead(&ahead)) {
        return false;
    }
    bool resumed = gLooked && ahead - gBootAhead > kResumeGapMs;
    gLooked = true;
    gBootAhead = ahead;
    return resumed;
}

void PlatformMachineResumed() {}
