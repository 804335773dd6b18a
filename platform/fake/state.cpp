// The fake platform's state and its virtual time: events due at points of
// elapsed time, run as the program pauses or works.
#include <cstdio>
#include <cstdlib>

#include "platform/capture/output_capture.h"
#include "platform/fake/internal.h"

namespace {

// Longer than any test needs: a run that no test stops is a test fault.
constexpr int64_t kElapsedLimit = 62LL * 24 * 60 * 60 * 1000;

}  // namespace

namespace fake {

State& FakeState()
{
    static State state;
    return state;
}

// Moves elapsed time to `target`, running the events due on the way. A pause
// ends at the event after which `ends` holds.
void AdvanceTo(int64_t target, bool (*ends)(const State&))
{
    State& state = FakeState();
    while (!state.events.empty() && state.events.begin()->first <= target) {
        auto next = state.events.begin();
        std::function<void()> event = std::move(next->second);
        if (next->first > state.elapsed) {
            state.elapsed = next->first;
        }
        state.events.erase(next);
        event();
        if (ends != nullptr && ends(state)) {
            return;
        }
    }
    if (target > state.elapsed) {
        state.elapsed = target;
    }
    if (state.elapsed > kElapsedLimit) {
        std::fprintf(stderr, "fake: virtual time ran past its limit; no stop was requested\n");
        std::abort();
    }
}

void Reset(const char* localTime)
{
    FakeState() = State{};
    FakeState().wallOffset = ParseLocalTime(localTime);
    ForgetOutputFolders();
}

void At(int64_t elapsed, std::function<void()> event)
{
    FakeState().events.emplace(elapsed, std::move(event));
}

void AtLocal(const char* localTime, std::function<void()> event)
{
    At(ParseLocalTime(localTime) - FakeState().wallOffset, std::move(event));
}

void Pass(int64_t milliseconds)
{
    AdvanceTo(FakeState().elapsed + milliseconds, nullptr);
}

}  // namespace fake
