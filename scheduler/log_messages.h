// Every text that the scheduler writes to the activity log.
#pragma once

inline constexpr char kLogTimestampFormat[] = "%02u.%02u.%u %02u:%02u:%02u ";

inline constexpr char kLogServiceStarted[] = "Vesk service has being started.\r\n";
inline constexpr char kLogCantRunService[] = "Can't run service.\r\n";
inline constexpr char kLogServiceStopped[] = "Vesk service has beeing stopped.\r\n";
inline constexpr char kLogTryToRunTask[] = "Try to run task \"%s\"";
inline constexpr char kLogLaunchSuccess[] = " - success.\r\n";
inline constexpr char kLogLaunchFailure[] = " - failure.\r\n";
inline constexpr char kLogCantUnderstand[] = "Can't understand: \"%s\"\r\n";
