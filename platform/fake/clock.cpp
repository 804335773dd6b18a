// The virtual wall clock: elapsed time plus an offset, in the time zone in
// force (the C runtime's, from TZ).
#include <cstdio>
#include <cstdlib>

#include "platform/fake/internal.h"

namespace fake {

int64_t ParseLocalTime(const char* text)
{
    std::tm local{};
    int milliseconds = 0;
    int fields = std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                             &local.tm_hour, &local.tm_min, &local.tm_sec, &milliseconds);
    if (fields < 6) {
        std::fprintf(stderr, "fake: bad local time \"%s\"\n", text);
        std::abort();
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 1000 + milliseconds;
}

int64_t WallClock()
{
    return FakeState().elapsed + FakeState().wallOffset;
}

std::tm BreakDown(int64_t wall, int* milliseconds)
{
    time_t seconds = static_cast<time_t>(wall / 1000);
    *milliseconds = static_cast<int>(wall % 1000);
    return *std::localtime(&seconds);
}

void SetTimeZone(const char* zone)
{
#ifdef _WIN32
    std::string setting = std::string("TZ=") + zone;
    _putenv(setting.c_str());
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

int64_t Elapsed()
{
    return FakeState().elapsed;
}

// Local time less UTC at `seconds`, in minutes, by the C runtime's zone.
bool OffsetAt(time_t seconds, int32_t* offsetMinutes)
{
    std::tm* brokenDown = std::localtime(&seconds);
    if (brokenDown == nullptr) {
        return false;
    }
    std::tm local = *brokenDown;
    std::tm utc = *std::gmtime(&seconds);
    int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    *offsetMinutes = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    return true;
}

void SetLocalTime(const char* localTime)
{
    State& state = FakeState();
    state.wallOffset = ParseLocalTime(localTime) - state.elapsed;
    // As the systems tell of it: Linux cancels the timer armed on the wall
    // clock, Windows sends WM_TIMECHANGE or the service control.
    state.clockSet = state.clockWatched;
}

void Suspend(int64_t milliseconds)
{
    State& state = FakeState();
    state.wallOffset += milliseconds;
    state.resumed = true;
    state.resumeWakes = true;
}

std::string LocalTimeText()
{
    int milliseconds = 0;
    std::tm local = BreakDown(WallClock(), &milliseconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return text;
}

}  // namespace fake

using namespace fake;

void PlatformReadClock(ClockReading* reading)
{
    int64_t wall = WallClock();
    reading->local = BreakDown(wall, &reading->millisecond);
    reading->utcSeconds = wall / 1000;
    reading->utcOffsetMinutes = 0;
    OffsetAt(static_cast<time_t>(reading->utcSeconds), &reading->utcOffsetMinutes);
}

bool PlatformZoneOffsetAt(int64_t utcSeconds, int32_t* offsetMinutes)
{
    return OffsetAt(static_cast<time_t>(utcSeconds), offsetMinutes);
}

int64_t PlatformElapsedMilliseconds()
{
    return FakeState().elapsed;
}
