// syslog(3), opened at the first line with the program's name and pid.
#include <syslog.h>

#include "platform/posix/internal.h"

void PlatformWriteSystemLog(bool error, const char* text)
{
    static bool opened = false;
    if (!opened) {
        openlog("VeskNT", LOG_PID | LOG_NDELAY, LOG_DAEMON);
        opened = true;
    }
    syslog(error ? LOG_ERR : LOG_WARNING, "%s", text);
}
