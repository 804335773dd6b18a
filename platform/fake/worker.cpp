// The worker of the fake: each piece runs at once, on the test's thread, so
// that what it does happens on the virtual clock, in order.
#include "platform/worker.h"

#include <cstdio>

#include "platform/fake/internal.h"

using namespace fake;

bool PlatformHandToWorker(WorkPiece work, void* context)
{
    work(context);
    return true;
}

void PlatformEndWorker(WorkPiece) {}

void PlatformWakePauseOnce() {}
