// The wall clock in the zone in force, the zone's offsets at any moment, the
// monotonic clock. Runs on the scheduler's thread; the
// zone watch is read by the pause.
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// The link itself: a replacement by rename (how the zone is set) or a
// removal changes its count of links, or moves or deletes it. Not its folder,
// where every file written would wake the pause.
constexpr uint32_t kLinkEvents = IN_DONT_FOLLOW | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Through the link to the file it names, which an update of the zone's
// rules rewrites in place or replaces.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A link removed and made anew (`ln -sf` without a rename) is missing for a
// moment: it is looked for again this often, this long, before the zone is
// taken as it then reads.
constexpr int kMissingLinkRetries = 20;
constexpr useconds_t kMissingLinkRetryUs = 5000;

// Arms the watch of the link and of the file it names anew, and lets go of
// the watches of what they named before. A link that is a plain file gives
// one watch for both.
void WatchZoneFile()
{
    if (gZone.descriptor < 0) {
        gZone.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (gZone.descriptor < 0) {
            return;
        }
    }
    int oldLink = gZone.link;
    int oldFile = gZone.file;
    gZone.link = inotify_add_watch(gZone.descriptor, gZone.path, kLinkEvents);
    gZone.file = gZone.link < 0 ? -1 : inotify_add_watch(gZone.descriptor, gZone.path, kFileEvents);
    for (int old : {oldLink, oldFile}) {
        if (old >= 0 && old != gZone.link && old != gZone.file) {
            inotify_rm_watch(gZone.descriptor, old);  // fails harmlessly for the watch of a deleted file
        }
    }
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
            // The end of a watch let go of earlier says nothing.
            if ((event->wd == gZone.link || event->wd == gZone.file) && (event->mask & IN_IGNORED) == 0) {
                changed = true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    if (changed) {
        WatchZoneFile();
        for (int retry = 0; gZone.link < 0 && retry < kMissingLinkRetries; ++retry) {
            usleep(kMissingLinkRetryUs);
            WatchZoneFile();
        }
    }
    return changed;
}

void WatchZoneAt(const char* path)
{
    std::snprintf(gZone.path, sizeof gZone.path, "%s", path);
    WatchZoneFile();
    gZone.begun = true;
    gZone.changed = true;
}

}  // namespace posix

namespace {

void FollowTheZoneInForce()
{
    // A zone's link that could not be watched is looked for at each reading:
    // once it is found, the zone is read anew.
    if (!gZone.begun || (gZone.descriptor >= 0 && gZone.link < 0)) {
        WatchZoneFile();
        gZone.begun = true;
        gZone.changed = true;
    }
    bool watched = gZone.descriptor >= 0 && gZone.link >= 0;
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
