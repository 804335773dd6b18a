// Resumes as the test makes them (fake::Suspend).
#include "platform/resume.h"

#include "platform/fake/internal.h"

using namespace fake;

bool PlatformResumedSinceLastLook()
{
    State& state = FakeState();
    bool resumed = state.resumed;
    state.resumed = false;
    return resumed;
}

void PlatformMachineResumed()
{
    FakeState().resumed = true;
}
