#include "scheduler/command_launch.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {
constexpr char kStartupSection[] = "Startup";
constexpr char kStartupKeyFormat[] = "Run%i";
}  // namespace

bool LaunchCommand(const char* commandLine)
{
    if (std::strlen(commandLine) > kMaxCommandLength) {
        return false;
    }
    return PlatformStartProcess(commandLine);
}

void LaunchAndReport(const char* commandLine)
{
    char message[kLaunchReportSize];
    std::snprintf(message, sizeof message, kLogTryToRunTask, commandLine);
    WriteLog(true, message);
    bool started = LaunchCommand(commandLine);
    WriteLog(false, started ? kLogLaunchSuccess : kLogLaunchFailure);
}

bool ReadStartupValue(const char* settingsPath, int number, StartupKey& key, StartupValue& value)
{
    std::snprintf(key, sizeof key, kStartupKeyFormat, number);
    return PlatformReadProfileString(kStartupSection, key, "", value, sizeof value, settingsPath) != 0;
}

void RunStartupList(const char* settingsPath)
{
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        if (ReadStartupValue(settingsPath, number, key, value)) {
            LaunchAndReport(value);
        }
    }
}
