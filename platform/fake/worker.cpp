// The worker of the fake: each piece runs at once, on the test's thread, so
// that what it does happens on the virtual clock, in order.
#include "platform/worker.h"

#include <cstdio>

#include "platform/fake/internal.h"

namespace fake {

void SetMachineName(const std::string& name)
{
    FakeState().machineName = name;
}

}  // namespace fake

using namespace fake;

bool PlatformHandToWorker(WorkPiece work, void* context)
{
    work(context);
    return true;
}

void PlatformEndWorker(WorkPiece) {}

void PlatformWakePauseOnce() {}

bool PlatformMachineName(char* name, size_t size)
{
    const std::string& machine = FakeState().machineName;
    if (machine.empty() || machine.size() >= size) {
        return false;
    }
    std::snprintf(name, size, "%s", machine.c_str());
    return true;
}
