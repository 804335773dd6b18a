/*
 * Prints the help to standard output in a fixed order, filling in the version and the service
 * name.
 */
#include "framework/usage.h"

#include <cstdio>

#include "framework/messages.h"
#include "framework/service_names.h"
#include "version.h"

void PrintUsage()
{
    std::printf(kUsageBanner, kVersion);
    // Passed through "%s", a percent sign in these texts prints as it stands.
    std::printf("%s", kUsageAbout);
    std::printf("%s", kUsageCopy);
    std::printf("%s", kUsageRun);
    std::printf("%s", kUsageEnjoy);
    std::printf("%s", kUsageParameters);
    // These texts are formats themselves, so a literal percent sign in them must be doubled.
    std::printf(kUsageInstall, kServiceName);
    std::printf(kUsageRemove, kServiceName);
    std::printf(kUsageDebug, kServiceName);
    std::printf(kUsageCheck, kServiceName);
    std::printf(kUsageStatus, kServiceName);
    std::printf(kUsageAutoStart, kServiceName);
    std::printf(kUsageRunNow, kServiceName);
}
