#include "scheduler/startup_list.h"

#include <cstdio>

#include "platform/platform.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_state.h"
#include "scheduler/scheduler_limits.h"

namespace {

constexpr char kStartupKeyFormat[] = "Run%i";

}  // namespace

bool ReadStartupValue(SettingsHandle settings, int number, StartupKey& key, StartupValue& value)
{
    std::snprintf(key, sizeof key, kStartupKeyFormat, number);
    return PlatformReadProfileString(settings, kStartupSection, key, "", value, sizeof value) != 0;
}

void RunStartupList(SettingsHandle settings)
{
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        // The state of each key as the settings hold it now: a changed value starts afresh.
        bool present = ReadStartupValue(settings, number, key, value);
        KeepStartupEntry(static_cast<uint32_t>(number), present ? value : "");
        if (present) {
            LaunchAndReport(value, {{EntryKind::StartupList, static_cast<uint32_t>(number)}, value});
        }
    }
}
