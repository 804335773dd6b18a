// The pause: a poll of the wake-up, the outcomes of jobs, the notices of
// the clock and the zone file, the console's signals, the requests to the
// scheduler (in the pause until the minute), and a timer armed for the next
// minute on the wall clock. Runs on the scheduler's thread, which takes the
// console's signals here; the wake-up and the notice of the clock may be
// written from any thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

int MakeNoticeDescriptor()
{
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void PostNotice(int descriptor)
{
    uint64_t one = 1;
    ssize_t written = write(descriptor, &one, sizeof one);
    (void)written;  // full only after 2^64 - 1 notices that no one took
}

bool TakeNotice(int descriptor)
{
    uint64_t count;
    return read(descriptor, &count, sizeof count) > 0;
}

const int gWakeDescriptor = MakeNoticeDescriptor();
const int gWakeOnceDescriptor = MakeNoticeDescriptor();

}  // namespace posix

namespace {

// Armed for the next minute on the wall clock; its read fails with ECANCELED
// as soon as the clock is set. -1 until the clock is watched, or when it
// cannot be.
int gMinuteTimer = -1;
// Readable once PlatformClockWasSet has been called, until a pause until the
// minute takes it.
const int gClockSetDescriptor = MakeNoticeDescriptor();

// What ended a wait on the minute's timer.
enum class PauseEnd { Other, Timer, ClockSet };

// Waits on the wake-up, the outcomes, the zone file, with `requests` the
// descriptors of requests, and, when `timer` is not -1, the notice of the
// clock and `timer`, for up to `milliseconds` (kPauseWithoutLimit: no limit).
PauseEnd PauseOn(int timer, uint32_t milliseconds, bool requests)
{
    int64_t deadline = MonotonicMilliseconds() + milliseconds;
    for (;;) {
        int timeout = -1;
        if (milliseconds != kPauseWithoutLimit) {
            int64_t remaining = deadline - MonotonicMilliseconds();
            if (remaining <= 0) {
                return PauseEnd::Other;
            }
            timeout = static_cast<int>(remaining);
        }
        // A descriptor of -1 is passed over.
        pollfd ready[7 + kRequestsAwaited + 1] = {{gWakeDescriptor, POLLIN, 0},
                                                  {gOutcomeDescriptor, POLLIN, 0},
                                                  {timer >= 0 ? gClockSetDescriptor : -1, POLLIN, 0},
                                                  {timer, POLLIN, 0},
                                                  {gZone.descriptor, POLLIN, 0},
                                                  {gWakeOnceDescriptor, POLLIN, 0},
                                                  {gConsoleSignalDescriptor, POLLIN, 0}};
        size_t polled = 7 + (requests ? RequestDescriptors(ready + 7) : 0);
        int count = poll(ready, static_cast<nfds_t>(polled), timeout);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count > 0 && ready[6].revents != 0) {
            TakeConsoleSignals();  // a stop asked for wakes the pause
            return PauseEnd::Other;
        }
        if (count < 0 || ready[0].revents != 0 || ready[1].revents != 0) {
            return PauseEnd::Other;  // woken, a job's outcome waits, or a descriptor is unusable
        }
        if (ready[5].revents != 0) {
            TakeNotice(gWakeOnceDescriptor);
            return PauseEnd::Other;  // woken once, by the worker
        }
        for (size_t i = 7; i < polled; ++i) {
            if (ready[i].revents != 0) {
                return PauseEnd::Other;  // a connection or a request waits
            }
        }
        if (ready[2].revents != 0) {
            return PauseEnd::ClockSet;
        }
        if (ready[3].revents != 0) {
            return PauseEnd::Timer;
        }
        if (count > 0 && ZoneFileChanged()) {
            gZone.changed = true;
            return PauseEnd::Other;  // a new zone may make a new minute: poll at once
        }
    }
}

}  // namespace

void PlatformPause(uint32_t milliseconds)
{
    PauseOn(-1, milliseconds, false);
}

bool PlatformWatchClock(ClockNotices)
{
    // The system's own notice, whoever hosts the run.
    if (gMinuteTimer < 0 && gClockSetDescriptor >= 0) {
        gMinuteTimer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    return gMinuteTimer >= 0;
}

void PlatformClockWasSet()
{
    PostNotice(gClockSetDescriptor);
}

namespace {

// Whether the clock the program reads through the C library is the one the
// kernel's timers run on. A preloaded library that moves the clock (such as
// libfaketime, in tests) answers the call, not the system call beneath it,
// and its moves are settings of the clock that no timer is told of.
bool TimersSeeTheClock(const timespec& read)
{
    timespec kernel;
    if (syscall(SYS_clock_gettime, CLOCK_REALTIME, &kernel) != 0) {
        return false;
    }
    int64_t difference =
        (static_cast<int64_t>(read.tv_sec) - kernel.tv_sec) * 1000 + (read.tv_nsec - kernel.tv_nsec) / 1000000;
    return difference > -500 && difference < 500;
}

}  // namespace

bool PlatformPauseUntilNextMinute(const ClockReading& seen, uint32_t milliseconds, uint32_t lateMs)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The next minute of the clock read `lateMs` late, on the wall clock.
    int64_t late = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - lateMs;
    int64_t intoMinute = (late % 60000 + 60000) % 60000;
    int64_t nextMinute = late - intoMinute + 60000 + lateMs;  // milliseconds since the epoch
    if (gMinuteTimer < 0 || !TimersSeeTheClock(now)) {
        // A plain pause, cut at the minute, and short enough to see a
        // setting of the clock soon when the timer cannot.
        uint32_t untilMinute = static_cast<uint32_t>(60000 - intoMinute);
        uint32_t pause = milliseconds < kUnwatchedPauseMs ? milliseconds : kUnwatchedPauseMs;
        PauseOn(-1, untilMinute < pause ? untilMinute : pause, true);
        return false;
    }
    if (TakeNotice(gClockSetDescriptor)) {
        return true;  // told of a setting of the clock since the last pause
    }
    // Armed first, then the minute compared: a setting of the clock after
    // the arming cancels the timer, one before it shows in the minute.
    itimerspec minute{};
    minute.it_value.tv_sec = static_cast<time_t>(nextMinute / 1000);
    minute.it_value.tv_nsec = static_cast<long>(nextMinute % 1000) * 1000000;
    if (timerfd_settime(gMinuteTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &minute, nullptr) != 0) {
        return false;
    }
    bool clockSet = false;
    bool expired = false;
    ClockReading current;
    PlatformReadClock(&current);
    if (MinuteOfReading(current, lateMs) == MinuteOfReading(seen, lateMs)) {
        // The timer fires at the minute, or its read fails with ECANCELED
        // when the clock is set: either ends the pause.
        if (PauseOn(gMinuteTimer, milliseconds, true) == PauseEnd::Timer) {
            uint64_t expirations;
            expired = read(gMinuteTimer, &expirations, sizeof expirations) > 0;
            clockSet = !expired && errno == ECANCELED;
        }
    }
    // A timer that has fired once is disarmed already.
    if (!expired) {
        itimerspec disarmed{};
        timerfd_settime(gMinuteTimer, 0, &disarmed, nullptr);
    }
    // The notice has done its work, whatever ended the pause.
    return TakeNotice(gClockSetDescriptor) || clockSet;
}

void PlatformWakePause()
{
    PostNotice(gWakeDescriptor);
}
