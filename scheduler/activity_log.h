// The activity log: every message a line or part of one, appended to the
// log file, which is opened and closed again for each message.
#pragma once

// Appends `message` to the activity log, after a timestamp of the local time
// when `withTimestamp` is set. Failures are silent: the message is lost.
void WriteLog(bool withTimestamp, const char* message);
