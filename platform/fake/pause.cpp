// Pauses that move the virtual time on to what ends them.
#include <algorithm>

#include "platform/fake/internal.h"

namespace fake {

// What ends a pause at once, or the pause under way: a wake-up, an outcome
// not yet taken, a notice of a setting of the clock.
bool PauseEnds(const State& state)
{
    return state.woken || state.outcomesTaken < state.outcomes.size() || state.clockSet;
}

int64_t PauseCount()
{
    return FakeState().pauses;
}
void SetClockNoticesAvailable(bool available)
{
    FakeState().clockNoticesAvailable = available;
}
bool ClockWatched(ClockNotices* notices)
{
    *notices = FakeState().clockNotices;
    return FakeState().clockWatched;
}

}  // namespace fake

using namespace fake;

void PlatformPause(uint32_t milliseconds)
{
    State& state = FakeState();
    ++state.pauses;
    if (!PauseEnds(state)) {
        AdvanceTo(state.elapsed + milliseconds, true);
    }
}

void PlatformWakePause()
{
    FakeState().woken = true;
}

bool PlatformWatchClock(ClockNotices notices)
{
    State& state = FakeState();
    state.clockWatched = state.clockNoticesAvailable;
    state.clockNotices = notices;
    return state.clockWatched;
}

void PlatformClockWasSet()
{
    FakeState().clockSet = true;
}

void PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds)
{
    State& state = FakeState();
    ++state.pauses;
    int millisecond = 0;
    if (PauseEnds(state) || BreakDown(WallClock(), &millisecond).tm_min != seen.local.tm_min) {
        state.clockSet = false;
        return;
    }
    int64_t untilMinute = 60000 - ((WallClock() % 60000) + 60000) % 60000;
    int64_t wait = milliseconds == kPauseWithoutLimit ? untilMinute : std::min<int64_t>(milliseconds, untilMinute);
    AdvanceTo(state.elapsed + wait, true);
    state.clockSet = false;
}
