#include "scheduler/spread_offset.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/windows_rules/ascii.h"
#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

}  // namespace

uint32_t SpreadOffsetMs(const char* name, uint32_t spreadSeconds)
{
    if (spreadSeconds == 0) {
        return 0;
    }
    // The name's case differs between the system's calls on Windows (the
    // NetBIOS name is upper case): the same machine must keep its offset.
    uint64_t hash = kFnvOffsetBasis;
    for (const char* c = name; *c != '\0'; ++c) {
        hash ^= static_cast<unsigned char>(FoldAsciiCase(*c));
        hash *= kFnvPrime;
    }
    return static_cast<uint32_t>(hash % (static_cast<uint64_t>(spreadSeconds) * 1000));
}

uint32_t HostMinutesLateMs(uint32_t spreadSeconds)
{
    if (spreadSeconds == 0) {
        return 0;
    }
    char name[256];
    if (!PlatformMachineName(name, sizeof name)) {
        char message[sizeof kLogNoMachineName + 16];
        std::snprintf(message, sizeof message, kLogNoMachineName, spreadSeconds);
        WriteLog(message);
        return 0;
    }
    return SpreadOffsetMs(name, spreadSeconds);
}
