// Pauses that move the virtual time on to what ends them.
#include <algorithm>

#include "platform/fake/internal.h"

namespace fake {

// What ends a pause at once, or the pause under way: a wake-up, an outcome
// not yet taken; and for a pause until the minute, a notice of a setting of
// the clock and a request not yet taken too.
bool PauseEnds(const State& state)
{
    return state.woken || state.outcomesTaken < state.outcomes.size();
}
bool MinutePauseEnds(const State& state)
{
    return PauseEnds(state) || state.clockSet || state.resumeWakes || (state.listening && !state.requests.empty());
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
        AdvanceTo(state.elapsed + milliseconds, PauseEnds);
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

bool PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds, uint32_t lateMs)
{
    State& state = FakeState();
    ++state.pauses;
    ClockReading now;
    PlatformReadClock(&now);
    if (!MinutePauseEnds(state) && MinuteOfReading(now, lateMs) == MinuteOfReading(seen, lateMs)) {
        int64_t untilMinute = 60000 - (((WallClock() - lateMs) % 60000) + 60000) % 60000;
        int64_t wait = milliseconds == kPauseWithoutLimit ? untilMinute : std::min<int64_t>(milliseconds, untilMinute);
        AdvanceTo(state.elapsed + wait, MinutePauseEnds);
    }
    // The notice is taken, whatever ended the pause.
    state.resumeWakes = false;
    bool clockSet = state.clockSet;
    state.clockSet = false;
    return clockSet;
}
