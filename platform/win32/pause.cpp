// The pause: a wait for the wake-up, the outcomes of jobs, the notice of a
// setting of the clock, the requests to the scheduler (in the pause until
// the minute) and a waitable timer due at the next minute. Runs on
// the scheduler's thread; in debug mode a thread of its own keeps a window
// that is never shown, for WM_TIMECHANGE and WM_POWERBROADCAST, and waits for its messages.
#include <initializer_list>

#include "platform/win32/internal.h"

using namespace win32;

static_assert(kPauseWithoutLimit == INFINITE);

namespace {

// The pause waits on this event; PlatformWakePause sets it, and it stays set.
const HANDLE gWakeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
// ... and on this one, which PlatformWakePauseOnce sets and the wait resets.
const HANDLE gWakeOnceEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);

}  // namespace

namespace {

// Set by a notice of a setting of the clock, taken by the next pause until
// the minute.
HANDLE gClockSetEvent = nullptr;
// Due at the next minute of the wall clock; null until the clock is watched.
HANDLE gMinuteTimer = nullptr;

// Waits on the wake-up, the outcomes, with `requests` the events of
// requests, and, when `timer` is not null, the notice of the clock and
// `timer`. Returns the handle that ended the wait, or null when the time
// did, or the wait failed.
HANDLE PauseOn(HANDLE timer, uint32_t milliseconds, bool requests)
{
    if (gWakeEvent == nullptr) {
        Sleep(milliseconds);
        return nullptr;
    }
    HANDLE events[5 + kRequestsAwaited + 1] = {gWakeEvent};
    DWORD count = 1;
    for (HANDLE event : {gOutcomeEvent, gWakeOnceEvent, timer != nullptr ? gClockSetEvent : nullptr, timer}) {
        if (event != nullptr) {
            events[count++] = event;
        }
    }
    if (requests) {
        count += RequestEvents(events + count);
    }
    DWORD ended = WaitForMultipleObjects(count, events, FALSE, milliseconds);  // kPauseWithoutLimit is INFINITE
    return ended < WAIT_OBJECT_0 + count ? events[ended - WAIT_OBJECT_0] : nullptr;
}

}  // namespace

void PlatformPause(uint32_t milliseconds)
{
    PauseOn(nullptr, milliseconds, false);
}

void PlatformWakePause()
{
    if (gWakeEvent != nullptr) {
        SetEvent(gWakeEvent);
    }
}

void PlatformWakePauseOnce()
{
    if (gWakeOnceEvent != nullptr) {
        SetEvent(gWakeOnceEvent);
    }
}

namespace {

constexpr char kClockWindowClass[] = "VeskNTClockNotices";

LRESULT CALLBACK ClockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMECHANGE) {
        SetEvent(gClockSetEvent);
        return 0;
    }
    // Sent to every top-level window as well, for the resume of debug mode.
    if (message == WM_POWERBROADCAST && (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND)) {
        PlatformMachineResumed();
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The system sends WM_TIMECHANGE to every top-level window: one that is
// never shown, on a thread of its own that lives as long as the process.
DWORD WINAPI ReceiveClockNotices(LPVOID created)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ClockWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClockWindowClass;
    HWND window = nullptr;
    if (RegisterClassA(&windowClass) != 0) {
        window = CreateWindowExA(0, kClockWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    }
    *static_cast<bool*>(created) = window != nullptr;
    SetEvent(gClockSetEvent);  // the window is there, or never will be; taken by the caller
    if (window == nullptr) {
        return 0;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace

bool PlatformWatchClock(ClockNotices notices)
{
    if (gMinuteTimer != nullptr) {
        return true;
    }
    gClockSetEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (gClockSetEvent == nullptr) {
        return false;
    }
    if (notices == ClockNotices::FromTheSystem) {
        bool created = false;
        HANDLE thread = CreateThread(nullptr, 0, ReceiveClockNotices, &created, 0, nullptr);
        if (thread == nullptr) {
            return false;
        }
        CloseHandle(thread);
        WaitForSingleObject(gClockSetEvent, INFINITE);
        if (!created) {
            return false;
        }
    }
    gMinuteTimer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    return gMinuteTimer != nullptr;
}

void PlatformClockWasSet()
{
    if (gClockSetEvent != nullptr) {
        SetEvent(gClockSetEvent);
    }
}

bool PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds, uint32_t lateMs)
{
    constexpr uint64_t kTicksPerMinute = 60ull * 10000000;  // of 100 ns
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    // The next minute of the clock read `lateMs` late.
    uint64_t late = static_cast<uint64_t>(lateMs) * 10000;
    uint64_t nextMinute = ((ticks - late) / kTicksPerMinute + 1) * kTicksPerMinute + late;
    if (gMinuteTimer == nullptr) {
        // Without the timer the pause is a plain one, cut at the minute.
        uint64_t untilMinute = (nextMinute - ticks + 9999) / 10000;
        PauseOn(nullptr, untilMinute < milliseconds ? static_cast<uint32_t>(untilMinute) : milliseconds, true);
        return false;
    }
    // An absolute due time, in UTC: a timer that fell due while the machine
    // slept is signalled as it wakes. Set first, then the minute compared, so
    // that a setting of the clock in between is seen one way or the other.
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(nextMinute);
    if (!SetWaitableTimer(gMinuteTimer, &due, 0, nullptr, nullptr, FALSE)) {
        return false;
    }
    bool clockSet = false;
    ClockReading current;
    PlatformReadClock(&current);
    if (MinuteOfReading(current, lateMs) == MinuteOfReading(seen, lateMs)) {
        clockSet = PauseOn(gMinuteTimer, milliseconds, true) == gClockSetEvent;  // the wait took the notice
    }
    CancelWaitableTimer(gMinuteTimer);
    // The notice has done its work, whatever ended the pause: taken here too.
    return WaitForSingleObject(gClockSetEvent, 0) == WAIT_OBJECT_0 || clockSet;
}
