// Every text that the scheduler writes to the activity log.
#pragma once

#include <cinttypes>

inline constexpr char kLogTimestampFormat[] = "%02u.%02u.%u %02u:%02u:%02u ";

inline constexpr char kLogServiceStarted[] = "Vesk service has being started.\r\n";
inline constexpr char kLogCantRunService[] = "Can't run service.\r\n";
inline constexpr char kLogServiceStopped[] = "Vesk service has beeing stopped.\r\n";
inline constexpr char kLogTryToRunTask[] = "Try to run task \"%s\"";
inline constexpr char kLogLaunchSuccess[] = " - success.\r\n";
inline constexpr char kLogLaunchFailure[] = " - failure.\r\n";
inline constexpr char kLogCantUnderstand[] = "Can't understand: \"%s\"\r\n";

inline constexpr char kLogTableTooLarge[] =
    "Schedule table not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64 " bytes.\r\n";
inline constexpr char kLogSettingsTooLarge[] =
    "Settings file not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64 " bytes.\r\n";
// A command whose unquoted program path could name several files, with the
// candidates in the order the system tries them: "a", "b" and 2 more.
inline constexpr char kLogAmbiguousProgram[] =
    "Task \"%s\" not started: its program path has no quotes and could name %d files, in the order tried: %s.\r\n";
inline constexpr char kLogCandidate[] = "\"%s\"";
inline constexpr char kLogCandidateSeparator[] = ", ";
inline constexpr char kLogMoreCandidates[] = " and %d more";
