#include "scheduler/command_launch.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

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

void RunStartupList(const char* settingsPath)
{
    for (int number = 0; number < kStartupKeyCount; ++number) {
        char key[16];
        std::snprintf(key, sizeof key, kStartupKeyFormat, number);
        char value[kStartupValueSize];
        if (PlatformReadProfileString(kStartupSection, key, "", value, sizeof value, settingsPath) == 0) {
            continue;
        }
        LaunchAndReport(value);
    }
}
