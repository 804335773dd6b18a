#include "scheduler/startup_list.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "scheduler/command_launch.h"
#include "scheduler/entry_state.h"
#include "scheduler/scheduler_limits.h"

namespace {

constexpr char kStartupKeyFormat[] = "Run%i";

// What the run's startup list read, by number; empty for a key without a value.
std::string gValuesRead[kStartupKeyCount];

}  // namespace

bool ReadStartupValue(SettingsHandle settings, int number, StartupKey& key, StartupValue& value)
{
    std::snprintf(key, sizeof key, kStartupKeyFormat, number);
    return PlatformReadProfileString(settings, kStartupSection, key, "", value, sizeof value) != 0;
}

void RunStartupList(SettingsHandle settings)
{
    ForgetStartupList();
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        // The state of each key as the settings hold it now: a changed value starts afresh.
        bool present = ReadStartupValue(settings, number, key, value);
        KeepStartupEntry(static_cast<uint32_t>(number), present ? value : "");
        if (present) {
            gValuesRead[number] = value;
            LaunchAndReport(value, {{EntryKind::StartupList, static_cast<uint32_t>(number)}, value});
        }
    }
}

const char* StartupValueRead(uint32_t number)
{
    if (number >= static_cast<uint32_t>(kStartupKeyCount) || gValuesRead[number].empty()) {
        return nullptr;
    }
    return gValuesRead[number].c_str();
}

void ForgetStartupList()
{
    for (std::string& value : gValuesRead) {
        value.clear();
        value.shrink_to_fit();
    }
}
