// Resumes as the test makes them (fake::Suspend).
#include "platform/fake/internal.h"
#include "platform/resume.h"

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
