// Resumes as the system tells of them: the service's power event
// (PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND) on the service's control
// thread, or WM_POWERBROADCAST on the thread of debug mode's window; looked
// at on the scheduler's thread.
#include "platform/resume.h"

#include <atomic>

#include "platform/win32/internal.h"

namespace {

std::atomic<bool> gResumed{false};

}  // namespace

bool PlatformResumedSinceLastLook()
{
    return gResumed.exchange(false);
}

void PlatformMachineResumed()
{
    gResumed.store(true);
    // The timer of the minute fires after a resume when it fell due asleep,
    // but the notice comes first: the missed minutes are seen at once.
    PlatformWakePauseOnce();
}
