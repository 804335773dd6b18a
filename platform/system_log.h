// The system's own log, where the administrators of daemons look: natively
// syslog(3), facility LOG_DAEMON. On Windows a program in the console has
// none (a service writes to the event log, which the framework does).
#pragma once

// One line; an error, or else a warning.
void PlatformWriteSystemLog(bool error, const char* text);
