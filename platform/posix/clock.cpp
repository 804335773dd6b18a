// The wall clock in the zone in force, the zone's offsets at any moment, the
// monotonic clock. Runs on the scheduler's thread; the
// zone watch is read by the pause.
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

int64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

ZoneWatch gZone;

}  // namespace posix

namespace {

constexpr char kZoneDirectory[] = "/etc";
constexpr char kZoneFile[] = "/etc/localtime";
constexpr char kZoneFileName[] = "localtime";

void WatchZoneFile()
{
    if (gZone.descriptor < 0) {
        gZone.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (gZone.descriptor < 0) {
            return;
        }
        gZone.directory = inotify_add_watch(gZone.descriptor, kZoneDirectory,
                                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE);
    }
    // Through the link to the file it names, which a replacement changes.
    gZone.file = inotify_add_watch(gZone.descriptor, kZoneFile,
                                   IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
}

}  // namespace

namespace posix {

bool ZoneFileChanged()
{
    alignas(inotify_event) char events[4096];
    bool changed = false;
    for (;;) {
        ssize_t length = read(gZone.descriptor, events, sizeof events);
        if (length <= 0) {
            break;
        }
        for (char* p = events; p < events + length;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
            if (event->wd == gZone.file ||
                (event->wd == gZone.directory && event->len > 0 && std::strcmp(event->name, kZoneFileName) == 0)) {
                changed = true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    if (changed) {
        WatchZoneFile();
    }
    return changed;
}

}  // namespace posix

namespace {

void FollowTheZoneInForce()
{
    if (!gZone.begun) {
        WatchZoneFile();
        gZone.begun = true;
    }
    bool watched = gZone.descriptor >= 0 && gZone.directory >= 0;
    const char* tz = std::getenv("TZ");
    bool tzChanged = (tz != nullptr) != gZone.tzSet || (tz != nullptr && std::strcmp(tz, gZone.tz) != 0);
    if (gZone.changed || tzChanged || !watched) {
        tzset();
        gZone.changed = false;
        gZone.tzSet = tz != nullptr;
        std::snprintf(gZone.tz, sizeof gZone.tz, "%s", tz != nullptr ? tz : "");
    }
}

}  // namespace

void PlatformReadClock(ClockReading* reading)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    FollowTheZoneInForce();
    localtime_r(&seconds, &reading->local);
    reading->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    reading->utcSeconds = static_cast<int64_t>(seconds);
    reading->utcOffsetMinutes = static_cast<int32_t>(reading->local.tm_gmtoff / 60);
}

bool PlatformZoneOffsetAt(int64_t utcSeconds, int32_t* offsetMinutes)
{
    FollowTheZoneInForce();
    time_t seconds = static_cast<time_t>(utcSeconds);
    std::tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    // Offsets of whole minutes: a zone's seconds (local mean time, long
    // gone) are passed over.
    *offsetMinutes = static_cast<int32_t>(local.tm_gmtoff / 60);
    return true;
}

int64_t PlatformElapsedMilliseconds()
{
    return MonotonicMilliseconds();
}
