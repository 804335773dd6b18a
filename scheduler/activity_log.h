// The activity log: every message a line or part of one, appended to the
// log file, which is opened and closed again for each message. Failures are
// silent: the message is lost.
#pragma once

#include "scheduler/log_settings.h"

// The file that the messages go to, for the rest of the process; until it is
// set they are dropped. It grows without end until SetLogRotation says otherwise.
void SetActivityLog(const char* path);

// From now on a line that would take the log past the size of `settings`
// first renames it to VeskNT.log.1, the older ones moved up to `keep`. Where
// the last copy's path would be longer than the system takes, that is said
// now, once, and the log is never renamed.
void SetLogRotation(const LogSettings& settings);

// A line, or its first part, after a timestamp of the local time.
void WriteLog(const char* message);

// The rest of the line that the last message left open, without a timestamp.
void ContinueLogLine(const char* message);
