// Work that the scheduler hands to a thread of its own, so that its own
// thread never waits on it: the fleet's calls of its store. The pieces run
// one at a time, in the order handed; each says that it is done through
// PlatformWakePauseOnce, which ends the scheduler's pause without ending
// every later one as PlatformWakePause does. The fake runs each piece at
// once on the caller's thread, so that its tests stay on one thread.
#pragma once

#include <cstddef>

using WorkPiece = void (*)(void* context);

// Hands `work` over, with `context`, which it owns from then on; begins the
// thread at the first call. False when the thread cannot be begun: the work
// has not run, and `context` is still the caller's.
bool PlatformHandToWorker(WorkPiece work, void* context);

// Waits for the piece under way, drops those not begun (`dropped` is called
// on each one's context) and ends the thread. Nothing runs after it.
void PlatformEndWorker(WorkPiece dropped);

// Ends the pause under way, or else the next one, once. Safe from any thread.
void PlatformWakePauseOnce();
