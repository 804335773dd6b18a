// The activity log: every message a line or part of one, appended to the
// log file, which is opened and closed again for each message. Failures are
// silent: the message is lost.
#pragma once

// The file that the messages go to, for the rest of the process; until it is
// set they are dropped.
void SetActivityLog(const char* path);

// A line, or its first part, after a timestamp of the local time.
void WriteLog(const char* message);

// The rest of the line that the last message left open, without a timestamp.
void ContinueLogLine(const char* message);
